// The "RDU" notice by which QELCBR00 tells other resources of a change in the directory.
#pragma once

#include "qel/directory.h"

namespace qel {

// The command word of the control-block utility that caused the change.
enum class DirectoryEvent : std::uint16_t {
  defined = 1,
  updated = 2,
  deleted = 3,
  started = 24,
  redefined = 26
};

struct DirectoryNotice {
  static constexpr std::string_view signature = "RDU";
  Text<4> tag;
  Far<DirectoryEntry> entry;  // after a deletion, a slot that is free or has been used again
  Field<DirectoryEvent> event;
  RESNAME name;
  Bytes<1> name_end;
  Flags<Status> status;
};
QEL_ASSERT_SIZE(DirectoryNotice, 32);

// The entry that a notice is about. Null unless the notice was made on this node and points at a slot.
DirectoryEntry* noticed_entry(const MessageHeader& message) noexcept;

// True when the data begin with that signature and its zero byte.
inline bool has_signature(const MessageHeader& message, std::string_view signature) {
  const std::string_view data = as_text(message.data());
  return data.size() > signature.size() && data.starts_with(signature) && data[signature.size()] == '\0';
}

}  // namespace qel
