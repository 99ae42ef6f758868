// What a communication program asks of the core: starts and stops, answers, look-ups of its network names,
// the time of day, and the stop of the whole node.
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/core/node.h"
#include "qel/connection_control.h"
#include "qel/core.h"
#include "qel/messaging.h"
#include "qel/resource.h"

namespace qel::connection {
namespace {

// The length of an 8-character name without its trailing blanks.
std::uint16_t significant_length(const char* name) {
  std::uint16_t length = 8;
  while (length > 0 && (name[length - 1] == ' ' || name[length - 1] == '\0')) --length;
  return length;
}

// The name has to fill the part before the dot exactly. "NODEB   " has length 5, so it matches
// NODEB.LAN0, where index 5 is the dot, but not NODEBX.LAN0, where it is X. A blank name has
// length 0 and matches nothing.
bool named(const DirectoryEntry& entry, const char* name) {
  const std::uint16_t length = significant_length(name);
  return length != 0 && QEL_CMPSTRS(entry.name.data(), name, length) == 0 && entry.name[length] == '.';
}

// Selector 0 asks for entries that are not remote partners, any other value for partners.
bool selected(const DirectoryEntry& entry, std::uint16_t selector) {
  return entry.status.has(Status::remote_partner) == (selector != 0);
}

}  // namespace

extern "C" {

Result QELNCREQ(ResourceRequest function, const char* caller, const char* target, std::uint16_t ack_wanted,
                std::uint32_t timeout) noexcept {
  char caller_name[sizeof(TerminatedName)], target_name[sizeof(TerminatedName)];
  // The names arrive as fields of fixed size; the call block is given terminated copies.
  QEL_BF_TO_NT(caller_name, caller, sizeof(RESNAME));
  QEL_BF_TO_NT(target_name, target, sizeof(RESNAME));
  Call block(caller_name, target_name, static_cast<Timeout>(timeout));
  const StartBlock start{.ack_wanted = ack_wanted};
  switch (function) {
    case ResourceRequest::start:
      QEL_START_REQ(&block, &start);
      break;
    case ResourceRequest::stop:
      QEL_STOP_REQ(&block, &start);
      break;
    default:
      // An unknown function is not an error: nothing is sent and the caller gets ok.
      return rc::ok;
  }
  // The outcome is read from the call block, not from what the request functions return.
  return block.result;
}

// Disposes of a message either way: an answer, or a message that wants none, is freed, and
// anything else goes back with `code`. The caller must not use it afterwards.
Result QELNCRESP(MessageHeader* message, std::uint16_t code) noexcept {
  if (message->is_answer() || !message->MSGFLAGS.has(MessageFlag::answer_wanted))
    return QEL_FREEMAIN(message);
  message->MSGRC = code;
  message->MSGREASON = 0;
  return QEL_CMD_RESP(message);
}

// Finds an entry whether or not it has started, as long as it is not stopping.
Result QELGETSTOPCCB(DirectoryEntry** found, DirectoryEntry* start, const char* name,
                     std::uint16_t selector) noexcept {
  DirectoryEntry* entry = nullptr;
  for (;;) {
    // The first round passes null, and each later one the entry just seen, to move on through the
    // directory.
    DirectoryEntry* previous = entry;
    if (QEL_GETNEXT_RD(&entry, previous, start, Kind::network_name) != rc::ok || !entry) break;
    if (entry->status.has(Status::stopping) || !selected(*entry, selector)) continue;
    if (named(*entry, name)) {
      *found = entry;
      return rc::ok;
    }
  }
  *found = nullptr;
  return rc::not_in_directory;
}

// Unlike QELGETSTOPCCB, this needs a started entry, and selector 0 admits partners as well as
// local names.
Result QELNCGETCCB(DirectoryEntry** found, DirectoryEntry* start, const char* name,
                   std::uint16_t selector) noexcept {
  DirectoryEntry* entry = nullptr;
  bool stopped_one = false;
  for (;;) {
    DirectoryEntry* previous = entry;
    if (QEL_GETNEXT_RD(&entry, previous, start, Kind::network_name) != rc::ok || !entry) break;
    if (selector != 0 && !entry->status.has(Status::remote_partner)) continue;
    if (!named(*entry, name)) continue;
    if (entry->started()) {
      *found = entry;
      return rc::ok;
    }
    // The search goes on, since a later entry with the same first part may be running. The flag
    // just separates "stopped" from "unknown" at the end.
    stopped_one = true;
  }
  *found = nullptr;
  return stopped_one ? rc::network_name_stopped : rc::not_in_directory;
}

// A missing block or record counts as an empty list. The cards are chained through the four bytes
// in front of them, as the blocks of chains.cpp are.
Result QELFINDCARD(void** found, DirectoryEntry* block, std::uint16_t number) noexcept {
  *found = nullptr;
  const auto* record = block ? static_cast<const CardRecord*>(block->record.get()) : nullptr;
  if (!record) return rc::not_listed;
  for (void* at = record->first.get(); at;
       at = reinterpret_cast<Far<void>*>(static_cast<std::byte*>(at) - 4)->get()) {
    const auto& card = *static_cast<const Card*>(at);
    if (card.number == number) {
      *found = card.value.get();
      return rc::ok;
    }
  }
  return rc::not_listed;
}

void QELNCOUTSRV(void** data, std::uint32_t* length, MessageHeader* message) noexcept {
  // A message that carries its data alone passes on what follows the header and the data part's length.
  constexpr std::uint32_t data_alone = header_area_size + sizeof(DataPartLength);
  // The length check keeps the subtraction from wrapping below zero; a shorter message is passed
  // on whole. The result points into the message, so it is valid as long as the message is.
  if (message->MSGFLAGS.has(MessageFlag::data_only) && message->MSGLEN >= data_alone) {
    *data = reinterpret_cast<std::byte*>(message) + data_alone;
    *length = message->MSGLEN - data_alone;
  } else {
    *data = message;
    *length = message->MSGLEN;
  }
}

Result QELTSEC(std::uint32_t* seconds) noexcept {
  *seconds = static_cast<std::uint32_t>(std::time(nullptr));
  return rc::ok;
}

// Returns only when the stop could not be requested: the caller has no entry of its own, or the
// stopper did not start. Otherwise it waits until the node is gone and ends the process.
Result RSTIAPX286() noexcept {
  DirectoryEntry* own = own_entry();
  if (!own) return rc::unknown_caller;
  Call block(own->name.view(), canonical_name(system_name::stopper).view());
  const StartBlock stop;
  if (const Result failure = QEL_START_REQ(&block, &stop)) return failure;
  // The node's end ends every wait in core memory; what still arrives is of no use to a process that goes.
  while (!platform::node_gone()) take_from(*own, forever);
  // Ends at once with status 1, without running exit handlers or static destructors.
  std::_Exit(1);
}

}  // extern "C"

}  // namespace qel::connection
