// QELDQR00, the disk queue: it keeps messages in a record file, under the name of the resource that they are
// for, and queues them when that resource has started. See runtime/services/disk_queue.h for the core's side.
#include <set>

#include "qel/disk_queue.h"
#include "qel/rc.h"
#include "qel/record_files.h"
#include "qel/resource.h"
#include "runtime/kernel/bare_requests.h"
#include "runtime/kernel/queue.h"

namespace qel::queues {
namespace {

constexpr std::string_view file_name = "qeldqf00.vqf";

// Null for a record that holds no message.
Message rebuild(const void* stored, std::uint16_t number) {
  MessageHeader* message = nullptr;
  if (QEL_DQ_BLDMIX(stored, &message) != rc::ok) return nullptr;
  // The number travels with the message. The reader needs it to delete the record, and
  // records_on_queue() uses it to recognise a message that is already queued.
  message->requeued_record = number;
  message->MSGFLAGS.set(MessageFlag::from_disk_queue);
  return Message(message);
}

// Once QEL_ADDMSG succeeds the queue owns the message, so the pointer must let go of it. If it
// fails, the message is freed here and its record stays in the file. A null message is passed
// over.
void pass_on(Message message, DirectoryEntry& destination) {
  if (message && QEL_ADDMSG(message.get(), &destination) == rc::ok) (void)message.release();
}

// A plain message queue keeps its messages while it is stopped.
std::set<std::uint16_t> records_on_queue(DirectoryEntry& entry) QEL_REQUIRES(entry.lock) {
  // The caller holds the entry's lock throughout, because the walk follows the links of a queue
  // that others may change.
  std::set<std::uint16_t> numbers;
  for (const MessageHeader* message = kernel::Queue(entry).first(); message;
       message = kernel::Queue::after(message)) {
    if (message->message_class() == MessageClass::system) numbers.insert(message->requeued_record);
  }
  return numbers;
}

// A reader that could not be served before asks again.
void remind(DirectoryEntry& entry) QEL_EXCLUDES(entry.lock) {
  // Takes the lock itself, so a caller must not hold it already.
  const Locked lock(entry.lock);
  entry.lock.notify_all();
}

// Work arrives in two forms: a delete comes as an ordinary system message and is answered with
// one, while add, read, remove and forward_all come as bare requests that are completed in place.
// The records are reached through the file server, and whether a destination has had its backlog
// is kept in its directory entry as caught_up.
class DiskQueue : public Server {
 public:
  DiskQueue() : Server(system_name::disk_queue) {}

 private:
  // The resource's own name goes along as requester, and the file server tells lock holders apart
  // by that name.
  RecordFile file() const { return {file_name, name()}; }

  Result on_start(const Start&) override {
    const Result result = file().open();
    if (result != rc::ok) {
      log(MessageType::start, rc::file_not_opened,
          {.number = rc::file_not_opened, .inserts = {std::string(name()), std::string(file_name)}});
      // The senders of these are waiting for a result. Each gets one, even though the file could
      // not be opened.
      serve_what_is_queued();
      return result;
    }
    for (DirectoryEntry* entry : kernel::all_entries()) {
      // Such a reader may have asked while this server was down. Now that the file is open, its
      // forward_all can succeed.
      if (entry->status.has(Status::disk_queued)) remind(*entry);
    }
    return rc::ok;
  }
  // on_start() has already logged the failure, with the name of the file.
  bool logs_failed_start() const override { return false; }

  // Empties the queue without waiting. A bare request is released from its pointer because
  // completing it, not freeing it here, is what ends it.
  void serve_what_is_queued() {
    while (Message message = take(no_wait).message) {
      message->message_class() == MessageClass::system ? serve(std::move(message))
                                                       : serve_bare_request(message.release());
    }
  }

  bool may_stop(Message& stop) override { return is_stop_resource(stop->MSGSRC); }
  // What is still queued when the server stops is carried out like any other message, so deletes
  // are not dropped.
  void drain(Message message) override { serve(std::move(message)); }
  Result on_stop() override { return file().close(); }

  void serve(Message message) override {
    if (message->MSGTYPE != MessageType::disk_queue_delete) return;
    const auto* number = message->body<U16>();
    // The number lies inside the message, so it has to be used before the message is moved into
    // the answer.
    const Result result = number ? remove(*number) : rc::bad_argument;
    answer(std::move(message), result);
  }

  void serve_bare_request(void* block) override {
    auto& request = *static_cast<DiskQueueRequest*>(block);
    if (static_cast<MessageHeader*>(block)->message_class() != MessageClass::disk_queue_request) {
      return Server::serve_bare_request(block);
    }
    request.result = carry_out(request);
    // Only a successful read leaves a block of its own in `data`. For an add the same field points
    // to the sender's data, which must not be handed back as an answer.
    const bool has_read = request.function == DiskQueueFunction::read && request.result == rc::ok;
    kernel::complete_bare_request(block, has_read ? request.data.get() : nullptr);
  }

