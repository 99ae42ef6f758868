// What the spool resource does with jobs on its main thread: it serves spool requests and spool utility
// requests, and puts the job queue in order at start, at stop and when a requester has ended.
#pragma once

#include <functional>

#include "spool/qelpsr00/print_threads.h"

namespace qel::spool {

class Spooler {
 public:
  Spooler(const Resource& self, const RetrySettings& retry)
      : self_(self), jobs_(self), threads_(self, retry) {}

  // Deletes the jobs that an earlier run left open, and prints those that it left unprinted.
  Result recover();
  // Stops printing, and keeps the open jobs as jobs in error.
  void shut_down();
  // Ends the open jobs of every requester that `has_ended` accepts.
  Result end_open_jobs(const std::function<bool(const RESNAME&)>& has_ended);

  // Both answer the request.
  void serve_spool_request(Message request);
  void serve_utility_request(Message request);

 private:
  struct Request {
    SpoolRequest head;
    PrintData data;
    RESNAME sender;
    NodeName node;
  };

  Result carry_out(Request& request);
  Result open_job(Request& request);
  Result advance(Job& job, const Request& request);
  Result cancel(const Job& job);

  Result carry_out(UtilityRecord& record, const NodeName& node);
  Result act_on_entries(UtilityRecord& record, const NodeName& node);
  Result act(UtilityOperation operation, Job& job, const RESNAME& printer, const NodeName& node);
  Result list_page(UtilityRecord& record);

  // These log their failures.
  Result write_piece(Job& job, const PrintData& data) const;
  Result close_file(Job& job) const;
  Result file_result(const Job& job, Result result) const;

  void log_job(Operation operation, std::uint16_t message, const Job& job) const;
  void log_request(const MessageHeader& request, Result result) const;

  const Resource& self_;
  Jobs jobs_;
  PrintThreads threads_;
};

// Gives the job the printer that a sender on `node` calls `name`. A blank name keeps the one that it has;
// rc::no_printer_name when it has none.
Result choose_printer(Job& job, const RESNAME& name, const NodeName& node);

}  // namespace qel::spool
