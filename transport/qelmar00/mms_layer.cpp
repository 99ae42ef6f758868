/*
 * Passes the library's calls through one retry loop, whose limits depend on the kind of call;
 * aborts go out directly, once. Messages are cut into pieces and transferred in order, and the
 * first piece that fails ends the send. The library's codes are then sorted into the outcomes of
 * the common link layer, with the original number kept so that a later log entry can still show
 * it.
 */
#include "transport/qelmar00/mms_layer.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "transport/qelmar00/log.h"

namespace qel::transport {

using mms::Code;

namespace {

// Two separate limits: one for the plain busy code and one for a second code that a kind of call
// may also wait out. Both use the same pause.
struct Patience {
  int busy_tries;  // 0: without end
  Code other_busy = Code::busy;
  int other_tries = 0;
  std::chrono::milliseconds pause{2};
};

constexpr Patience for_calls{10};
constexpr Patience for_receives{0, Code::receive_posted, 10};
// For each piece, the 32,000th transfer_busy is returned, after about 160 seconds of pauses; plain
// busy is waited out without end, so the sending thread can stay here for long.
constexpr Patience for_transfers{0, Code::transfer_busy, 32'000, std::chrono::milliseconds(5)};

// Repeats the call while the library is busy, as long as `patience` allows.
template <typename Call>
Code with_retries(const Patience& patience, Call call) {
  // The counts run side by side and neither resets the other. With a limit of 10, the tenth busy
  // answer is returned at once, after nine pauses.
  int busy = 0, other = 0;
  for (;;) {
    const Code code = call();
    if (code == Code::busy) {
      if (patience.busy_tries != 0 && ++busy >= patience.busy_tries) return code;
    } else if (code == patience.other_busy && patience.other_busy != Code::busy) {
      // Needs no test for zero, unlike the busy limit: here a limit of 0 would give up at the
      // first such answer.
      if (++other >= patience.other_tries) return code;
    } else {
      return code;
    }
    std::this_thread::sleep_for(patience.pause);
  }
}

// A transfer that fails otherwise leaves the association in doubt.
bool ends_transfer_only(Code code) {
  return code == Code::unknown_association || code == Code::association_ended || code == Code::releasing ||
         code == Code::too_long;
}

}  // namespace

LinkCode link_code(Code code) {
  switch (code) {
    case Code::ok:
      return {};
    case Code::association_ended:
    case Code::releasing:
      return {Outcome::closed, static_cast<std::uint16_t>(code)};
    case Code::unknown_association:
      return {Outcome::no_session, static_cast<std::uint16_t>(code)};
    case Code::unreachable:
    case Code::refused:
      return {Outcome::no_answer, static_cast<std::uint16_t>(code)};
    default:
      return {Outcome::failed, static_cast<std::uint16_t>(code)};
  }
}

void Mms::hang_up(SessionId association) {
  // Zero stands for no association, so hanging up twice is harmless if the caller clears its id.
  if (association != 0) mms::_pc_abort(association);
}

LinkCode Mms::send(SessionId association, ByteView message) {
  std::size_t sent = 0;
  // The test comes last so that an empty message still goes out as one empty piece flagged as
  // last. A message of 25,000 bytes goes as 10,000, 10,000 and 5,000, with only the third flagged.
  do {
    const ByteView piece = message.subspan(sent, std::min(piece_size, message.size() - sent));
    sent += piece.size();
    const bool last = sent == message.size();
    const Code code = with_retries(
        for_transfers, [&] { return mms::_pc_pdtransfer(association, piece.data(), piece.size(), last); });
    if (code == Code::ok) continue;
    // Reached also when the transfer_busy tries run out, so the association does not stay open
    // with a message half sent.
    if (!ends_transfer_only(code)) mms::_pc_abort(association);
    return link_code(code);
  } while (sent < message.size());
  return {};
}

Result Mms::log_failure(const LogNames& names, LinkOperation operation, LinkCode code) const {
  constexpr std::pair<LinkOperation, MmsCall> calls[] = {
      {LinkOperation::add_name, MmsCall::activate}, {LinkOperation::delete_name, MmsCall::deactivate},
      {LinkOperation::call, MmsCall::connect},      {LinkOperation::listen, MmsCall::listen},
      {LinkOperation::send, MmsCall::transfer},     {LinkOperation::receive, MmsCall::receive},
      {LinkOperation::hang_up, MmsCall::abort},
  };
  const auto found = std::ranges::find(calls, operation, &std::pair<LinkOperation, MmsCall>::first);
  // An operation without an entry in the table is logged as an event.
  const MmsCall call = found != std::end(calls) ? found->second : MmsCall::event;
  // Undoes the cast in link_code(), so the log shows the library's own number.
  return log_call_failure(names, call, static_cast<Code>(code.number));
}

Code Mms::activate(std::string_view name, mms::EntityHandle& entity) {
  return with_retries(for_calls, [&] { return mms::_pc_aeactivation(name, entity); });
}

Code Mms::deactivate(mms::EntityHandle entity) {
  return with_retries(for_calls, [&] { return mms::_pc_aedeactivation(entity); });
}

Code Mms::reset(mms::EntityHandle entity) {
  return with_retries(for_calls, [&] { return mms::_pc_aereset(entity); });
}

Code Mms::listen(mms::ListenBlock& block) {
  return with_retries(for_calls, [&] { return mms::_pc_listen(block); });
}

Code Mms::connect(std::string_view calling, std::string_view called, mms::AssociationId& association) {
  return with_retries(for_calls, [&] { return mms::_pc_connect(calling, called, association); });
}

Code Mms::answer(mms::AssociationId association, bool accepted) {
  return with_retries(for_calls, [&] { return mms::_pc_answer(association, accepted); });
}

Code Mms::receive(mms::AssociationId association, mms::ReceiveBlock& block) {
  return with_retries(for_receives, [&] { return mms::_pc_ireceive(association, block); });
}

Code Mms::release_request(mms::AssociationId association) {
  return with_retries(for_calls, [&] { return mms::_pc_rrequest(association); });
}

Code Mms::release_response(mms::AssociationId association) {
  return with_retries(for_calls, [&] { return mms::_pc_rrsp(association); });
}

}  // namespace qel::transport
