// A link's thread.
#include <algorithm>

#include "transport/common/frame.h"

namespace qel::transport {

Result tp_thread_start(std::jthread& thread, std::function<void()> body, const LogNames& names) {
  try {
    thread = std::jthread(std::move(body));
    return rc::ok;
  } catch (const std::system_error&) {
    return tp_log(rc::transport_thread_not_started, names, {}, rc::thread_not_started);
  }
}

LinkBlock::LinkBlock(DirectoryEntry& block, std::string_view transport, std::unique_ptr<Carrier> carrier)
    : block_(block), link_(*block.live<Link>()), transport_(transport), carrier_(std::move(carrier)) {}

void LinkBlock::launch(Message start) {
  start_ = std::move(start);
  const LogNames names{block_.owner->name, start_->MSGSRC, start_->MSGDST};
  if (const Result failure = tp_thread_start(
          thread_, [this] { run(); }, names))
    finish(std::move(start_), failure);
}

void LinkBlock::run() {
  if (const Result failure = open()) return finish(std::move(start_), failure);
  acknowledge(std::move(start_));
  Message stop = serve();
  close();
  finish(std::move(stop), rc::ok);

  if (!restart_wanted_) return;
  const Far<DirectoryEntry> block = &block_;
  Message notice = new_message(MessageType::data, transport_, block_.owner->name.view(), bytes_of(block));
  if (notice) deliver(notice);
}

Result LinkBlock::open() {
  LinkLayer& layer = carrier_->layer();
  link_.state = AdapterState::starting;
  if (const Result taken = tp_link_add(link_))
    return tp_log(taken, {block_.name}, {layer.number_text(link_.number)});
  const std::vector<DirectoryEntry*> names = blocks_under(block_, Kind::network_name);
  const auto is_local = [](const DirectoryEntry* name) { return side_of(*name) == Side::local; };
  const LinkCode code = layer.open(link_.most_sessions, std::ranges::count_if(names, is_local));
  if (code != Outcome::ok) {
    tp_link_remove(link_);
    return layer.log_failure({block_.name}, LinkOperation::open, code);
  }

  // The partners first, so that none that calls at once is taken for stopped.
  for (const Side side : {Side::remote, Side::local}) {
    for (DirectoryEntry* name : names) {
      if (side_of(*name) == side && name->status.has(Status::automatic)) start_name(*name);
    }
  }
  link_.state = AdapterState::running;
  block_.status.set(Status::started);
  return rc::ok;
}

Message LinkBlock::serve() {
  for (;;) {
    auto [result, message] = next();
    if (result == rc::woken) {
      carrier_->send_waiting();
      continue;
    }
    if (!message) return nullptr;

    DirectoryEntry* block = addressed_block(*message);
    const bool start = message->MSGTYPE == MessageType::start;
    if (!block) {
      carrier_->send(std::move(message));
    } else if (block != &block_) {
      acknowledge(std::move(message), start ? start_name(*block) : stop_name(*block));
    } else if (start) {
      acknowledge(std::move(message), rc::start_refused);
    } else {
      return std::move(message);
    }
  }
}

Taken LinkBlock::next() {
  const Locked lock(block_.lock);
  return carrier_->has_messages_to_send() ? Taken{rc::woken} : take_from(block_, forever);
}

// The block of this link that a start or stop is for; null for every other message.
DirectoryEntry* LinkBlock::addressed_block(const MessageHeader& command) const {
  if (command.MSGTYPE != MessageType::start && command.MSGTYPE != MessageType::stop) return nullptr;
  DirectoryEntry* block = nullptr;
  if (QEL_SRCH_RD(command.MSGDST.data(), Search::named, &block) != rc::ok) return nullptr;
  return block == &block_ || (block->kind == Kind::network_name && block->owner == &block_) ? block : nullptr;
}

void LinkBlock::close() {
  link_.state = AdapterState::stopping;
  // The local names first, so that no call is accepted any more.
  while (!local_names_.empty()) release(**local_names_.begin());
  for (DirectoryEntry* name : blocks_under(block_, Kind::network_name)) stop_name(*name);
  carrier_->layer().close();
  tp_link_remove(link_);
}

// Purges before it acknowledges, so that whoever sees the acknowledgement can start the link again.
void LinkBlock::finish(Message command, Result result) {
  std::vector<Message> left;
  block_.lock.lock();
  while (Message message = take_from(block_, no_wait).message) left.push_back(std::move(message));
  purge_handing_over(block_);
  acknowledge(std::move(command), result);
  for (Message& message : left) {
    const bool stop = message->MSGTYPE == MessageType::stop && addressed_block(*message);
    tp_answer(std::move(message), stop ? rc::stopping : rc::not_running);
  }
}

Result LinkBlock::start_name(DirectoryEntry& name) {
  const LogNames names{block_.name, " ", name.name};
  const auto is_twin = [&name](const DirectoryEntry* other) {
    return other != &name && !other->status.has(Status::defined_at_run_time) &&
           network_name(*other) == network_name(name);
  };
  if (std::ranges::any_of(blocks_under(block_, Kind::network_name), is_twin)) {
    return tp_log(rc::network_name_defined_twice, names, {network_name(name)});
  }
  if (const Result refusal = QEL_START_CB(&name, nullptr)) return tp_log(refusal, names);
  ++link_.names_started;
  const Result result = activate(name);
  if (result != rc::ok) release(name);
  return result;
}

Result LinkBlock::activate(DirectoryEntry& name) {
  if (side_of(name) == Side::local) {
    local_names_.insert(&name);
    return carrier_->start_local_name(name, [this] { ask_for_restart(); });
  }
  if (tp_partner_resolve(*name.live<NetworkNameRecord>(), block_) != rc::ok)
    return rc::partner_resource_not_found;
  if (const Result refusal = carrier_->start_partner(name)) return refusal;
  name.status.set(Status::started);
  return rc::ok;
}

Result LinkBlock::stop_name(DirectoryEntry& name) {
  if (!name.started()) return rc::stopping;
  release(name);
  return rc::ok;
}

void LinkBlock::release(DirectoryEntry& name) {
  name.status.clear(Status::started);
  carrier_->close_sessions_of(name);
  if (local_names_.erase(&name) != 0) carrier_->stop_local_name(name);
  --link_.names_started;
  QEL_PURGE_CB(&name);
}

void LinkBlock::ask_for_restart() {
  restart_wanted_ = true;
  tp_request(MessageType::stop, transport_, block_.name.view(), false, no_wait);
}

}  // namespace qel::transport
