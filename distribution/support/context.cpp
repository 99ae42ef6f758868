/*
 * Keeps the state that the traced calls share: the current result, the pending report with its
 * typed inserts, and the trace from which a call path is written. A failure fills the report and
 * saves the trace; clear_failure resets them together with the result, so the three stay in step.
 * A Context holds pointers into itself, which is why copying it needs a constructor of its own.
 */
#include "distribution/support/context.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace qel::distribution {
namespace {

// Indexed by trace number; the gaps name nothing.
constexpr std::array<std::string_view, 128> trace_names = [] {
  // The names stand in the order of the TraceId values, so a new one must take the same position
  // in both.
  std::array<std::string_view, 128> names{};
  constexpr std::string_view listed[] = {
      "",          "LCMAIN",    "LCSTRT",   "LCTQL",     "LCTQCR",    "LCTQG",   "LCTQV",
      "LCTQCL",    "LCSCM",     "LCUPR",    "LCCLSE",    "LCREG",     "LCADDC",  "LCADDD",
      "LCDELD",    "LCADDS",    "LCDELS",   "LCDELC",    "LCSCS",     "LCERR",   "LCUPP",
      "LCUPIN",    "LCUPTR",    "LCVER",    "LCPROC",    "TADD",      "TCLOSE",  "TDELTE",
      "TGETNEX",   "TOPEN",     "TREAD",    "TWRITE",    "TRECEIV",   "TSEND",   "TPEEK",
      "TALERT",    "TPURGE",    "SCRNOU",   "TRELEAS",   "TERRCLASS", "DSMAIN",  "DSSTRT",
      "DSCLSE",    "DSERR",     "DSST",     "DSADDTL",   "DSPPT",     "DSPSF",   "DSPCHK",
      "DFCLOS",    "DFREAD",    "DFWRIT",   "LMADDMN",   "LMADDSC",   "TCPURGE", "QELERRCLASS",
      "FTSTARTRS", "TWHOAMI",   "TSTOPRES", "TSTOPACK",  "TSTARTACK", "",        "LMDLIST",
      "TGENCODE",  "LMALRT",    "LMTLADD",  "LMTLCLR",   "LMTLFNU",   "LMTLFNA", "LMTLDEL",
      "LMTLFIL",   "LMTLTIM",   "DMUXWAT",  "DGETSEM",   "DCLRSEM",   "TCLOSES", "DMAKESM",
      "DMAKETH",   "TOPENF",    "DSEMSET",  "DERRCLASS", "DFDELETE",  "DFMOVE",  "DGETMSG",
      "",          "LU1TABM",   "LU1TABI",  "LU1TABP",   "LU1TABD",   "",        "LU2MOVM",
      "LU2MOVI",   "LU2MOVP",   "LU3VERM",  "LU3VERI",   "LU3VERP",   "",        "TSENDRES",
      "TREPLY",    "TQUERY",    "DRMAIN",   "DRSTRT",    "DRCLOSE",   "DRABORT", "DRSERR",
      "DRDATSTR",  "DRSENDF",   "DRPRUT",   "DRPRPA",    "DRPRSP",    "DRPRIN",  "DRPRUL",
      "DRPOP",     "DRPRPP",    "",         "LMUSTRT",   "LMUCLSE",   "LMUADO",  "LMUFDT",
      "LMULDO",    "LMUCLOI",   "LMUCLQU",  "LMULDEL",   "LMULADD",   "DTEMPF",  "RESOLVE_RES",
      "DSRMVTL",   "DCREATETH",
  };
  // A name left out or added by mistake would shift those after it; the count catches that, and
  // the three checks below tie sample positions to the enumeration.
  static_assert(std::size(listed) == 128);
  std::copy(std::begin(listed), std::end(listed), names.begin());
  return names;
}();

static_assert(trace_names[static_cast<std::size_t>(TraceId::LMDLIST)] == "LMDLIST");
static_assert(trace_names[static_cast<std::size_t>(TraceId::DRMAIN)] == "DRMAIN");
static_assert(trace_names[static_cast<std::size_t>(TraceId::DCREATETH)] == "DCREATETH");

constexpr std::size_t longest_path = 99;

}  // namespace

// An id from 128 to 255 lies outside the table and gives an empty name.
std::string_view trace_name(std::uint8_t id) { return id < trace_names.size() ? trace_names[id] : ""; }

