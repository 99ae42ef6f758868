/*
 * Spools jobs and asks the spooler about them on behalf of tests. A job's status is read from the
 * utility's listing, and waiting for a status repeats that query.
 */
#include "spool/testing/spooling.h"

namespace qel::test {

using namespace spool;

JobNumber SpoolingTest::spool_job(std::initializer_list<std::string_view> pieces, SpoolFunction last,
                                  const Resource* sender) {
  // One client makes all the calls, because its block keeps the job number from one to the next.
  // Ending with add leaves the job open.
  SpoolClient client(sender ? *sender : self);
  EXPECT_EQ(client.send(SpoolFunction::open, {}, first_printer), rc::ok);
  for (const std::string_view piece : pieces) EXPECT_EQ(client.send(SpoolFunction::add, piece), rc::ok);
  EXPECT_EQ(client.send(last), rc::ok);
  return client.block.job;
}

Result SpoolingTest::utility(UtilityRecord& record) {
  Call call = self.call(spool::spooler_name, patience);
  return QEL_SPOOL_UTIL(&call, &record);
}

Result SpoolingTest::operate(UtilityOperation operation, const JobNumber& job, const RESNAME& printer) {
  UtilityRecord record{.operation = operation, .count = 1, .entries = {{.number = job, .printer = printer}}};
  const Result result = utility(record);
  // That is the listing's result: the job may be gone by then.
  return result == rc::no_more_jobs ? rc::ok : result;
}

JobStatus SpoolingTest::status_of(const JobNumber& job) {
  // The page starts behind the given number: for job 9 it is asked from 8. When 9 is gone, the
  // first entry is a later job or none, hence the comparison below.
  UtilityRecord record{.operation = UtilityOperation::next_page, .page = job_number(value_of(job) - 1)};
  const Result result = utility(record);
  EXPECT_TRUE(result == rc::ok || result == rc::no_more_jobs) << result;
  return record.entries[0].number == job ? record.entries[0].status.get() : JobStatus::none;
}

bool SpoolingTest::comes_to(const JobNumber& job, JobStatus status) {
  return eventually([&] { return status_of(job) == status; });
}

}  // namespace qel::test
