// The numeric start parameters of the spool and printer resources, and what is to be logged about them.
#pragma once

#include <map>

#include "qel/resource.h"

namespace qel::spool {

class StartNumbers {
 public:
  // The value that sets no limit.
  static constexpr std::uint16_t unlimited = 0xFFFF;

  StartNumbers(const Start& start, std::initializer_list<const char*> keywords);

  // Nothing for a keyword that is absent or could not be read.
  std::optional<std::uint16_t> value(const char* keyword) const;
  void note_taken(const char* keyword);
  void note_refused(const char* keyword);

  void log(const Resource& self) const;

 private:
  RESNAME starter_;
  std::map<std::string, std::uint16_t> values_;
  std::vector<StartRemark> remarks_;
};

}  // namespace qel::spool
