// The same node, with the calls of a program that spools.
#pragma once

#include "qel/spool_utility.h"
#include "spool/common/names.h"
#include "spool/testing/printers.h"

namespace qel::test {

// One job's calls of QEL_SPOOL.
class SpoolClient {
 public:
  explicit SpoolClient(const Resource& sender, std::string_view spooler = spool::spooler_name)
      : call(sender.call(spooler, patience)) {}

  Result send(SpoolFunction function, std::string_view text = {}, const RESNAME& printer = "") {
    block.function = function;
    block.printer = printer.data();
    block.length = static_cast<std::uint32_t>(text.size());
    block.data = text.data();
    return QEL_SPOOL(&call, &block);
  }

  Call call;
  SpoolBlock block;
};

class SpoolingTest : public PrintersTest {
 protected:
  // Spools the pieces as a job for the first printer, and ends with that function. Gives the job's number.
  JobNumber spool_job(std::initializer_list<std::string_view> pieces, SpoolFunction last,
                      const Resource* sender = nullptr);

  Result utility(spool::UtilityRecord& record);
  Result operate(spool::UtilityOperation operation, const JobNumber& job, const RESNAME& printer = "");
  // JobStatus::none when there is no such job.
  spool::JobStatus status_of(const JobNumber& job);
  [[nodiscard]] bool comes_to(const JobNumber& job, spool::JobStatus status);
  std::filesystem::path spool_file(const JobNumber& job) const {
    return node.data() / ("qelps" + job.str() + ".vqf");
  }
};

}  // namespace qel::test
