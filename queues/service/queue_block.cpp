#include "queues/service/queue_block.h"

#include "qel/core.h"
#include "qel/nls.h"
#include "runtime/kernel/directory.h"

namespace qel::queues {

RESNAME checked_queue_name(const RESNAME& name) {
  std::string unpadded = name.str();
  if (const std::size_t dot = unpadded.find('.'); dot != std::string::npos) {
    unpadded = std::string(resource_part(name)) + unpadded.substr(dot);
  }
  if (QEL_VARN(unpadded.c_str()) == rc::invalid_name) throw Refusal{rc::bad_queue_name};
  return canonical_name(unpadded);
}

DirectoryEntry* find_queue_entry(const RESNAME& name) {
  DirectoryEntry* entry = nullptr;
  if (QEL_SRCH_RD(name.data(), Search::named, &entry) != rc::ok) return nullptr;
  return kernel::follow_alias(entry, kernel::one_alias);
}

QueueHold::QueueHold(const RESNAME& name, QueueLockMode mode)
    : result_(_LOCKFCB(name.data(), mode, 0, &entry_, &start_block_)) {}

QueueHold::~QueueHold() {
  if (result_ != rc::ok) return;
  entry_->lock.lock();
  purge_handing_over(*entry_);
}

void send_drop_notice(std::string_view sender, const QueueDefinition& queue) {
  const DropNotice notice{
      .alternate_keys = static_cast<std::uint16_t>(queue.keyed() ? queue.key_count() - 1 : 0),
      .file_name = Text<10>::terminated(queue.file_name().view())};
  Call call(sender, system_name::queue_server);
  call.answer_wanted = 0;
  const SendBlock send{sizeof notice, &notice};
  // A server that cannot be reached has nothing in memory to drop.
  QEL_SEND(&call, &send);
}

}  // namespace qel::queues
