// What the tests of the group programs ask of a node's control-block resource, as the maintenance resource
// asks it: a group's definition, owned by the group resource, and the group's directory entry.
#pragma once

#include "qel/control_block_utility.h"
#include "tests/node/node.h"

namespace qel::test {

// `command` for the record of that kind under `name`, at QELCBR00 of `node`.
template <class Record>
Result ask_control_blocks(const Resource& self, std::string_view node, std::uint16_t kind,
                          UtilityCommand command, UtilitySource source, const std::string& name,
                          Record& record) {
  Call block = self.call("QELCBR00." + std::string(node), patience);
  return util_for_record(block, kind, command, source, name, record);
}

// Defines or removes the group's definition in the configuration of `node`.
inline Result change_group_definition(const Resource& self, std::string_view node, UtilityCommand command,
                                      const std::string& group) {
  OwnedDefinition definition{.id = {{Kind::group}, {}, RESNAME(group)}, .owner = "QELDTR00.QELNODE"};
  return ask_control_blocks(self, node, static_cast<std::uint16_t>(Kind::group), command, UtilitySource::file,
                            group, definition);
}

}  // namespace qel::test
