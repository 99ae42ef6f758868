// What the transports do with their control blocks: finding names, resolving a partner's resources, and
// asking for and answering commands.
#pragma once

#include <vector>

#include "qel/messaging.h"
#include "qel/results.h"

namespace qel::transport {

enum class Side { local, remote };

// The entries of that kind under `owner`, stopped ones too.
std::vector<DirectoryEntry*> blocks_under(const DirectoryEntry& owner, Kind kind);

inline Side side_of(const DirectoryEntry& name_block) {
  return name_block.status.has(Status::remote_partner) ? Side::remote : Side::local;
}
// A name block's name on the network.
inline NodeName network_name(const DirectoryEntry& name_block) { return resource_part(name_block.name); }
std::vector<DirectoryEntry*> name_blocks(const DirectoryEntry& adapter, const NodeName& name, Side side);

// Judges by the first block of that name: 0 when it is started, else that the name is undefined or stopped.
Result tp_name_check(DirectoryEntry*& name_block, const DirectoryEntry& adapter, const NodeName& name,
                     Side side);

// Looks up the resources that a partner names, and logs the one that is missing.
Result tp_partner_resolve(NetworkNameRecord& partner, DirectoryEntry& adapter);

// Queues a start or a stop; rc::not_served for any other type.
Result tp_request(MessageType command, std::string_view requester, std::string_view target, bool ack_wanted,
                  Timeout timeout);

// Answers without data if the sender asked for an answer; else frees the message.
inline void tp_answer(Message message, Result code) { acknowledge(std::move(message), code); }

}  // namespace qel::transport
