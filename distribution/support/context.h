// The context block of a distribution program: the parameter block of all its core calls, the result of
// the last failed call, a trace of the routines that are running and the failure report that waits for the
// next report point. Every traced call does nothing while a failure stands, so the first failure is the one
// that is reported. One per program, and one per worker thread of the server: it is never shared.
#pragma once

#include <array>
#include <cstdint>

#include "qel/request.h"

namespace qel::distribution {

// The routines that a call path names, by the numbers that a trace keeps.
enum class TraceId : std::uint8_t {
  LCMAIN = 1,
  LCSTRT,
  LCTQL,
  LCTQCR,
  LCTQG,
  LCTQV,
  LCTQCL,
  LCSCM,
  LCUPR,
  LCCLSE,
  LCREG,
  LCADDC,
  LCADDD,
  LCDELD,
  LCADDS,
  LCDELS,
  LCDELC,
  LCSCS,
  LCERR,
  LCUPP,
  LCUPIN,
  LCUPTR,
  LCVER,
  LCPROC,
  TADD,
  TCLOSE,
  TDELTE,
  TGETNEX,
  TOPEN,
  TREAD,
  TWRITE,
  TRECEIV,
  TSEND,
  TPEEK,
  TALERT,
  TPURGE,
  SCRNOU,
  TRELEAS,
  TERRCLASS,
  DSMAIN,
  DSSTRT,
  DSCLSE,
  DSERR,
  DSST,
  DSADDTL,
  DSPPT,
  DSPSF,
  DSPCHK,
  DFCLOS,
  DFREAD,
  DFWRIT,
  LMADDMN,
  LMADDSC,
  TCPURGE,
  QELERRCLASS,
  FTSTARTRS,
  TWHOAMI,
  TSTOPRES,
  TSTOPACK,
  TSTARTACK,
  LMDLIST = 62,
  TGENCODE,
  LMALRT,
  LMTLADD,
  LMTLCLR,
  LMTLFNU,
  LMTLFNA,
  LMTLDEL,
  LMTLFIL,
  LMTLTIM,
  DMUXWAT,
  DGETSEM,
  DCLRSEM,
  TCLOSES,
  DMAKESM,
  DMAKETH,
  TOPENF,
  DSEMSET,
  DERRCLASS,
  DFDELETE,
  DFMOVE,
  DGETMSG,
  LU1TABM = 85,
  LU1TABI,
  LU1TABP,
  LU1TABD,
  LU2MOVM = 90,
  LU2MOVI,
  LU2MOVP,
  LU3VERM,
  LU3VERI,
  LU3VERP,
  TSENDRES = 97,
  TREPLY,
  TQUERY,
  DRMAIN,
  DRSTRT,
  DRCLOSE,
  DRABORT,
  DRSERR,
  DRDATSTR,
  DRSENDF,
  DRPRUT,
  DRPRPA,
  DRPRSP,
  DRPRIN,
  DRPRUL,
  DRPOP,
  DRPRPP,
  LMUSTRT = 115,
  LMUCLSE,
  LMUADO,
  LMUFDT,
  LMULDO,
  LMUCLOI,
  LMUCLQU,
  LMULDEL,
  LMULADD,
  DTEMPF,
  RESOLVE_RES,
  DSRMVTL,
  DCREATETH,
};

// The name of a routine in a call path; empty for a number that names none.
std::string_view trace_name(std::uint8_t id);

enum class RunState : std::int16_t {
  starting = -1,
  running = 0,
  stopping = 1,
  idle_end = 2,
  out_of_memory = 3,
};

// The report kinds that a failure is raised as.
enum class ReportKind : std::uint16_t {
  none = 0,
  call_failed = 3252,
  result = 3253,
  message_not_sent = 3254
};

inline constexpr std::size_t most_report_inserts = 8;
inline constexpr std::size_t report_insert_size = 100;
inline constexpr std::size_t deepest_trace = 31;

struct Trace {
  std::uint16_t depth = 0;
  std::array<std::uint8_t, deepest_trace + 1> ids{};
};

// A report prepared where a call failed, raised by LMALRT.
struct PendingReport {
  ReportKind kind = ReportKind::none;
  std::uint16_t insert_count = 0;
  std::array<Text<2>, most_report_inserts> types;
  std::array<std::uint16_t, most_report_inserts> lengths{};
  std::array<std::array<char, report_insert_size>, most_report_inserts> values{};

  void add_number(std::uint16_t value);
  void add_text(std::string_view text, std::uint16_t length);  // "az": zero-ended within `length`
  void add_characters(std::string_view text);                  // "cs"
};

class Context {
 public:
  Context();
  // The block points at the own resource block; a copy for a worker must point at its own.
  Context(const Context& other);
  Context& operator=(const Context&) = delete;

  Result result = rc::ok;
  RunState run_state = RunState::starting;
  ParameterBlock block{};
  ResourceBlock own{};
  ResourceBlock starter{};  // blank when no acknowledgement is due
  PendingReport report;
  Trace trace;
  Trace saved_trace;

  bool failed() const { return result != rc::ok; }
  bool has_starter() const { return starter.text.raw().front() != '\0'; }
  void set_starter(std::string_view name);
  std::string_view own_name() const { return own.text.view(); }

  // Drops the failure and its report: the caller handles it itself.
  void clear_failure();
  // Keeps the trace of this moment for the report.
  void save_trace() { saved_trace = trace; }
  // A failure whose result is its own message number, reported with only the call path.
  void fail_with(Result failure);
};

// Enters a routine for the call path while it lives.
class Traced {
 public:
  Traced(Context& context, TraceId id) : context_(context) {
    auto& trace = context_.trace;
    if (trace.depth < deepest_trace)
      trace.ids[++trace.depth] = static_cast<std::uint8_t>(id);
    else
      ++trace.depth;
  }
  ~Traced() { --context_.trace.depth; }
  Traced(const Traced&) = delete;
  Traced& operator=(const Traced&) = delete;

 private:
  Context& context_;
};

// The path of routines that the saved trace shows, such as \DRMAIN\DRPRPP\DRSERR\TSEND, cut to 99
// characters.
std::string call_path(const Trace& trace);

// "CLM", the number in four digits, and the flag: 3252 gives "CLM3252 ". A longer number keeps its first
// four digits.
Text<8> CLM_MSGID(std::string_view prefix, unsigned number, char flag = ' ');

}  // namespace qel::distribution
