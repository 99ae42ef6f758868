/*
 * Keeps the job records, the spool files and the print threads in step from the start of the
 * resource to its stop. At start, jobs that were interrupted are removed or put back to ready
 * before the threads are woken; at stop, the threads end before the records are put in order. In
 * both passes, and when a requester has ended, a job is held before its record is rewritten or
 * removed. A failure on a spool file is logged where it is found and then returned, so the callers
 * only decide what becomes of the job.
 */
#include "spool/qelpsr00/spooler.h"

#include "qel/nls.h"
#include "runtime/kernel/directory.h"

namespace qel::spool {
namespace {

// One printer has one name among the jobs, or it would get two threads and their jobs would interleave.
RESNAME real_name(const RESNAME& name, const NodeName& node) {
  // A name on the this-node alias means the sender's node, not the node of the spooler. PRT on
  // that alias, sent from NODEB, becomes PRT on NODEB; with a blank node the alias stays.
  const bool senders_node = node_part(name) == this_node_alias;
  const RESNAME named = senders_node
                            ? make_name(resource_part(name), node.blank() ? this_node_alias : node.view())
                            : RESNAME(name.view());
  DirectoryEntry* entry = nullptr;
  if (QEL_SRCH_RD(named.data(), Search::named, &entry) != rc::ok) return named;
  // The whole chain: each alias on the way would be another name for the printer. One that names nothing
  // is left to the print request to refuse.
  const DirectoryEntry* real = kernel::follow_alias(entry, kernel::whole_alias_chain);
  return real ? real->name : entry->name;
}

}  // namespace

Result choose_printer(Job& job, const RESNAME& name, const NodeName& node) {
  if (name.blank() && job.printer.blank()) return rc::no_printer_name;
  const Result validity = name.blank() ? rc::ok : QEL_VARN(name.str().c_str());
  if (validity != rc::ok && validity != rc::name_without_node) return rc::bad_printer_name;
  // A printer name that the job keeps is looked up again as well, so a stored alias still ends as
  // the real name. The failures above return before this line and leave the job as it was.
  job.printer = real_name(name.blank() ? job.printer : name, node);
  return rc::ok;
}

Result Spooler::recover() {
  std::vector<Job> found;
  Result result = jobs_.open();
  if (result == rc::ok) result = jobs_.ensure_control_record();
  if (result == rc::ok) result = jobs_.list_from(job_number(1), last_job_number, found);
  for (Job& job : found) {
    if (result != rc::ok) return result;
    if (job.status != JobStatus::printing && job.status != JobStatus::open) continue;
    result = jobs_.hold(job.number, job);
    if (result != rc::ok) return result;
    if (job.status == JobStatus::open) log_job(MessageType::start, msg::open_job_deleted, job);
    // A job caught while printing goes back to ready and is printed after the wake below; an open
    // one was still missing its end.
    result = job.status == JobStatus::open ? jobs_.remove(job.number) : jobs_.rewrite(job, JobStatus::ready);
  }
  // Only now, or a job that one of them is printing would be taken for one that was interrupted.
  for (const Job& job : found) {
    if (result == rc::ok && job.status == JobStatus::ready) threads_.wake(job.printer, self_.name());
  }
  return result;
}

void Spooler::shut_down() {
  // First, so that no thread changes a job while the records below are rewritten.
  threads_.stop();
  std::vector<Job> found;
  jobs_.list_from(job_number(1), last_job_number, found);
  for (Job& job : found) {
    const bool open = job.status == JobStatus::open;
    if ((!open && job.status != JobStatus::printing) || jobs_.hold(job.number, job) != rc::ok) continue;
    // For a printing job this returns ok at once, and the job goes back to ready. An open job
    // whose file cannot be closed is removed, not kept in error.
    if (close_file(job) == rc::ok) {
      jobs_.rewrite(job, open ? JobStatus::in_error : JobStatus::ready);
    } else {
      jobs_.remove(job.number);
    }
    if (open) log_job(MessageType::stop, msg::open_job_cut_short, job);
  }
}

Result Spooler::end_open_jobs(const std::function<bool(const RESNAME&)>& has_ended) {
  std::vector<Job> found;
  if (const Result failure = jobs_.list_with_status(JobStatus::open, found)) return failure;
  for (Job& job : found) {
    if (!has_ended(job.requester)) continue;
    if (const Result failure = jobs_.hold(job.number, job)) return failure;
    const bool empty = job.size == 0;
    const Result closed = empty ? rc::ok : close_file(job);
    // The record is stored even when the close has failed, and the failure is returned afterwards.
    // A job of size 0 has nothing worth keeping, so it is removed without a close.
    const Result stored = empty ? jobs_.remove(job.number) : jobs_.rewrite(job, JobStatus::in_error);
    if (stored != rc::ok || closed != rc::ok) return stored != rc::ok ? stored : closed;
    self_.log(
        MessageType::notification, empty ? msg::empty_job_of_ended_requester : msg::job_of_ended_requester,
        {.origin = job.requester.view(), .destination = job.printer.view(), .inserts = {job.number.str()}});
  }
  return rc::ok;
}

Result Spooler::cancel(const Job& job) {
  // Before the removal, so that no thread is left working on a job whose record is gone.
  threads_.abandon(job);
  return jobs_.remove(job.number);
}

Result Spooler::write_piece(Job& job, const PrintData& data) const {
  // About as much as a failing disk may have lost.
  constexpr std::uint32_t sector = 512;
  const Result result = SpoolFile(job.number).add_piece(data.bytes);
  job.size += data.printed_size;
  job.largest_piece = std::max<std::uint32_t>(job.largest_piece, data.bytes.size());
  // With 1000 stored and a failing piece of 100, the size becomes 1100 and then 588. Below 512
  // nothing is taken off, so the size cannot fall below zero.
  if (result != rc::ok && job.size >= sector) job.size -= sector;
  return file_result(job, result);
}

Result Spooler::close_file(Job& job) const {
  if (job.status != JobStatus::open) return rc::ok;
  // Changes only the caller's copy; it takes a rewrite of the job to store it.
  job.open_file = 0;
  return file_result(job, SpoolFile(job.number).close());
}

Result Spooler::file_result(const Job& job, Result result) const {
  if (result == rc::ok) return result;
  self_.log(MessageType::spool, result,
            {.origin = job.requester.view(), .destination = " ", .inserts = {SpoolFile(job.number).path()}});
  return result;
}

void Spooler::log_job(Operation operation, std::uint16_t message, const Job& job) const {
  self_.log(operation, message, {.destination = job_queue_name, .inserts = {job.number.str()}});
}

void Spooler::log_request(const MessageHeader& request, Result result) const {
  self_.log(request.MSGTYPE, result, {.origin = request.MSGSRC.view()});
}

}  // namespace qel::spool
