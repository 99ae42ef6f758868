/*
 * Carries out one maintenance request on a record file. `maintain_file` finds the function code in
 * a table, opens the file where the row asks for it, runs the row's handler and closes the file
 * again. The handlers share a `Work`: they fill its request block, make the record-file call and,
 * where data goes back, hand the bytes and their layout to `give`. Counts and lengths are returned
 * in the request itself, the data in `returned`.
 */
#include "queues/qelfss00/maintenance.h"

#include <algorithm>

#include "qel/memory.h"

namespace qel::queues {
namespace {

// `block` is initialised from `file`, so `file` has to stay declared before it.
struct Work {
  FileUtilityRequest& request;
  ReturnedRecord& returned;
  RecordFile file;
  FileRequest block = file.request();
};

// The table that a read has left in the block.
std::string take_table(const FileRequest& block) {
  // Takes over the block that the read left, so it is released on return. The address stays in
  // `block.record`, so call this once per read. A null address gives an empty table.
  const CorePtr<char> table(static_cast<char*>(block.record.get()));
  return table ? std::string(table.get(), block.length) : std::string();
}

// `buffer_size` is the caller's limit: two lock entries take 108 bytes, so 107 is refused and 108
// fits. On refusal `returned` stays empty, and the answer goes back without data.
Result give(Work& work, std::string_view bytes, Template layout) {
  if (bytes.size() > work.request.buffer_size) return rc::reply_buffer_too_small;
  work.returned = {std::string(bytes), std::move(layout)};
  return rc::ok;
}

void set_sizes(Work& work) {
  work.block.slots = work.request.slots;
  work.block.largest_record = work.request.largest_record;
}

Result create(Work& work) {
  set_sizes(work);
  work.block.organisation = work.request.organisation;
  work.block.kind = work.request.kind;
  work.block.fifth_value = work.request.fifth_value;
  return QEL_FSCREATE(&work.block);
}

// The target name tells three functions apart: another name copies, the file's own name
// compresses, and a blank one expands.
Result copy_to(Work& work, const Text<32>& target) {
  work.block.second_file = target;
  return QEL_FSFILE_COPY(&work.block);
}

// The record-file server would take a blank target for an expansion, and call that a success.
Result copy(Work& work) {
  return work.request.second_file.blank() ? rc::bad_file_name : copy_to(work, work.request.second_file);
}

Result compress(Work& work) { return copy_to(work, work.request.file); }

Result expand(Work& work) {
  // The new sizes must be in the block before `copy_to` makes the call.
  set_sizes(work);
  return copy_to(work, "");
}

Result list_locks(Work& work) {
  if (const Result failure = QEL_FSREAD_LT(&work.block)) return failure;
  const std::string table = take_table(work.block);
  const Template entry = Template()
                             .add<decltype(FileLockEntry::holder)>()
                             .add<decltype(FileLockEntry::number)>()
                             .add<decltype(FileLockEntry::key)>();
  // Counted from the table: `entries` may stand for a locked file.
  const std::size_t count = table.size() / sizeof(FileLockEntry);
  if (const Result failure = give(work, table, entry.repeated(count))) return failure;
  // Set only after `give` has compared the size with the caller's limit; set earlier, the size
  // would be compared with itself.
  work.request.buffer_size = static_cast<std::uint16_t>(table.size());
  work.request.entries = work.block.entries;
  return rc::ok;
}

// The option is a template argument so that each variant is a plain function that fits the table.
template <FileOption what>
Result release(Work& work) {
  work.block.option = what;
  work.block.number = work.request.record_number;
  return QEL_FSRELS_LOCK(&work.block);
}

std::int16_t organisation_code(Flags<OrganisationFlag> flags) {
  constexpr std::pair<OrganisationFlag, std::int16_t> codes[] = {
      {OrganisationFlag::first, 1}, {OrganisationFlag::third, 3}, {OrganisationFlag::fourth, 4}};
  // The first flag in table order wins; a file with none of them set gives 0.
  for (const auto& [flag, code] : codes) {
    if (flags.has(flag)) return code;
  }
  return 0;
}

Result report_space(Work& work) {
  FileControlRecord control;
  if (const Result failure = work.file.read_control(control)) return failure;
  work.block.number = 1;
  work.block.most_entries = FileSpaceReport::most_free_runs;
  if (const Result failure = QEL_FSREAD_FSM(&work.block)) return failure;
  const std::string table = take_table(work.block);
  // The span points into `table`, which must live until the last run has been read.
  const std::span runs(reinterpret_cast<const FreeSpaceEntry*>(table.data()),
                       table.size() / sizeof(FreeSpaceEntry));

  const FileSpaceReport head{.created = control.created,
                             .slots = control.slots,
                             .largest_record = control.largest_record,
                             .fifth_value = control.fifth_value,
                             .total_bytes = control.total_bytes,
                             .organisation = organisation_code(control.organisation),
                             .kind = static_cast<std::int16_t>(control.kind.get()),
                             .in_use = control.in_use,
                             .used_bytes = control.used_bytes};
  std::string report(as_text(bytes_of(head)));
  // Both ends of a run are inclusive, hence the 1: free slots 4 to 5 give 5 - 4 + 1 = 2.
  for (const FreeSpaceEntry& run : runs) report += as_text(bytes_of(U32(run.last - run.first + 1)));
  const Template layout = Template().add<FileSpaceReport>().add(DataType::u32, runs.size(), sizeof(U32));
  if (const Result failure = give(work, report, layout)) return failure;
  work.request.entries = static_cast<std::uint16_t>(runs.size());
  return rc::ok;
}

Result report_counters(Work& work) {
  FileControlRecord control;
  if (const Result failure = work.file.read_control(control)) return failure;
  const Template layout = Template().add(DataType::u16, file_counter_count, sizeof(U16));
  if (const Result failure = give(work, as_text(bytes_of(control.counters)), layout)) return failure;
  work.request.buffer_size = sizeof control.counters;
  return rc::ok;
}

Result reset_counters(Work& work) {
  FileControlRecord control;
  // The lock keeps the control record from changing between this read and the write, which puts
  // back the whole record with just the counters altered.
  if (const Result failure = work.file.read_control(control, FileOption::lock)) return failure;
  std::ranges::fill(control.counters, 0);
  work.block.record = &control;
  work.block.length = sizeof control;
  return QEL_FSWRITE_CTRL(&work.block);
}

Result clear_opens(Work& work) { return QEL_FSCLEAR_OPENS(&work.block); }

struct Function {
  FileUtilityFunction code;
  Result (*carry_out)(Work&);
  // False for `create`, whose file need not exist yet, and for `clear_opens`, which works without
  // an open of its own.
  bool opens_file = true;
};

constexpr Function functions[] = {
    {FileUtilityFunction::create, create, false},
    {FileUtilityFunction::copy, copy},
    {FileUtilityFunction::compress, compress},
    {FileUtilityFunction::expand, expand},
    {FileUtilityFunction::list_locks, list_locks},
    {FileUtilityFunction::release_record, release<FileOption::one_record>},
    {FileUtilityFunction::release_all_records, release<FileOption::all_records>},
    {FileUtilityFunction::release_file, release<FileOption::file_lock>},
    {FileUtilityFunction::report_space, report_space},
    {FileUtilityFunction::report_counters, report_counters},
    {FileUtilityFunction::reset_counters, reset_counters},
    {FileUtilityFunction::clear_opens, clear_opens, false},
};

}  // namespace

Result maintain_file(FileUtilityRequest& request, std::string_view requester, ReturnedRecord& returned) {
  const auto function = std::ranges::find(functions, request.function.get(), &Function::code);
  if (function == std::end(functions)) return rc::unknown_function;
  Work work{request, returned, {request.file.view(), requester}};
  if (!function->opens_file) return function->carry_out(work);

  if (const Result failure = work.file.open()) return failure;
  const Result result = function->carry_out(work);
  // Closed even when the work failed. The failure of the work is the one reported; a failed close
  // counts only after success, and data already in `returned` still goes out with it.
  const Result closed = work.file.close();
  return result != rc::ok ? result : closed;
}

}  // namespace qel::queues
