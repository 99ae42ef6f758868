// Spool requests (type 105): a requester opens a job, adds to it, and closes, releases or cancels it.
#include "spool/qelpsr00/spooler.h"

namespace qel::spool {
namespace {

// The default also serves an open, whose record open_job() has just added with the status open.
bool is_allowed(SpoolFunction function, JobStatus status) {
  switch (function) {
    case SpoolFunction::release:
      return status == JobStatus::held || status == JobStatus::in_error;
    case SpoolFunction::cancel:
      return status != JobStatus::none;
    default:
      return status == JobStatus::open;
  }
}

JobStatus status_after(SpoolFunction function) {
  switch (function) {
    case SpoolFunction::close_and_print:
    case SpoolFunction::release:
      return JobStatus::ready;
    case SpoolFunction::close_and_hold:
      return JobStatus::held;
    default:
      return JobStatus::open;
  }
}

// The first piece of a known form settles the job's form, and later ones must match it. A message
// of unknown form goes with either. The form is set only in the caller's copy of the job, which
// advance() then writes back.
Result check(SpoolFunction function, DataForm form, Job& job) {
  if (!is_allowed(function, job.status)) return rc::wrong_job_status;
  if (job.form == DataForm::unknown) job.form = form;
  return form == DataForm::unknown || form == job.form ? rc::ok : rc::data_form_differs;
}

}  // namespace

void Spooler::serve_spool_request(Message message) {
  Request request{.sender = message->MSGSRC, .node = message->origin_node};
  Result result = find_print_data(*message, sizeof request.head, request.data);
  if (result == rc::ok) {
    request.head = *message->body<SpoolRequest>();
    result = carry_out(request);
  } else {
    log_request(*message, result);
  }

  // Only a successful open is answered with data: the request's head, in which open_job() has put
  // the new job's number.
  message->form = {};
  if (result == rc::ok && request.head.function == SpoolFunction::open) {
    *message->body<SpoolRequest>() = request.head;
    message->set_data_length(sizeof request.head);
  } else {
    message->drop_data();
  }
  answer(std::move(message), result);
}

// An open first makes the job and then goes the same way as an add, so that advance() writes its
// opening piece too.
Result Spooler::carry_out(Request& request) {
  const SpoolFunction function = request.head.function;
  if (function < SpoolFunction::open || function > SpoolFunction::cancel) return rc::unknown_command;
  if (const Result failure = function == SpoolFunction::open ? open_job(request) : rc::ok) return failure;

  Job job;
  const Result read = jobs_.hold(request.head.job, job);
  // A file can be there without a record. The first cancel of such a number removes it and
  // succeeds; a second finds neither and gets no_such_job.
  if (read == rc::no_such_job && function == SpoolFunction::cancel && SpoolFile(request.head.job).remove())
    return rc::ok;
  if (read != rc::ok) return read;
  if (const Result refusal = check(function, request.data.form, job)) {
    jobs_.release();
    return refusal;
  }
  return function == SpoolFunction::cancel ? cancel(job) : advance(job, request);
}

Result Spooler::open_job(Request& request) {
  Job job{.status = JobStatus::open, .requester = request.sender};
  Result result = choose_printer(job, request.head.printer, request.node);
  // A job may be opened without a printer's name; advance() insists on one only when the job is to
  // become ready.
  if (result == rc::ok || result == rc::no_printer_name) result = jobs_.add(job);
  if (result == rc::no_free_job_number) {
    self_.log(MessageType::spool, result,
              {.origin = request.sender.view(), .destination = job.printer.view()});
  }
  if (result != rc::ok) return result;

  request.head.job = job.number;
  // The file is named after the number that the record got, so the record comes first and is taken
  // back when the file cannot be made.
  result = file_result(job, SpoolFile(job.number).create());
  if (result != rc::ok) jobs_.remove(job.number);
  return result;
}

// Whatever fails, the data are kept as far as they can be, and the job is left in error.
Result Spooler::advance(Job& job, const Request& request) {
  const JobStatus wanted = status_after(request.head.function);
  Result result = choose_printer(job, request.head.printer, request.node);
  if (result == rc::no_printer_name && wanted != JobStatus::ready) result = rc::ok;
  // Keeps the first failure. The step is an argument and has been carried out by then, so the
  // piece is written and the file closed even after an earlier failure.
  const auto note = [&result](Result step) { result = result != rc::ok ? result : step; };

  if (job.status == JobStatus::open) note(write_piece(job, request.data));
  // An add that failed closes the file as well, since the job does not stay open but goes to
  // in_error.
  if (result != rc::ok || wanted != JobStatus::open) note(close_file(job));
  if (const Result failure = jobs_.rewrite(job, result == rc::ok ? wanted : JobStatus::in_error))
    return failure;
  // The thread looks for ready jobs, so it is woken only after the record has been rewritten.
  if (job.status == JobStatus::ready) threads_.wake(job.printer, request.sender.view());
  return result;
}

}  // namespace qel::spool
