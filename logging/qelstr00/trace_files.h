// The node's two trace files, which are filled in turn.
#pragma once

#include <functional>

#include "logging/trace_file/trace_file.h"

namespace qel::logging {

// Logs a failure about the request in hand.
using Complaint = std::function<void(Operation, Result, std::vector<LogInsert>)>;

class TraceFiles {
 public:
  TraceFiles(const Resource& tracer, TraceSegment& options, Complaint complain);

  // Leaves the current file open. Fails only when neither can be used.
  Result open();
  void close();

  // Cuts the record to the length allowed, and switches files when the current one is full.
  void add(std::string record);

 private:
  TraceFile& current() { return files_[options_.current_file != 0]; }
  Result open(std::size_t index);
  bool check(const FileOutcome& outcome) const;
  void complain_of_open(Result result, std::string_view file) const;
  void warn_when_filling();
  bool make_room();
  void store_current_index() const;

  const Resource& tracer_;
  TraceSegment& options_;
  Complaint complain_;
  TraceFile files_[2];
};

}  // namespace qel::logging
