/*
 * Carries out one maintenance request on a queue; refusals are thrown, and the texts and counts
 * for the reply are left in the request. Backing up and restoring copy whole files under an
 * exclusive hold. Reloading and verifying work through an open handle instead, adding or reading
 * element by element. The marks in the queue's definition tell which copy is out of date, and so
 * decide what a backup reads and whether a restore may start.
 */
#include "queues/qelsurc0/maintenance.h"

#include <algorithm>

#include "qel/queues.h"
#include "queues/qelsurc0/verify.h"
#include "queues/service/queue_block.h"
#include "queues/service/serving.h"

namespace qel::queues {
namespace {

constexpr Flags<DefinitionFlag> marks{DefinitionFlag::primary_marked, DefinitionFlag::alternate_marked};

// The primary copy wins unless it is marked. With the primary marked, an unmarked alternate stands
// in; a marked one gives copies_out_of_date, and having none gives no_current_copy.
Copy current_copy(const QueueDefinition& queue) {
  if (!queue.flags.has(DefinitionFlag::primary_marked)) return Copy::primary;
  if (!has_copy(queue, Copy::alternate)) throw Refusal{rc::no_current_copy};
  if (queue.flags.has(DefinitionFlag::alternate_marked)) throw Refusal{rc::copies_out_of_date};
  return Copy::alternate;
}

// Marks explain a failed open better than its own result does, so they take precedence. A
// successful open passes even when a copy is marked.
void require_open(const OpenQueue& opened, const QueueDefinition& queue) {
  if (opened.result() != rc::ok && queue.flags.has(marks)) throw Refusal{rc::copies_out_of_date};
  must(opened.result());
}

// Compares the whole definition, so a difference in a single flag is enough to make two queues
// differ.
bool identical(const QueueDefinition& a, const QueueDefinition& b) {
  return std::ranges::equal(bytes_of(a), bytes_of(b));
}

// Stops at the largest word instead of wrapping: 70000 becomes 65535, not 4464.
std::uint16_t as_word(std::uint32_t count) { return static_cast<std::uint16_t>(std::min(count, 0xFFFFU)); }

}  // namespace

Result Maintenance::run() {
  switch (request_.function) {
    case MaintenanceFunction::backup:
      return back_up();
    case MaintenanceFunction::restore:
      return restore();
    case MaintenanceFunction::reload:
    case MaintenanceFunction::replace:
    case MaintenanceFunction::reload_and_delete:
      return reload();
    case MaintenanceFunction::verify:
      return verify();
  }
  // Reached only by a number that none of the cases names; it goes back to the caller in the
  // detail.
  request_.detail = static_cast<std::uint16_t>(request_.function.get());
  return rc::function_not_valid;
}

Result Maintenance::back_up() {
  const QueueHold hold(request_.name, QueueLockMode::exclusive);
  must(hold.result());
  // Read after the hold is gained, so the choice of the copy rests on marks read under it.
  const QueueDefinition queue = DefinitionFile(self_.name()).read(request_.name);
  if (!has_copy(queue, Copy::primary)) return rc::nothing_to_back_up;
  copy_files(queue, files_of_copy(queue, current_copy(queue)), backup_of(queue));
  return rc::backed_up;
}

Result Maintenance::restore() {
  const QueueHold hold(request_.name, QueueLockMode::exclusive);
  must(hold.result());
  DefinitionFile definitions(self_.name());
  // Locked because the definition is rewritten below, before and after the copying.
  QueueDefinition queue = definitions.read(request_.name, FileOption::lock);
  if (!has_copy(queue, Copy::primary)) return rc::nothing_to_back_up;
  if (queue.flags.has(marks)) return rc::copies_out_of_date;

  const bool resident = queue.flags.has(DefinitionFlag::resident);
  if (resident) send_drop_notice(self_.name(), queue);
  const FileSet backup = backup_of(queue);
  // A backup's data file begins with the definition of the queue it was taken from. Files of
  // another layout must not replace these, so it has to match entirely.
  if (!identical(BlockFile(backup.path(FileRole::data)).read<QueueDefinition>(0), queue))
    return rc::foreign_backup;

  // Gives a failure back as a value, since the mark must still be settled after a copy has failed.
  const auto restore_copy = [&](Copy copy) {
    return attempt([&] { copy_files(queue, backup, files_of_copy(queue, copy)); });
  };
  // Starts from the definition as it was read, so the alternate's mark is all that changes. Only
  // the result is passed on, without a path, which leaves the text set here in the reply.
  const auto mark_alternate = [&](bool marked) {
    QueueDefinition stored = queue;
    stored.flags.set(DefinitionFlag::alternate_marked, marked);
    const Refusal failure = attempt([&] { definitions.rewrite(stored); });
    if (failure.result != rc::ok) request_.texts[0] = "TQ Def";
    must(failure.result);
  };

  // While it differs from the primary copy it must never serve in its place, even if this program dies.
  const bool two_copies = has_copy(queue, Copy::alternate);
  mark_alternate(two_copies);
  const Refusal primary = restore_copy(Copy::primary);
  // After a failed primary the alternate is not touched and counts as ok. Its mark then comes off
  // again before the primary's failure is thrown.
  const Result alternate =
      primary.result == rc::ok && two_copies ? restore_copy(Copy::alternate).result : rc::ok;
  mark_alternate(alternate != rc::ok);
  if (primary.result != rc::ok) throw primary;
  if (alternate == rc::ok) return rc::restored;

  // Names the places that were restored, then the one that failed: VDSK and DSK1 against DSK2 for
  // a resident queue, DSK1 alone against DSK2 for others.
  request_.texts[0] = resident ? "VDSK" : "DSK1";
  request_.texts[1] = resident ? "DSK1" : "";
  request_.texts[2] = "DSK2";
  request_.detail = alternate;
  return rc::partly_restored;
}

// Adds the backup's elements through the open queue instead of copying files, so the table may
// have another size than the one that was saved.
Result Maintenance::reload() {
  const bool replacing = request_.function == MaintenanceFunction::replace;
  const QueueDefinition queue = keyed_queue();
  OpenQueue target(self_.name(), queue.name.view());
  require_open(target, queue);

  const FileSet backup = backup_of(queue);
  const BlockFile data(backup.path(FileRole::data));
  const auto saved = data.read<QueueDefinition>(0);
  // Replacing demands the same definition. The other two functions need only a keyed backup with
  // elements of equal size.
  if (replacing ? !identical(saved, queue) : !saved.keyed() || saved.element_size != queue.element_size) {
    return rc::foreign_backup;
  }
  const FileShape shape = shape_of(saved, FileRole::data);
  // Must come before the reset: a backup that is too short is then refused while the queue still
  // has its elements.
  require_length(data, sizeof saved + shape.bytes());
  if (replacing) must(target.reset());

  std::uint32_t offered = 0, duplicates = 0;
  std::vector<std::byte> block(shape.block_size);
  // Block 0 holds no element and is passed over. With 100 elements the file has the definition and
  // 101 blocks, and element 1 starts one block behind the definition.
  for (std::uint64_t number = 1; number <= shape.block_count; ++number) {
    data.read(sizeof saved + number * block.size(), block);
    if (record_in<ElementHeader>(ByteView(block))->is_free()) continue;
    ++offered;
    const Result added = target.add(ByteView(block).subspan(sizeof(ElementHeader)));
    // A key that is already there is counted and its stored element stays. When replacing, the
    // queue has just been emptied, so the same answer is a failure.
    if (added == rc::key_exists && !replacing) {
      ++duplicates;
    } else {
      must(added);
    }
  }

  // Comes last, so a failure on the way leaves the backup in place. Duplicates do not prevent the
  // deletion.
  if (request_.function == MaintenanceFunction::reload_and_delete) {
    for (const FileRole role : roles_of(saved)) platform::remove_file(backup.path(role));
  }
  // Counts are reported when they tell something: 20 offered with 20 duplicates, or nothing
  // offered at all.
  if (replacing || (offered > 0 && duplicates == 0)) return rc::reloaded;
  request_.detail = as_word(offered);
  request_.duplicates = as_word(duplicates);
  return rc::reloaded_with_counts;
}

Result Maintenance::verify() {
  QueueDefinition queue = keyed_queue();
  OpenQueue served(self_.name(), queue.name.view());
  require_open(served, queue);
  // Opening may have marked a copy.
  queue = keyed_queue();
  if (!has_copy(queue, Copy::primary)) return rc::nothing_to_verify;
  // Each element is also read through the open handle, and a read that fails ends the
  // verification.
  verify_copy(queue, current_copy(queue),
              [&](ByteView key, ByteSpan element) { must(served.read(key, element)); });
  return rc::verified;
}

QueueDefinition Maintenance::keyed_queue() const {
  const DirectoryEntry* entry = find_queue_entry(request_.name);
  // A missing entry is not refused here; reading the definition then decides.
  if (entry && entry->kind != Kind::keyed_queue) throw Refusal{rc::not_a_keyed_queue};
  return DefinitionFile(self_.name()).read(request_.name);
}

FileSet Maintenance::backup_of(const QueueDefinition& queue) const {
  return files_of_backup(queue, request_.directory.view());
}

}  // namespace qel::queues
