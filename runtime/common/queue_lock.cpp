/*
 * Finds a keyed or plain queue by name, following an alias, and starts its control block under the
 * queue's lock. In shared mode, a queue already open in its owner's process is not started: its
 * maintenance count rises and its gate stays held after the return. Either result pointer may be
 * null.
 */
#include <mutex>

#include "qel/core.h"
#include "qel/queue_definition.h"
#include "qel/queue_setup.h"
#include "runtime/kernel/directory.h"

namespace qel {
namespace {

bool is_open_in_server(const DirectoryEntry& queue) {
  return queue.record && queue.owner && queue.state->process == queue.owner->state->process;
}

}  // namespace

Result _LOCKFCB(const char* name, QueueLockMode mode, std::uint32_t, DirectoryEntry** entry,
                QueueStartBlock** start_block) noexcept {
  DirectoryEntry* queue = nullptr;
  if (const Result failure = QEL_SRCH_RD(name, Search::named, &queue)) return failure;
  queue = kernel::follow_alias(queue, kernel::one_alias);
  if (!queue || (queue->kind != Kind::keyed_queue && queue->kind != Kind::plain_queue))
    return rc::not_that_kind_of_queue;

  if (mode == QueueLockMode::shared) {
    // The gate comes before the queue's lock; taking them the other way round elsewhere could
    // leave two callers waiting for each other.
    Locked gate(queue->state->gate);
    const Locked lock(queue->lock);
    if (is_open_in_server(*queue)) {
      ++queue->state->maintenances;
      // The maintenance program holds the gate until it purges the queue.
      gate.pass_on();
    } else if (QEL_START_CB(queue, nullptr) != rc::ok) {
      return rc::queue_in_use;
    }
  } else {
    const Locked lock(queue->lock);
    if (QEL_START_CB(queue, nullptr) != rc::ok) return rc::queue_in_use;
  }
  if (entry) *entry = queue;
  if (start_block) *start_block = queue->live<QueueStartBlock>();
  return rc::ok;
}

}  // namespace qel
