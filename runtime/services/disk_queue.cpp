/*
 * Decides which messages are stored for a resource that has not caught up, and asks the disk queue
 * server to add, forward or delete them. Adding and forwarding go through ask(), which puts a bare
 * request straight on the server's queue and waits for it; deleting goes as an ordinary message.
 * QEL_DQ_BLDMIX turns a stored message back into one that can be queued.
 */
#include "runtime/services/disk_queue.h"

#include "qel/disk_queue.h"
#include "runtime/kernel/bare_requests.h"
#include "runtime/kernel/queue.h"
#include "runtime/services/delivery.h"

namespace qel {
namespace services {
namespace {

bool is_behind(const DirectoryEntry& entry) {
  if (!entry.status.has(Status::disk_queued) || entry.state->caught_up || !kernel::has_queue(entry))
    return false;
  // The disk queue waits for the record-file server, and both for QELIRR00 when they have died.
  const DirectoryEntry* own = own_entry();
  // A process without an entry of its own does use the disk queue, unless it is the host process.
  return platform::this_process() != platform::host_process &&
         (!own ||
          (own != shared_data()->file_server && !same_name(own->name.view(), system_name::disk_queue)));
}

Result ask(DiskQueueFunction function, DirectoryEntry& destination, ByteView data = {}) {
  DirectoryEntry* server = kernel::find_entry(system_name::disk_queue);
  if (!server) return rc::not_running;
  auto request = allocate<DiskQueueRequest>(sizeof(DiskQueueRequest) + data.size());
  if (!request) return rc::no_memory;
  *request = {
      .priority = ordinary_priority,
      .flags = Flags<MessageFlag>::from_word(static_cast<std::uint16_t>(MessageClass::disk_queue_request)),
      .resource = destination.name,
      .function = function,
      .destination = &destination,
      .data = request.get() + 1,
      .length = static_cast<std::uint16_t>(data.size())};
  // The data lies directly behind the request in the same allocation, so both live and are freed
  // together.
  copy_bytes({reinterpret_cast<std::byte*>(request.get() + 1), data.size()}, data);

  // This must precede queuing, because the server may complete the request as soon as it is on the
  // queue.
  kernel::prepare_bare_request(request.get());
  if (const Result refusal = QEL_ADDMSG(request.get(), server)) return refusal;
  // If the wait ends without completion, the server may still hold the address, so the request is
  // given up and not freed. After a refusal by QEL_ADDMSG it was not queued, and is freed as
  // usual.
  if (kernel::await_bare_request(request.get())) return request->result;
  (void)request.release();
  return rc::core_not_running;
}

Result send_delete(ParameterBlock& block, std::string_view caller, const U16 record_number) {
  Message command =
      new_message(MessageType::disk_queue_delete, caller, system_name::disk_queue, bytes_of(record_number));
  if (!command) return conclude(block, rc::no_memory);
  // With no_wait the result tells whether the command was sent, not whether the record was
  // deleted.
  return block.timeout == no_wait ? post(block, std::move(command))
                                  : transact(block, std::move(command), nullptr);
}

}  // namespace

bool belongs_on_disk(const DirectoryEntry& entry, const MessageHeader& message) noexcept {
  const MessageType type = message.MSGTYPE;
  return is_behind(entry) && is_demand(type) && !message.wants_answer() && type != MessageType::start &&
         type != MessageType::trace && !is_log(type);
}

Result store_on_disk(DirectoryEntry& entry, const MessageHeader& message) noexcept {
  // The request holds the length in 16 bits: 65535 bytes still fit, while 65536 would be cut to 0
  // in ask().
  if (message.MSGLEN > UINT16_MAX) return rc::buffer_too_small;
  return ask(DiskQueueFunction::add, entry, {reinterpret_cast<const std::byte*>(&message), message.MSGLEN});
}

// After a failure the entry stays behind, and its reader asks again when it next wakes.
void catch_up(DirectoryEntry& entry) noexcept {
  if (!is_behind(entry)) return;
  // The server needs this lock to queue the stored messages here, so waiting with it held would
  // block both sides. Whatever the caller read from the entry beforehand may have changed on
  // return.
  entry.lock.unlock();
  ask(DiskQueueFunction::forward_all, entry);
  entry.lock.lock();
}

}  // namespace services

Result QEL_DQ_BLDMIX(const void* stored, MessageHeader** message) noexcept {
  const std::byte* end = block_end(stored);
  if (!end || !message) return rc::bad_argument;
  const ByteView bytes(static_cast<const std::byte*>(stored), end);
  const auto* header = record_in<MessageHeader>(bytes);
  // The lengths in the stored header are checked against the real end of the block before
  // copy_of() is given that header. A data offset of zero is accepted; any other must lie beyond
  // the header.
  if (!header || header->message_class() != MessageClass::system || header->MSGLEN > bytes.size() ||
      (header->MSGDATAOFF != 0 && header->MSGDATAOFF < sizeof *header)) {
    return rc::bad_argument;
  }
  Message rebuilt = copy_of(*header);
  if (!rebuilt) return rc::no_memory;
  // Addresses and sequence numbers are those of an earlier life of the node.
  rebuilt->MSGSRCCB =
      is_on_this_node(rebuilt->MSGSRC.view()) ? kernel::find_entry(rebuilt->MSGSRC.view()) : nullptr;
  rebuilt->MSGDSTCB = kernel::find_entry(rebuilt->MSGDST.view());
  rebuilt->routing_offset = 0;
  rebuilt->sequence = 0;
  rebuilt->MSGFLAGS.clear(MessageFlag::answer_wanted);
  *message = rebuilt.release();
  return rc::ok;
}

// Sends in the name of the calling process's own entry and waits without limit. QEL_DEL_DISKQ
// takes the caller and the timeout from its block instead.
Result QEL_DQ_DELETE(std::uint16_t record_number) noexcept {
  if (!kernel::node_is_up()) return rc::core_not_running;
  const DirectoryEntry* own = own_entry();
  if (!own) return rc::unknown_caller;
  ParameterBlock block{.timeout = forever};
  return services::send_delete(block, own->name.view(), record_number);
}

Result QEL_DEL_DISKQ(ParameterBlock* block, const std::uint16_t* record_number) noexcept {
  if (!block->caller || !record_number) return conclude(*block, rc::bad_argument);
  if (!kernel::node_is_up()) return conclude(*block, rc::core_not_running);
  return services::send_delete(*block, services::name_of(*block->caller), *record_number);
}

}  // namespace qel
