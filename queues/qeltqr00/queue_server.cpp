/*
 * Receives messages, opens and closes queues by handle, and passes the remaining requests to
 * serve_user. Each handle stands both in handles_ and in its queue's users, and the two must
 * change together. A queue object lives from its first open to its last close; its contents may
 * then wait in resident_ for the next open. Refusals are thrown while a request is carried out and
 * turned into a reply in serve_request.
 */
#include "queues/qeltqr00/queue_server.h"

#include <mutex>

#include "qel/queues/msg.h"
#include "queues/qeltqr00/requests.h"
#include "queues/service/queue_block.h"
#include "queues/service/serving.h"
#include "runtime/kernel/directory.h"
#include "runtime/services/queue_bodies.h"

namespace qel::queues {
namespace {

using namespace services;

DirectoryEntry& addressed_queue(const MessageHeader& request) {
  DirectoryEntry* entry = find_queue_entry(request.MSGDST);
  // Other kinds of directory entry can bear the name too; they are refused like a missing one.
  if (!entry || (entry->kind != Kind::keyed_queue && entry->kind != Kind::plain_queue)) {
    throw Refusal{rc::no_queue_definition};
  }
  return *entry;
}

std::string_view lock_type_of(const User& user) {
  // The queue lock counts first, so a user with both gets the combined type and not just the one
  // for the held element.
  if (user.has_queue_lock) return user.held ? lock_type::locked_and_held : lock_type::queue_locked;
  return user.held ? lock_type::element_held : lock_type::open;
}

}  // namespace

void QueueServer::serve(Message message) {
  // Only queue requests have a fixed length here; everything else is a notice or left to the base
  // class.
  if (fixed_length(message->MSGTYPE) != 0) return serve_request(std::move(message));
  const bool local = !message->from_other_node();
  if (const ProcessEndedData* ended = process_end_notice(*message)) {
    close_those_of(ended->process);
  } else if (local && message->MSGTYPE == MessageType::data && message->MSGDST == name()) {
    drop_resident(*message);
  } else {
    Server::serve(std::move(message));
  }
}

void QueueServer::serve_request(Message request) {
  Answer reply;
  const Refusal failure = attempt([&] {
    // Checked before anything reads the body, because the handlers use their body pointers without
    // a test.
    if (request->data().size() < fixed_length(request->MSGTYPE)) return rc::bad_argument;
    reply = carry_out(*request);
    return rc::ok;
  });
  // A path is set only when a file failed; ordinary refusals are answered but not logged.
  if (!failure.path.empty()) {
    log(request->MSGTYPE, msg::queue_file_failed,
        {.origin = request->MSGSRC.view(),
         .number = failure.result,
         .inserts = {failure.path, std::to_string(failure.reason)}});
  }

  bool received = false;
  // Requests with nothing to return, and refused ones, get a bare acknowledgement.
  if (reply.data.empty()) {
    acknowledge(std::move(request), failure.result, failure.reason);
  } else if (Message full = with_new_data(*request, reply.data.size())) {
    copy_bytes(full->data(), text_bytes(reply.data));
    received = answer(std::move(full), rc::ok) == rc::ok;
  } else {
    acknowledge(std::move(request), rc::no_memory);
  }
  // Nobody could ever close a handle that he was not told.
  if (reply.opened != 0 && !received) close(reply.opened);
}

// Open, information, user list and lock fix name a queue and are dealt with first. The others name
// a handle, which must be known.
QueueServer::Answer QueueServer::carry_out(const MessageHeader& request) {
  switch (request.MSGTYPE) {
    case MessageType::tq_open: {
      const std::uint32_t handle = open(request);
      return {answer_data(QueueBodyHead{handle}), handle};
    }
    case MessageType::tq_info:
      return describe(request);
    case MessageType::tq_lstusr:
      return {list_users(request)};
    case MessageType::tq_fixlock:
      fix_lock(request);
      return {};
    default:
      break;
  }

  const std::uint32_t handle = request.body<QueueBodyHead>()->handle;
  const auto known = handles_.find(handle);
  if (known == handles_.end()) throw Refusal{rc::queue_not_open};
  if (request.MSGTYPE == MessageType::tq_close) {
    close(handle);
    return {};
  }
  ServedQueue& queue = *known->second;
  // Held for the whole request, marks included.
  const Locked gate(queue.entry().state->gate);
  Answer reply{serve_user(queue, queue.users.at(handle), request)};
  // Stored before the gate opens again.
  queue.store_marks();
  return reply;
}

std::uint32_t QueueServer::open(const MessageHeader& request) {
  DirectoryEntry& entry = addressed_queue(request);
  // A handle is a number that the node gives out once in its life, so that one kept from an earlier life of
  // this server, or of a queue closed since, is no other user's.
  std::uint32_t handle = 0;
  while (handle == 0 || handles_.contains(handle)) must(QEL_GEN_SEQ(&handle));
  const Locked gate(entry.state->gate);
  // Finds the queue if it is open already. Map nodes stay in place, so the pointers in handles_
  // hold until the queue is erased.
  ServedQueue& queue = queues_.try_emplace(&entry, *this, entry).first->second;
  if (auto kept = resident_.extract(&entry)) queue.offer_resident(std::move(kept.mapped()));
  try {
    // Asked for now so that a failure refuses the open, and not some later request.
    queue.contents();
    queue.store_marks();
  } catch (...) {
    // Without users nothing would ever close a queue that was made just now. One that others have
    // open stays.
    close_if_unused(queue);
    throw;
  }

  // Process numbers mean something only on their own node, so remote users get 0.
  queue.users[handle] = {request.MSGSRC, request.from_other_node() ? 0 : sending_process(&request)};
  handles_[handle] = &queue;
  return handle;
}

QueueServer::Answer QueueServer::describe(const MessageHeader& request) {
  const QueueDefinition definition = stored_definition(*this, addressed_queue(request).name);
  // Comes after the definition is read: if that throws, no handle has been made. Number 1 asks for
  // an open as well.
  const std::uint32_t handle = request.body<QueueBodyHead>()->number == 1 ? open(request) : 0;
  return {answer_data(InformationBody{{handle}, definition}), handle};
}

std::string QueueServer::list_users(const MessageHeader& request) const {
  const DirectoryEntry& entry = addressed_queue(request);
  if (entry.status.has(Status::definition_removed)) throw Refusal{rc::no_queue_definition};
  // Stays like this, with an empty list, for a queue that nobody has open.
  UserListBody head{.state = QueueState::available};
  std::string list;
  if (const auto queue = queues_.find(&entry); queue != queues_.end()) {
    if (queue->second.is_locked()) head.state = QueueState::locked;
    for (const auto& [handle, user] : queue->second.users) {
      // The count has 16 bits; further users are left out so that it does not wrap to 0.
      if (head.count == UINT16_MAX) break;
      ++head.count;
      list += answer_data(QueueUser{handle, user.resource, node_part(user.resource),
                                    Text<17>::terminated(lock_type_of(user))});
    }
  }
  return answer_data(head, list);
}

void QueueServer::fix_lock(const MessageHeader& request) {
  const QueueBodyHead& head = request.body<LockFixBody>()->head;
  const auto known = handles_.find(head.handle);
  // The handle must belong to the queue that the request names, so a mistyped one cannot touch
  // another queue's user.
  if (known == handles_.end() || &known->second->entry() != &addressed_queue(request)) {
    throw Refusal{rc::no_such_queue_user};
  }
  User& user = known->second->users.at(head.handle);
  switch (LockFix(head.number.get())) {
    case LockFix::close_handle:
      return close(head.handle);
    case LockFix::drop_hold:
      // Clears the hold and tells from its former value whether there was one.
      return must(std::exchange(user.held, std::nullopt) ? rc::ok : rc::no_such_lock);
    case LockFix::drop_queue_lock:
      return must(std::exchange(user.has_queue_lock, false) ? rc::ok : rc::no_such_lock);
  }
  throw Refusal{rc::bad_argument};
}

void QueueServer::close(std::uint32_t handle) {
  // The handle must be in the map: extract gives an empty node otherwise, and mapped() may not be
  // called on that.
  ServedQueue& queue = *handles_.extract(handle).mapped();
  // The gate belongs to the directory entry, so it outlasts the queue that may be erased below.
  const Locked gate(queue.entry().state->gate);
  queue.users.erase(handle);
  close_if_unused(queue);
}

void QueueServer::close_if_unused(ServedQueue& queue) {
  if (!queue.users.empty()) return;
  const DirectoryEntry* entry = &queue.entry();
  // Taken out before the erase, which destroys the queue and what it still owns.
  if (std::unique_ptr<Contents> kept = queue.give_up_resident()) resident_[entry] = std::move(kept);
  queues_.erase(entry);
}

void QueueServer::close_those_of(std::uint32_t process) {
  // close erases from handles_, so the handles are gathered before any is closed.
  std::vector<std::uint32_t> left_open;
  for (const auto& [handle, queue] : handles_) {
    if (queue->users.at(handle).process == process) left_open.push_back(handle);
  }
  for (const std::uint32_t handle : left_open) close(handle);
}

void QueueServer::drop_resident(const MessageHeader& message) {
  const auto* notice = message.body<DropNotice>();
  if (!notice || notice->code != DropNotice::drop_code) return;
  // Goes by file name, as the notice does not name a directory entry. Queues in use are not in
  // resident_ and are not touched.
  std::erase_if(resident_, [&](const auto& kept) {
    return kept.second->definition().file_name() == notice->file_name.view();
  });
}

// Closes every handle, so each queue goes through the same steps as on its last close.
Result QueueServer::on_stop() {
  while (!handles_.empty()) close(handles_.begin()->first);
  return rc::ok;
}

}  // namespace qel::queues
