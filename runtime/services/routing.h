// Where a message for a name goes: the one place that decides it, by the kind of the name's entry and the
// type of the message.
#pragma once

#include "qel/messaging.h"
#include "runtime/kernel/directory.h"
#include "runtime/kernel/node_state.h"

namespace qel::services {

struct Route {
  RESNAME name;                         // the real name, behind any alias
  DirectoryEntry* addressee = nullptr;  // its entry, if it has one on this node
  DirectoryEntry* queue = nullptr;      // the entry whose queue takes the message
  DirectoryEntry* partner = nullptr;    // the next hop, for a message that leaves the node
};

Result find_route(std::string_view name, MessageType type, Route& route) noexcept;
// The way back to the partner from which `message` arrived, for an answer that has no route.
Result find_way_back(MessageHeader& message, Route& route) noexcept;

// Writes the route into a message. One that leaves the node must have room for a routing area.
void address(MessageHeader& message, const Route& route) noexcept;

// The name in a resource block: its text, or else that of the entry that the core put there.
std::string_view name_of(const ResourceBlock& block) noexcept;
// The entry of exactly that name, which is also left in the block; null when there is none.
DirectoryEntry* entry_of(ResourceBlock* block) noexcept;

std::uint16_t own_code_page() noexcept;

}  // namespace qel::services
