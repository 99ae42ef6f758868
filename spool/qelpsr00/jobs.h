// One thread's way to the job queue. A job is changed between hold() and rewrite(), remove() or release(),
// so the queue server's record lock orders the threads. Failures are logged here.
#pragma once

#include "qel/queues.h"
#include "qel/resource.h"
#include "spool/qelpsr00/job.h"

namespace qel::spool {

// The queue server died under a request or has not yet been started again, or it could not read the
// queue's definition, which it does through the record-file server, when that server was being started
// again. The node starts both again.
bool server_went_away(Result result);

class Jobs {
 public:
  explicit Jobs(const Resource& self) : self_(self) {}
  ~Jobs();
  Jobs(const Jobs&) = delete;
  Jobs& operator=(const Jobs&) = delete;

  // Comes before all other calls.
  Result open();
  // Adds it to an empty queue; rc::no_spool_control_record when there are jobs without it.
  Result ensure_control_record();

  // Gives the job the next free number.
  Result add(Job& job);
  // rc::no_such_job when there is none.
  Result hold(JobNumber number, Job& job);
  // These three end the hold, also when they fail.
  Result rewrite(Job& job, JobStatus status);
  Result remove(const JobNumber& number);  // with its spool file
  void release();

  // In the order of their numbers.
  Result list_from(const JobNumber& first, std::size_t most, std::vector<Job>& jobs);
  Result list_of_printer(const RESNAME& printer, std::vector<Job>& jobs);
  Result list_with_status(JobStatus status, std::vector<Job>& jobs);

 private:
  template <class Request>
  Result with_queue(Request request);
  Result read_for_update(const JobNumber& number, ByteSpan record);
  Result write(ByteView record);
  Result list(std::string_view index, std::string_view key, std::size_t most, std::vector<Job>& jobs);
  Result logged(MessageType operation, Result result) const;

  const Resource& self_;
  std::optional<OpenQueue> queue_;
};

}  // namespace qel::spool
