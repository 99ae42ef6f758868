// An exception as QELECR00 works on it: the record, with texts of its own.
#pragma once

#include "qel/directory.h"
#include "qel/exceptions.h"
#include "qel/record_template.h"

namespace qel::exceptions {

// Where the exception was reported.
enum class Origin { this_node, other_node };

class Exception {
 public:
  // From the data of a request, which hold at least its fixed part.
  Result read_request(ByteView data);
  // From a record's flat form.
  Result read_record(ByteSpan data);

  // Fills in this node's aliases for what has failed.
  void find_aliases(Origin origin);

  // The bit of those who want to be told; none for a class that is not known.
  Flags<Status> interest() const;
  bool is_about_this_node() const;

  // Valid while this object is, unchanged.
  ExceptionRecord record() const;
  Template flat_template() const;

 private:
  bool concerns(const DirectoryEntry& target, Origin origin) const;

  ExceptionRecord head_;
  std::string subject_, aliases_, involved_, remark_;
};

}  // namespace qel::exceptions