  Result carry_out(DiskQueueRequest& request) const {
    DirectoryEntry* destination = kernel::entry_at(request.destination.shared());
    // An entry without a queue counts as no destination: an add then only stores the record, and
    // forward_all is refused with rc::bad_argument.
    if (destination && !kernel::has_queue(*destination)) destination = nullptr;
    switch (request.function) {
      case DiskQueueFunction::add:
        return add(request, destination);
      case DiskQueueFunction::read:
        return read(request);
      case DiskQueueFunction::remove:
        return remove(request.record_number);
      case DiskQueueFunction::forward_all:
        return destination ? forward_all(*destination) : rc::bad_argument;
    }
    return rc::unknown_function;
  }

  Result add(DiskQueueRequest& request, DirectoryEntry* destination) const {
    const auto* data = static_cast<const char*>(request.data.shared());
    // The pointer and length come from the sender, so the range is checked before a byte of it is
    // read.
    if (!in_core_memory(data, request.length)) return rc::bad_argument;
    StoredRecord record{.key = request.resource.view(), .data = {data, request.length}};
    if (const Result failure = file().add(record)) return failure;
    request.record_number = record.number;
    if (!destination) return rc::ok;

    // It may have started since the sender looked.
    if (!destination->state->caught_up) {
      // The record will come with the reader's own forward_all. Queueing it here could put it
      // ahead of older records that are still only in the file.
      remind(*destination);
    } else if (FileRequest stored = about(request.resource, record.number);
               QEL_FSREAD_REC(&stored) == rc::ok) {
      // The backlog is already on the queue, so the new message can follow it directly. It is read
      // back from the file first, because the message is rebuilt from a stored record.
      pass_on(rebuild(CorePtr<void>(stored.record).get(), record.number), *destination);
    }
    // The message is safely in the file by now, so the add succeeds even if the hand-over did not.
    return rc::ok;
  }

  Result read(DiskQueueRequest& request) const {
    FileRequest stored = about(request.resource, request.record_number);
    const Result result = QEL_FSREAD_REC(&stored);
    // After a failure the field is cleared, so that no earlier pointer is taken for a record.
    request.data = result == rc::ok ? stored.record : Far<void>();
    request.length = stored.length;
    return result;
  }

  // The locking read comes first, so a slot that is already free or locked by someone else ends
  // the removal there. The file server gives up the lock once it has carried out the removal.
  Result remove(std::uint16_t number) const {
    StoredRecord record{number};
    const Result result = file().read(record, FileOption::lock);
    return result != rc::ok ? result : file().remove(record);
  }

  // Gives the result that ended the walk: rc::end_of_file when all is well.
  Result forward_all(DirectoryEntry& destination) const {
    // The whole backlog is read before the destination's lock is taken, so nobody waits for that
    // lock while the file is being read.
    std::vector<Message> messages;
    FileRequest stored = about(destination.name, 0);
    Result result = rc::ok;
    // Each answer leaves its number in `stored`, from which the next read goes on. Every block
    // read is freed as soon as its message is rebuilt.
    while ((result = QEL_FSREAD_NEXT(&stored)) == rc::ok) {
      Message message = rebuild(CorePtr<void>(stored.record).get(), stored.number);
      if (message) messages.push_back(std::move(message));
    }
    // The reader will ask again. After any other failure it gets what there is, and the rest stays stored.
    if (result == rc::no_file_server) return result;

    const Locked lock(destination.lock);
    const bool reader_is_gone = destination.kind == Kind::program && destination.state->process == 0;
    // The order matters: a reader that is gone must not be marked as caught up, or its successor
    // would get no backlog. The exchange lets only the first of two requests through, so the
    // second queues nothing twice.
    if (reader_is_gone || destination.state->caught_up.exchange(true)) return result;
    const std::set<std::uint16_t> queued = records_on_queue(destination);
    for (Message& message : messages) {
      // If record 7 is still on a stopped message queue, for instance, it is left out and only the
      // others are added.
      if (!queued.contains(message->requeued_record)) pass_on(std::move(message), destination);
    }
    return result;
  }

  // Key and number together say where a read begins: number 0 with a resource's name starts before
  // its first record.
  FileRequest about(const RESNAME& resource, std::uint16_t number) const {
    FileRequest request = file().request();
    request.key = resource.view();
    request.number = number;
    return request;
  }
};

}  // namespace
}  // namespace qel::queues

int main(int argc, char** argv) { return qel::queues::DiskQueue().run(argc, argv); }
