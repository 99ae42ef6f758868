// A transport's main thread, which starts, restarts and stops the links.
#include <algorithm>

#include "transport/common/frame.h"

namespace qel::transport {
namespace {

constexpr Timeout command_timeout = 300'000;

}  // namespace

// Links start one after another. The request for a link arrives in this transport's own queue, so
// it has to be served here before the wait for the link's answer; otherwise nothing would launch
// the link and the wait would run out.
Result Transport::on_start(const Start& start) {
  if (const Result failure = prepare(start)) return failure;
  // A link that fails has logged why, and does not keep the others from working.
  for (DirectoryEntry* link : link_blocks()) {
    if (!link->status.has(Status::automatic)) continue;
    if (const Result failure = ask(MessageType::start, *link)) {
      tp_log(failure, {name(), " ", link->name});
      continue;
    }
    while (Message command = take(no_wait, name()).message) serve(std::move(command));
    // The outcome is not examined: a link that fails or stays silent delays the start but does not
    // fail it.
    take(command_timeout, link->name.view());
  }
  return rc::ok;
}

// Data whose sender has this transport's own resource name is taken as a link's wish to be
// restarted.
void Transport::serve(Message message) {
  DirectoryEntry* addressee = own_link(message->MSGDSTCB);
  if (message->MSGTYPE == MessageType::start && addressee) {
    start_link(*addressee, std::move(message));
  } else if (message->MSGTYPE == MessageType::start_ack) {
    restart_answered(*message);
  } else if (message->MSGTYPE == MessageType::data &&
             resource_part(message->MSGSRC) == resource_part(name_)) {
    note_restart(*message);
  } else {
    serve_other(std::move(message));
  }
}

void Transport::start_link(DirectoryEntry& block, Message start) {
  if (const Result refusal = QEL_START_CB(&block, start.get())) return tp_answer(std::move(start), refusal);
  // The thread of its last life has purged the block, and is about to end.
  links_.erase(&block);
  Link& link = *block.live<Link>();
  // try_emplace keeps an existing element, so without the erase above a restarted link would get
  // its old object back.
  links_.try_emplace(&block, block, name_, carrier_for(link)).first->second.launch(std::move(start));
}

// The notice carries a pointer, which means nothing when it comes from another node.
void Transport::note_restart(const MessageHeader& notice) {
  const auto* block = notice.from_other_node() ? nullptr : notice.body<Far<DirectoryEntry>>();
  if (DirectoryEntry* link = block ? own_link(*block) : nullptr) restarts_.push_front({link});
}

Timeout Transport::wait_time() const { return restarts_.empty() ? forever : restart_interval(); }

// A request that could not be queued leaves `asked` false and is tried again at the next idle
// turn, while a refusal drops the restart.
bool Transport::on_idle() {
  restarts_.remove_if([this](Restart& restart) {
    if (restart.asked) return false;
    const Result result = ask(MessageType::start, *restart.link);
    restart.asked = result == rc::ok;
    return result == rc::start_refused;
  });
  return false;
}

// An answer counts only if a restart was asked for. Failures other than a refusal clear `asked`,
// so on_idle() asks again.
void Transport::restart_answered(const MessageHeader& answer) {
  const auto found = std::ranges::find_if(
      restarts_, [&](const Restart& restart) { return restart.asked && restart.link == answer.MSGSRCCB; });
  if (found == restarts_.end()) return;
  found->asked = false;
  if (answer.MSGRC == rc::ok || answer.MSGRC == rc::start_refused) restarts_.erase(found);
}

Result Transport::on_stop() {
  int unanswered = 0;
  // Only stops that were queued are counted: with three links and one failed request, two answers
  // are awaited.
  for (const auto& [block, link] : links_) unanswered += ask(MessageType::stop, *block) == rc::ok;
  while (unanswered > 0) {
    Taken taken = take(forever);
    // A wake-up without a message does not end the wait; any other empty result does.
    if (!taken.message && taken.result != rc::woken) break;
    if (taken.message && taken.message->MSGTYPE == MessageType::stop_ack &&
        own_link(taken.message->MSGSRCCB)) {
      --unanswered;
    }
    refuse(std::move(taken.message), rc::stopping);
  }
  // Destroying the link objects waits for their threads, so on_stopped() runs after the last of
  // them has ended.
  links_.clear();
  on_stopped();
  return rc::ok;
}

Result Transport::ask(MessageType command, const DirectoryEntry& link) const {
  return tp_request(command, name(), link.name.view(), true, command_timeout);
}

DirectoryEntry* Transport::own_link(Far<DirectoryEntry> block) const {
  return std::ranges::count(link_blocks(), block.shared()) != 0 ? block.get() : nullptr;
}

}  // namespace qel::transport
