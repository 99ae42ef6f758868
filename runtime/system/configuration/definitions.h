// Definitions: the file records of resources, and how directory entries are made from them.
#pragma once

#include <optional>
#include <vector>

#include "qel/control_blocks.h"
#include "qel/directory_notice.h"
#include "qel/rc.h"
#include "qel/record_files.h"

namespace qel {
namespace system {

class Definition {
 public:
  // Nothing unless the bytes begin with a whole file record of some kind.
  static std::optional<Definition> from(ByteView bytes);

  Kind kind() const { return kind_; }
  // Both in canonical form; the second is blank when the definition names no other entry.
  RESNAME name() const;
  RESNAME related_name() const;
  Flags<Status> status() const;
  ByteView bytes() const { return text_bytes(bytes_); }
  StoredRecord stored() const { return {0, name().view(), static_cast<std::uint16_t>(kind_), bytes_}; }

 private:
  Definition(Kind kind, std::string_view bytes) : kind_(kind), bytes_(bytes) {}

  Kind kind_;
  std::string bytes_;
};

// Makes the definition's entry, or gives an existing entry of its name the new values.
Result enter_definition(const Definition& definition, Flags<Status> more_status, DirectoryEntry*& entry);

// The positions of the definitions in an order in which each comes after the one that it names.
std::vector<std::size_t> dependency_order(std::span<const Definition> definitions);

// Tells the resources that follow entries of that kind, in the name of the node's QELCBR00, or of a
// co-processor's control-block task when `task` names one. A notice that cannot be sent is logged.
void send_directory_notice(DirectoryEntry& entry, DirectoryEvent event, std::string_view task = {});

}  // namespace system
}  // namespace qel
