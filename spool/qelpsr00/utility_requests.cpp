// Spool utility requests (type 114): an operator lists jobs, and holds, prints, redirects or erases them.
#include <algorithm>

#include "qel/record_template.h"
#include "spool/qelpsr00/spooler.h"

namespace qel::spool {
namespace {

// Print refuses a job that is ready or printing, and hold refuses one that is held or in error.
// Redirect refuses a job while it is printing. Erase takes the default branch and accepts every
// status but none, so a printing job can be erased.
bool is_allowed(UtilityOperation operation, JobStatus status) {
  using enum JobStatus;
  switch (operation) {
    case UtilityOperation::hold:
      return status == open || status == ready || status == printing;
    case UtilityOperation::print:
      return status == open || status == held || status == in_error;
    case UtilityOperation::redirect:
      return status != none && status != printing;
    default:
      return status != none;
  }
}

}  // namespace

void Spooler::serve_utility_request(Message request) {
  const bool foreign = request->in_transfer_form();
  TemplateOptions options = template_of<UtilityRecord>().options();
  Result result = foreign ? to_internal_form(request, options) : rc::ok;
  // Points into the request itself, so what carry_out stores in the record goes back as the
  // answer.
  auto* record = result == rc::ok ? request->body<UtilityRecord>() : nullptr;
  if (result == rc::ok && !record) result = rc::bad_argument;
  if (result != rc::ok) {
    log_request(*request, result);
    answer(std::move(request), result);
    return;
  }
  result = carry_out(*record, request->origin_node);
  if (foreign) {
    // A failed conversion outranks the result of the operation, whose effect on the jobs stays.
    if (const Result failure = to_transfer_form(request, options)) {
      log_request(*request, failure);
      result = failure;
    }
  }
  answer(std::move(request), result);
}

Result Spooler::carry_out(UtilityRecord& record, const NodeName& node) {
  record.stopped_at = "";
  record.blank_until_answered = {};
  const UtilityOperation operation = record.operation;
  if (operation == UtilityOperation::none || operation > UtilityOperation::erase) return rc::unknown_command;
  const Result acted = acts_on_jobs(operation) ? act_on_entries(record, node) : rc::ok;
  // Lists even after a failed action, so that the answer shows the jobs as they are now. The
  // failure of the action takes precedence over that of the listing.
  const Result listed = list_page(record);
  return acted != rc::ok ? acted : listed;
}

// Works through the entries in order and undoes nothing. If a redirect names three jobs and the
// second is printing, the first stays redirected, the third is untouched, and the answer is
// rc::wrong_job_status with the second number in stopped_at.
Result Spooler::act_on_entries(UtilityRecord& record, const NodeName& node) {
  if (record.count == 0 || record.count > jobs_per_page) return rc::bad_job_count;
  Result outcome = rc::ok;
  for (const JobEntry& entry : std::span(record.entries, record.count)) {
    Job job;
    Result result = jobs_.hold(entry.number, job);
    if (result == rc::ok) result = act(record.operation, job, entry.printer, node);
    // For an erase, a missing job is already in the wanted state, so the loop goes on and only the
    // final result tells of it.
    if (result == rc::no_such_job && record.operation == UtilityOperation::erase) {
      outcome = rc::some_jobs_missing;
    } else if (result != rc::ok) {
      jobs_.release();
      record.stopped_at = entry.number;
      return result == rc::no_such_job ? rc::listed_job_missing : result;
    }
  }
  return outcome;
}

Result Spooler::act(UtilityOperation operation, Job& job, const RESNAME& printer, const NodeName& node) {
  if (!is_allowed(operation, job.status)) return rc::wrong_job_status;
  if (operation == UtilityOperation::erase) return cancel(job);

  const bool holding = operation == UtilityOperation::hold, moving = operation == UtilityOperation::redirect;
  if (moving && printer.blank()) return rc::no_printer_name;
  // The thread has to give up the job before its record is rewritten as held.
  if (holding) threads_.abandon(job);
  Result result = holding ? rc::ok : choose_printer(job, printer, node);
  // A redirected job that is open stays open, and so does its file. Hold and print end it here.
  if (result == rc::ok && !moving) result = close_file(job);
  if (result == rc::ok)
    result = jobs_.rewrite(job, moving ? job.status.get() : holding ? JobStatus::held : JobStatus::ready);
  if (result == rc::ok && job.status == JobStatus::ready) threads_.wake(job.printer, self_.name());
  return result;
}

Result Spooler::list_page(UtilityRecord& record) {
  const bool first_page = record.operation == UtilityOperation::first_page;
  const JobNumber start = first_page ? job_number(1) : record.page;
  std::vector<Job> found;
  // One more than a page, because a next page is listed from the last job shown, which is then
  // dropped. After job 40 the listing starts at 40 and the page at 41. If 40 has been erased
  // meanwhile, nothing is dropped and the resize cuts off the surplus job.
  const Result result = jobs_.list_from(start, jobs_per_page + 1, found);
  // The next page starts behind the last job of this one.
  if (record.operation == UtilityOperation::next_page) {
    std::erase_if(found, [&](const Job& job) { return job.number == start; });
  }
  found.resize(std::min(found.size(), jobs_per_page));

  std::ranges::fill(record.entries, JobEntry{});
  std::ranges::transform(found, record.entries, [](const Job& job) {
    return JobEntry{.number = job.number,
                    .printer = job.printer,
                    .requester = job.requester,
                    .status = job.status,
                    .size = job.size};
  });
  record.count = static_cast<std::uint16_t>(found.size());
  // A request for the next page sends this number back as its starting point.
  record.page = found.empty() ? JobNumber("") : found.back().number;
  if (result != rc::ok || !found.empty()) return result;
  // After an action that worked, an empty page also ends in rc::no_more_jobs, which carry_out
  // passes on.
  return first_page ? rc::no_jobs : rc::no_more_jobs;
}

}  // namespace qel::spool