// Stores the two bytes in the machine's own order. Like the other two add methods, it silently
// drops an insert once the report is full.
void PendingReport::add_number(std::uint16_t value) {
  if (insert_count >= most_report_inserts) return;
  types[insert_count] = "us";
  lengths[insert_count] = sizeof value;
  values[insert_count] = {};
  std::memcpy(values[insert_count].data(), &value, sizeof value);
  ++insert_count;
}

void PendingReport::add_text(std::string_view text, std::uint16_t length) {
  if (insert_count >= most_report_inserts) return;
  types[insert_count] = "az";
  values[insert_count] = {};
  // One byte is held back for the ending zero, both in the stated length and in the slot. A
  // 20-character text with length 18 keeps 17 characters; length 0 keeps none.
  const std::size_t kept =
      std::min<std::size_t>({text.size(), length ? length - 1u : 0u, report_insert_size - 1});
  std::memcpy(values[insert_count].data(), text.data(), kept);
  // The stated length is recorded, not the number of characters kept, so the insert has a fixed
  // width padded with zeros.
  lengths[insert_count] = std::min<std::uint16_t>(length, report_insert_size);
  ++insert_count;
}

void PendingReport::add_characters(std::string_view text) {
  if (insert_count >= most_report_inserts) return;
  types[insert_count] = "cs";
  values[insert_count] = {};
  const std::size_t kept = std::min(text.size(), report_insert_size);
  std::memcpy(values[insert_count].data(), text.data(), kept);
  // Characters have no ending zero, so here the length is exactly what was copied: 4 for a message
  // code, 0 for an empty view.
  lengths[insert_count] = static_cast<std::uint16_t>(kept);
  ++insert_count;
}

Context::Context() {
  // Until a call names others, the context's own resource block is both caller and target.
  block.caller = &own;
  block.target = &own;
  block.answer_wanted = 1;
  block.timeout = forever;
  block.priority = ordinary_priority;
}

Context::Context(const Context& other)
    : result(other.result),
      run_state(other.run_state),
      block(other.block),
      own(other.own),
      starter(other.starter),
      report(other.report),
      trace(other.trace),
      saved_trace(other.saved_trace) {
  // The copied pointers still lead into `other` and would dangle once it is gone; each is turned
  // to this object's own member.
  own.name = own.text.data();
  starter.name = starter.text.data();
  block.caller = &own;
  block.target = &own;
  // The work area stays with the original, so that two contexts do not share one.
  block.work_area = nullptr;
}

void Context::set_starter(std::string_view name) { starter.set(name); }

void Context::clear_failure() {
  result = rc::ok;
  saved_trace.depth = 0;
  report.kind = ReportKind::none;
  report.insert_count = 0;
}

// Records a failure that no wrapped call produced. The report counts one insert without storing a
// value, as the other reports do for the call path.
void Context::fail_with(Result failure) {
  result = failure;
  save_trace();
  report.kind = ReportKind::result;
  report.insert_count = 1;
}

// Writes the names from the outermost call inwards, each after a backslash: ids 52 and 25 give
// \LMADDMN\TADD. An id without a name leaves a lone backslash, and depth 0 gives an empty path.
std::string call_path(const Trace& trace) {
  std::string path;
  // The depth is capped at the last level that is read from the ids; level 0 is not part of the
  // path.
  const std::size_t depth = std::min<std::size_t>(trace.depth, deepest_trace);
  for (std::size_t level = 1; level <= depth; ++level) {
    path += '\\';
    path += trace_name(trace.ids[level]);
  }
  // Cutting at the end keeps the outer calls and loses the innermost ones.
  if (path.size() > longest_path) path.resize(longest_path);
  return path;
}

// Builds an eight-character identifier: three of prefix, four of number, one flag. LMD, 52 and E
// give LMD0052E; a shorter prefix is filled up with zeros.
Text<8> CLM_MSGID(std::string_view prefix, unsigned number, char flag) {
  std::string id(8, '0');
  std::copy_n(prefix.begin(), std::min<std::size_t>(prefix.size(), 3), id.begin());
  std::string digits = std::to_string(number);
  // Keeps the first four digits, so 12345 becomes 1234 and the number cannot run into the prefix.
  if (digits.size() > 4) digits.resize(4);
  // The digits end at index 6, just before the flag, and the zeros already there pad them on the
  // left.
  id.replace(7 - digits.size(), digits.size(), digits);
  id[7] = flag;
  return Text<8>(id);
}

}  // namespace qel::distribution
