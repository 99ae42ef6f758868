// The spool utility's view: a page of jobs, on which the operator marks some to hold, print, redirect or
// erase. All that it remembers between inputs is on the screen.
#pragma once

#include "logging/screen_utility/screen_utility.h"
#include "qel/spool_utility.h"

namespace qel {

namespace rc {
inline constexpr Result no_spool_resource_named = 206;
inline constexpr Result no_job_marked = 512;
}  // namespace rc

namespace spool {

inline constexpr std::string_view spool_view = "QELPSUA0";
inline constexpr std::string_view printers_panel = "QELPSUA0";
inline constexpr std::string_view details_panel = "QELPSUA1";
inline constexpr std::string_view confirmation_panel = "QELPSUA2";

enum class Confirmation : std::uint16_t { yes = 1, no = 2 };

// The session keeps its place in each column in the four bytes behind it.
struct JobPanel {
  RESNAME PSRSNM = "";
  Bytes<1> reserved_17;
  U16 last_listed;
  Text<jobs_per_page> marks = "";
  Bytes<5> marks_place;
  U16 numbers[jobs_per_page];  // 0: the line is empty
  Bytes<4> numbers_place;
  RESNAME PRNTRSNM[jobs_per_page];
  Bytes<5> printers_place;
  RESNAME requesters[jobs_per_page];
  Bytes<5> requesters_place;
  Field<JobStatus> statuses[jobs_per_page];
  Bytes<4> statuses_place;
  Text<8> sizes[jobs_per_page];
  Bytes<4> sizes_place;
  Field<Confirmation> confirmation;
  Flags<PanelFlag> flags;
  Bytes<2> reserved_380;
};
QEL_ASSERT_SIZE(JobPanel, 382);
QEL_ASSERT_OFFSET(JobPanel, PRNTRSNM, 50);
QEL_ASSERT_OFFSET(JobPanel, statuses, 298);
QEL_ASSERT_OFFSET(JobPanel, flags, 378);

// The carried area: what the confirmation panel asks about.
using WaitingOperation = Field<UtilityOperation>;

Result QELPSUA0_PANEL(ScreenData* input, const char* own_name, ScreenOutput* output);

}  // namespace spool
}  // namespace qel
