// The commands on the configuration files: add, rewrite, delete, read and read next.
#pragma once

#include <string>

#include "runtime/system/control_blocks/kinds.h"

namespace qel::system {

// `record` is the one that the request carries; a read leaves what it found in `answer`.
Result serve_file_command(const ControlBlockCommand& command, const KindEntry& kind, ByteView record,
                          std::string& answer);

// The stored definition of that name and kind.
Result read_stored_definition(std::string_view name, Kind kind, std::string& definition);

}  // namespace qel::system
