// A print job is a record of the job queue and a spool file.
#pragma once

#include "qel/spool/msg.h"
#include "qel/spool_utility.h"
#include "spool/common/print_data.h"

namespace qel::spool {

inline constexpr std::string_view job_queue_name = "QELPSF00.QELNODE";

struct Job {
  JobNumber number;
  RESNAME printer = "";  // blank while none is known
  Field<JobStatus> status;
  RESNAME requester;
  Bytes<1> requester_end;
  U32 size;       // of its text, once decoded
  U32 open_file;  // the job's number while its spool file takes pieces, else 0
  U32 largest_piece;
  Field<DataForm> form = DataForm::unknown;
  Bytes<10> reserved_54;
};
QEL_ASSERT_SIZE(Job, 64);
QEL_ASSERT_OFFSET(Job, status, 20);
QEL_ASSERT_OFFSET(Job, open_file, 44);

// Lies in the job queue before all jobs.
struct ControlRecord {
  JobNumber key = "000";
  RESNAME printer = "";
  Field<JobStatus> status;
  U16 last_number;  // given to a job
  Text<40> reserved_24 = "";
};
QEL_ASSERT_SIZE(ControlRecord, sizeof(Job));
QEL_ASSERT_OFFSET(ControlRecord, last_number, 22);

}  // namespace qel::spool
