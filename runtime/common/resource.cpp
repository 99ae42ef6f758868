/*
 * Gives a program its handle on one directory entry and turns calls on that handle into kernel
 * requests. open() obtains the entry and records the calling process, which purge() compares
 * later. Most requests are a Call block built by call(), with a second block for data or text.
 * Requests that want an acknowledgement are sent first and then waited for on the resource's own
 * queue, where other messages from the target are set aside and put back. The functions at the end
 * offer receiving, answering and logging to callers that hold raw pointers.
 */
#include "qel/resource.h"

#include <algorithm>
#include <utility>

#include "runtime/services/routing.h"

namespace qel {

Result log_as(std::string_view resource, Operation operation, std::uint16_t message,
              const LogDetails& details) noexcept {
  // Inserts past most_inserts are dropped here, so that insert_count and the slots filled below
  // agree.
  const std::size_t count = std::min(details.inserts.size(), most_inserts);
  LogRequest request{.operation = operation.code,
                     .message = message,
                     .log_class = details.log_class,
                     .central_copy = details.central_copy,
                     .number = details.number,
                     .insert_count = static_cast<std::uint16_t>(count)};
  for (std::size_t i = 0; i < count; ++i) {
    // An insert is either a string or the number of another message. The text pointers borrow from
    // details.inserts, which must stay unchanged until QEL_LOG returns.
    const auto* text = std::get_if<std::string>(&details.inserts[i]);
    request.inserts[i] =
        text ? Insert::text(text->c_str()) : Insert::message(std::get<std::uint16_t>(details.inserts[i]));
  }
  // The request carries bare pointers, so these copies have to live until QEL_LOG returns. An
  // empty origin or destination falls back to the resource: for resource A with origin B and no
  // destination, the request names A, B and A.
  const RESNAME own = resource;
  const RESNAME origin = details.origin.empty() ? resource : details.origin;
  const RESNAME destination = details.destination.empty() ? resource : details.destination;
  request.resource = own.data();
  request.origin = origin.data();
  request.destination = destination.data();
  return QEL_LOG(&request);
}

// The raw pointer goes straight into a Message, which owns the block from then on. It stays null
// when QEL_DELMSG delivers nothing, so callers test the message as well as the result.
Taken take_from(DirectoryEntry& entry, Timeout timeout, std::string_view sender) noexcept {
  const RESNAME filter = sender;
  MessageHeader* message = nullptr;
  const Result result = QEL_DELMSG(&message, &entry, filter.data(), timeout);
  return {result, Message(message)};
}

Result Resource::open(std::string_view name) {
  if (const Result failure = QEL_INIT(nullptr)) return failure;
  // A name without a node part goes through make_name(), one with a node part through
  // canonical_name(). This comes before the Call is built, because the block is addressed with
  // name(). If the next request fails, the new name is kept but entry_ is not touched.
  name_ = node_part(name).empty() ? make_name(name) : canonical_name(name);
  Call block = call(this->name());
  if (const Result failure = QEL_INITIALIZE_RES(&block)) return failure;
  entry_ = block.target_block.entry;
  process_ = platform::this_process();
  // True only if the entry records this very process as the one launched for it and is not
  // temporary.
  launched_ = entry_->state->launched == process_ && !entry_->state->temporary;
  return rc::ok;
}

Result Resource::open_as_launched(std::string_view otherwise) {
  const DirectoryEntry* launched = own_entry();
  return open(launched ? launched->name.view() : otherwise);
}

Result Resource::open_unique(std::string_view prefix) {
  if (const Result failure = QEL_INIT(nullptr)) return failure;
  constexpr std::size_t part_length = 8;
  // Eight zeros in front guarantee enough characters to cut from, however short the process number
  // is. With prefix ABC and process 1234 the digits are 000000001234, of which the last five are
  // kept, giving ABC01234.
  std::string digits = std::string(part_length, '0') + std::to_string(platform::this_process());
  prefix = prefix.substr(0, part_length);
  return open(std::string(prefix) + digits.substr(digits.size() - (part_length - prefix.size())));
}

Result Resource::send(std::string_view target, ByteView data, Timeout timeout) const {
  Call block = call(target, timeout);
  const SendBlock send{static_cast<std::uint32_t>(data.size()), data.data()};
  return QEL_SEND(&block, &send);
}

Result Resource::request_start(std::string_view target, std::string_view text, bool ack_wanted) const {
  // The length field has 16 bits, so a text of 65536 characters would otherwise be announced with
  // length 0.
  if (text.size() > UINT16_MAX) return rc::bad_argument;
  Call block = call(target);
  const StartBlock start{
      .ack_wanted = ack_wanted, .length = static_cast<std::uint16_t>(text.size()), .data = text.data()};
  return QEL_START_REQ(&block, &start);
}

Result Resource::request_stop(std::string_view target, bool ack_wanted) const {
  Call block = call(target);
  const StartBlock stop{.ack_wanted = ack_wanted};
  return QEL_STOP_REQ(&block, &stop);
}

Result Resource::start_resource(std::string_view target, std::string_view text, Timeout timeout) const {
  // The acknowledgement must be asked for here, or the wait below would have nothing to find. A
  // refused request returns at once without waiting.
  const Result refusal = request_start(target, text, true);
  return refusal != rc::ok ? refusal : await_acknowledgement(target, MessageType::start_ack, timeout);
}

Result Resource::stop_resource(std::string_view target, Timeout timeout) const {
  const Result refusal = request_stop(target, true);
  return refusal != rc::ok ? refusal : await_acknowledgement(target, MessageType::stop_ack, timeout);
}

Result Resource::await_acknowledgement(std::string_view target, MessageType type, Timeout timeout) const {
  // The acknowledgement comes under the real name.
  services::Route route;
  services::find_route(target, MessageType::start, route);
  // One deadline covers the whole loop. With a timeout of 10 and an unrelated message after 4, the
  // next take() waits for at most 6, so neither wake-ups nor stray messages prolong the wait.
  const Deadline deadline(timeout);
  std::vector<Message> others;
  Result result = rc::ok;
  for (;;) {
    Taken taken = take(deadline.remaining(), route.name.view());
    if (taken.result == rc::woken) continue;
    // A message that arrived decides the result by its own return code. An unrelated one sets it
    // too, but the loop goes on and the next take() overwrites it.
    result = taken.message                     ? taken.message->MSGRC.get()
             : taken.result == rc::queue_empty ? rc::timed_out
                                               : taken.result;
    if (!taken.message || taken.message->MSGTYPE == type || taken.message->MSGTYPE == MessageType::refusal)
      break;
    others.push_back(std::move(taken.message));
  }
  // Put back only after the wait, since the loop would otherwise take the same messages again.
  // Ownership is released only once the queue has accepted the block.
  for (Message& message : others) {
    if (QEL_ADDMSG(message.get(), entry_) == rc::ok) (void)message.release();
  }
  return result;
}

void Resource::mark_started() const {
  Call block = call(name());
  QEL_START_RES(&block);
}

void Resource::mark_stopped() const {
  Call block = call(name());
  QEL_STOP_RES(&block);
}

bool Resource::purge_if_idle() {
  Call block = call(name());
  // Any result but not_purged counts as purged, and Server::run() then leaves its loop.
  return QEL_COND_PURGE(&block) != rc::not_purged;
}

void Resource::purge() {
  // A test's process may have left the node, or forked, since the resource was opened.
  if (entry_ && process_ == platform::this_process() && !platform::node_gone()) QEL_PURGE_CB(entry_);
}

Result _SYSACK(MessageHeader** message, Result code) noexcept {
  // The caller's pointer is cleared as the message changes owner, so that the caller cannot go on
  // using a block it no longer holds.
  return acknowledge(Message(std::exchange(*message, nullptr)), code);
}

Result _SYSREJ(MessageHeader** message, Result reason) noexcept {
  return refuse(Message(std::exchange(*message, nullptr)), reason);
}

Result _GETREQ(DirectoryEntry* own, Timeout timeout, std::uint16_t wait, RequestContext* context) noexcept {
  // A wait of 0 overrides the timeout. Success is judged by whether a message came, and an empty
  // queue is reported as rc::timed_out even when nothing was waited for.
  const Result result = QEL_DELMSG(&context->message, own, nullptr, wait != 0 ? timeout : no_wait);
  if (context->message) return rc::ok;
  return result == rc::queue_empty ? rc::timed_out : result;
}

Result _LOGERROR(std::uint16_t operation, std::uint16_t message, LogClass log_class, std::uint16_t number,
                 const char* destination, const char* origin, const char* resource,
                 std::uint16_t insert_count, const Insert* inserts) noexcept {
  // Null inserts force the count to 0, so that the copy below reads nothing. Unlike in log_as(),
  // the three names are passed on as the caller's own pointers.
  LogRequest request{.operation = operation,
                     .message = message,
                     .log_class = log_class,
                     .resource = resource,
                     .origin = origin,
                     .destination = destination,
                     .central_copy = 1,
                     .number = number,
                     .insert_count = std::min<std::uint16_t>(inserts ? insert_count : 0, most_inserts)};
  std::copy_n(inserts, request.insert_count.get(), request.inserts);
  return QEL_LOG(&request);
}

}  // namespace qel
