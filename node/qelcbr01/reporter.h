// Carries out one command, as one print job.
#pragma once

#include <map>

#include "node/qelcbr01/command.h"
#include "qel/report.h"

namespace qel::reports {

class Reporter {
 public:
  Reporter(const Resource& self, const ReportTexts& texts, Command& command);

  Result run();

 private:
  struct Tally {
    std::uint32_t found = 0, reported = 0;
  };

  Result report_one(KindClass expected);
  Result report_all(KindClass expected, Result when_none);
  Result report_kind(const KindEntry& kind);
  Result report_resources();
  // Counts a block of a list, and shows it if it is wanted.
  Result count(const KindEntry& counted_as, bool wanted, const KindEntry& kind, ByteView block);
  Result show(const KindEntry& kind, ByteView block);
  Result finish_list(KindClass kind_class, std::uint16_t heading_code, Result when_none);
  void begin_page(std::uint16_t title, std::uint16_t heading_code);

  // listing.cpp
  Result list_sorted();

  const ReportTexts& texts_;
  Command& command_;
  Report report_;
  const KindEntry* kind_on_page_ = nullptr;
  std::map<std::uint16_t, Tally> tallies_;
};

}  // namespace qel::reports
