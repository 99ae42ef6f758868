/*
 * Copies one disk copy of a queue over the other, clears the marks on copies and reports their
 * state, while the queue may be in use. A mark can stand in the stored definition and in the start
 * block, and show_states merges the two into queue_. Work that changes something goes through
 * while_held, which takes the hold, reads the definition again under lock and merges the marks
 * before calling it. The checks with is_marked rely on that order.
 */
#include "queues/qelsurb0/online_maintenance.h"

#include "queues/service/copying.h"
#include "queues/service/queue_block.h"

namespace qel::queues {

// The definition is read through definitions_, which therefore has to be declared before queue_.
// This read takes no lock; while_held repeats it with one.
OnlineMaintenance::OnlineMaintenance(std::string_view requester, const RESNAME& queue,
                                     OnlineMaintenanceRequest& request)
    : request_(request), definitions_(requester), queue_(definitions_.read(queue)) {}

Result OnlineMaintenance::run() {
  // Applies to display as well as to the functions that alter something.
  if (!has_copy(queue_, Copy::primary)) return rc::no_primary_copy;
  switch (request_.function) {
    case CopyFunction::renew_alternate:
      return copy_over(Copy::alternate, true);
    case CopyFunction::renew_primary:
      return copy_over(Copy::primary, true);
    case CopyFunction::copy_to_alternate:
      return copy_over(Copy::alternate, false);
    case CopyFunction::copy_to_primary:
      return copy_over(Copy::primary, false);
    case CopyFunction::clear_primary_mark:
      return clear(Copy::primary);
    case CopyFunction::clear_alternate_mark:
      return clear(Copy::alternate);
    case CopyFunction::display:
      return display();
  }
  return rc::unknown_command;
}

Result OnlineMaintenance::copy_over(Copy target, bool clear_its_mark) {
  return while_held(true, [&](QueueStartBlock& block) {
    const Copy source = other_than(target);
    // A marked copy is never the source, or its faults would be written over the other copy.
    if (is_marked(source)) return source == Copy::primary ? rc::primary_marked : rc::alternate_marked;
    copy_files(queue_, files_of_copy(queue_, source), files_of_copy(queue_, target));
    // Comes after the copying: if that throws, the target keeps its mark.
    if (clear_its_mark && is_marked(target)) clear_mark(target, block);
    return rc::ok;
  });
}

Result OnlineMaintenance::clear(Copy copy) {
  // Clearing the primary's mark does not depend on there being an alternate.
  return while_held(copy == Copy::alternate, [&](QueueStartBlock& block) {
    if (!is_marked(copy)) return rc::copy_not_marked;
    clear_mark(copy, block);
    return rc::ok;
  });
}

Result OnlineMaintenance::display() {
  const DirectoryEntry* entry = find_queue_entry(queue_.name);
  if (!entry) return rc::not_in_directory;
  if (entry->kind != Kind::keyed_queue && entry->kind != Kind::plain_queue) return rc::not_that_kind_of_queue;
  // Takes neither a hold nor a lock. Without a start block the marks in the definition decide
  // alone.
  show_states(entry->live<QueueStartBlock>());
  return rc::ok;
}

Result OnlineMaintenance::while_held(bool needs_alternate,
                                     const std::function<Result(QueueStartBlock&)>& work) {
  if (needs_alternate && !has_copy(queue_, Copy::alternate)) {
    show_states(nullptr);
    return rc::no_alternate_copy;
  }
  // Shared, so that programs which have the queue open can go on working.
  const QueueHold hold(queue_.name, QueueLockMode::shared);
  if (hold.result() != rc::ok) {
    request_.failed = queue_.name.view();
    return rc::queue_in_use;
  }
  // Only now, or the record's lock would keep the server from marking a copy in its last request.
  queue_ = definitions_.read(queue_.name, FileOption::lock);
  // Has to follow the second read, which replaced queue_ and any marks merged into it before.
  show_states(&hold.start_block());
  return work(hold.start_block());
}

void OnlineMaintenance::clear_mark(Copy copy, QueueStartBlock& block) {
  queue_.flags.clear(definition_mark(copy));
  try {
    definitions_.rewrite(queue_);
  } catch (const Refusal& failure) {
    // The original result moves into the reason, so the caller sees both that the definition file
    // failed and how.
    throw Refusal{.result = rc::definition_file_failed, .reason = failure.result};
  }
  // Only after the definition is stored, so a failed rewrite leaves this mark standing. It must
  // also come before show_states, which would otherwise set the mark in queue_ again.
  block.flags.clear(start_block_mark(copy));
  show_states(&block);
}

void OnlineMaintenance::show_states(const QueueStartBlock* block) {
  const auto state_of = [&](Copy copy) {
    if (!has_copy(queue_, copy)) return CopyState::absent;
    // Marks are only added here: one that stands in the definition alone still counts.
    if (block && block->flags.has(start_block_mark(copy))) queue_.flags.set(definition_mark(copy));
    return is_marked(copy) ? CopyState::marked : CopyState::current;
  };
  request_.primary = state_of(Copy::primary);
  request_.alternate = state_of(Copy::alternate);
}

}  // namespace qel::queues
