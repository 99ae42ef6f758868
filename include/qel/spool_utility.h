// The spool utility request (type 114), with which an operator's utility lists and changes jobs.
#pragma once

#include "qel/printing.h"

namespace qel::spool {

enum class JobStatus : std::uint16_t { none = 0, open = 1, held = 2, ready = 3, printing = 4, in_error = 5 };

enum class UtilityOperation : std::uint16_t {
  none = 0,
  first_page = 1,
  next_page = 2,
  hold = 3,
  print = 4,
  redirect = 5,
  erase = 6,
};

constexpr bool acts_on_jobs(UtilityOperation operation) {
  return operation >= UtilityOperation::hold && operation <= UtilityOperation::erase;
}

inline constexpr std::size_t jobs_per_page = 7;
inline constexpr std::uint16_t last_job_number = 999;

// Blank for a number of more than three digits.
inline JobNumber job_number(unsigned number) {
  return number > last_job_number ? JobNumber("") : JobNumber(std::to_string(number + 1000).substr(1));
}

// 0 for anything but three digits.
constexpr std::uint16_t value_of(const JobNumber& number) {
  std::uint16_t value = 0;
  for (const char digit : number.raw()) {
    if (digit < '0' || digit > '9') return 0;
    value = static_cast<std::uint16_t>(value * 10 + digit - '0');
  }
  return value;
}

struct JobEntry {
  JobNumber number = "";
  Bytes<3> reserved_3;
  RESNAME printer = "";  // in a request: the one to print on or to move the job to
  RESNAME requester = "";
  Field<JobStatus> status;
  U32 size;
  Bytes<2> reserved_46;
};
QEL_ASSERT_SIZE(JobEntry, 48);

// The same in request and answer. Every operation ends with a listing.
struct UtilityRecord {
  Field<UtilityOperation> operation;
  JobNumber page = "";        // where the listing starts; in the answer, the last job listed
  JobNumber stopped_at = "";  // the job that an operation failed on
  Text<44> blank_until_answered = "";
  U16 count;
  JobEntry entries[jobs_per_page];

  bool answered() const { return blank_until_answered[0] == '\0'; }
};
QEL_ASSERT_SIZE(UtilityRecord, 390);
QEL_ASSERT_OFFSET(UtilityRecord, count, 52);

extern "C" {
// The block's target is the spool resource. Its answer replaces the record, whatever the result.
Result QEL_SPOOL_UTIL(ParameterBlock* block, UtilityRecord* record) noexcept;
}

}  // namespace qel::spool
