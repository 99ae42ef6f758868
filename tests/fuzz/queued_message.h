// Handing a fuzz target's bytes to a server as its queue would.
#pragma once

#include "qel/messaging.h"

namespace qel::fuzz {

// Gives a server `data` as a message of that type from FUZZSESS: in transfer form when bit 2 of `form` is
// set, with descriptors when bit 4 is.
template <class Server>
void give(Server& server, MessageType type, std::uint8_t form, ByteView data) {
  Message message = new_message(type, "FUZZSESS", "FUZZUTIL", data);
  if (!message) return;
  if (form & 2) message->form.set(FormFlag::transfer);
  if (form & 4) message->form.set(FormFlag::descriptors);
  server.serve(std::move(message));
}

}  // namespace qel::fuzz
