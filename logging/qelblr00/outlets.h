// Where records go besides the file: the printer, the remote logger and the central logger. None of them
// ever holds the logger up, and a failure is reported once, not with each record.
#pragma once

#include "logging/qelblr00/entry.h"
#include "qel/log_utilities.h"

namespace qel::logging {

class Outlets {
 public:
  explicit Outlets(const Resource& logger) : logger_(logger) {}

  // Copies are made only once the node has started, since before that no other node can be reached.
  void node_has_started();

  void print(const LogRecord& record, const Reporter& tell);
  void copy(const LogRecord& record, bool central, const Reporter& tell);

 private:
  struct Health {
    Result failure_report, recovery_report;
    bool failing = false;

    void note(Result result, const RESNAME& target, const Reporter& tell);
  };

  Result send(const LogRecord& record, const RESNAME& target) const;

  const Resource& logger_;
  bool copying_ = false;
  Health printer_{report::printing_failed, report::printing_works};
  Health remote_{report::remote_copy_failed, report::remote_copy_works};
  Health central_{report::central_copy_failed, report::central_copy_works};
};

}  // namespace qel::logging
