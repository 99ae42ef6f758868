// What every transport does with a whole message from a partner, before anything else trusts it.
#pragma once

#include "qel/messaging.h"

namespace qel::transport {

inline constexpr std::size_t longest_travelling_message = 65'535;

// True when `start`, the first bytes received, holds a sound header, routing area and data length. That
// MSGLEN bytes really arrive is for the caller to check.
bool is_sound_message(ByteView start);

// Clears what has a meaning only on the sender's node, and notes where the message really came from.
void mark_arrived(MessageHeader& message, DirectoryEntry& partner);

// True when the sender of a message that has arrived would be taken for a resource of this node.
bool claims_local_sender(const MessageHeader& message);
// The same for a sender whose canonical name the caller has looked up already: `entry` is what that found.
bool claims_local_sender(const RESNAME& sender, const DirectoryEntry* entry);

// Answers a message that has arrived but cannot be delivered, if its sender asked for an answer.
void turn_back(Message message, Result code);

}  // namespace qel::transport
