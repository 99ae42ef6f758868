// The file in the node directory to which one definition is exported. A failure throws its Refusal.
#pragma once

#include "operator/definition_utility/notices.h"
#include "operator/definitions/records.h"

namespace qel::definitions {

class ExportFile {
 public:
  // `kind` is the term for the definition.
  ExportFile(const Name& name, std::string_view extension, std::uint16_t kind);

  std::string read(std::size_t length) const;
  void require_absent() const;
  void create(std::string_view image) const;
  void remove() const;

 private:
  void require_plain_name(Result otherwise) const;

  std::string name_;
  std::string path_;
  std::uint16_t kind_;
};

}  // namespace qel::definitions
