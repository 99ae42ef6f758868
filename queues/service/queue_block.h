// What the queue services do with a queue's name and with its directory entry.
#pragma once

#include "qel/queue_definition.h"
#include "qel/queue_setup.h"
#include "qel/refusal.h"

namespace qel::queues {

// The name in the form that the core hands out; throws rc::bad_queue_name.
RESNAME checked_queue_name(const RESNAME& name);

// The entry of that name or, for an alias, the one that it stands for; null when there is none.
DirectoryEntry* find_queue_entry(const RESNAME& name);

// Keeps the queue server away from a queue for as long as it lives.
class QueueHold {
 public:
  QueueHold(const RESNAME& name, QueueLockMode mode);
  QueueHold(const QueueHold&) = delete;
  QueueHold& operator=(const QueueHold&) = delete;
  ~QueueHold();

  // Why the queue could not be had; rc::queue_in_use when somebody else has it.
  Result result() const { return result_; }
  QueueStartBlock& start_block() const { return *start_block_; }

 private:
  DirectoryEntry* entry_ = nullptr;
  QueueStartBlock* start_block_ = nullptr;
  Result result_;
};

// The data of the message that makes the queue server drop a resident queue's copy in memory.
struct DropNotice {
  static constexpr std::uint16_t drop_code = 50;

  U16 code = drop_code;
  U16 alternate_keys;
  Text<10> file_name;
};
QEL_ASSERT_SIZE(DropNotice, 14);

void send_drop_notice(std::string_view sender, const QueueDefinition& queue);

}  // namespace qel::queues
