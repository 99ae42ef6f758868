/*
 * Turns one input from the operator's job list into its answer. The input marks a line, moves
 * between panels or asks for an operation; an operation passes through start, which may ask for
 * confirmation first, to send, which calls the spool resource and shows the page that comes back.
 * What one input leaves for the next, such as the marks, the last job listed and the operation
 * that awaits confirmation, is in the screen's data. The answer points into the JobScreen, which
 * therefore has to outlive the call.
 */
#include "spool/qelpsua0/job_screen.h"

#include "qel/spool/insert.h"
#include "spool/common/names.h"

namespace qel::spool {
namespace {

namespace panel = screen::panel;
// A line where an operation stopped does not count as marked, so it is not sent again until the
// operator marks it.
constexpr char marked = '>', stopped_here = '?';

constexpr CommandWord<UtilityOperation> commands[] = {
    {"%DISP1ST", UtilityOperation::first_page}, {"%DISPNXT", UtilityOperation::next_page},
    {"%HOLD", UtilityOperation::hold},          {"%PRINT", UtilityOperation::print},
    {"%DIRECT", UtilityOperation::redirect},    {"%ERASE", UtilityOperation::erase},
};

// Aligns to the right and never cuts digits off: 1234 gets four spaces in front, and 123456789,
// one digit too long, becomes eight asterisks.
Text<8> size_text(std::uint32_t size) {
  const std::string digits = std::to_string(size);
  constexpr std::size_t width = Text<8>::size();
  return digits.size() > width ? std::string(width, '*') : std::string(width - digits.size(), ' ') + digits;
}

// One input, which becomes its answer.
class JobScreen : Screen<JobPanel, WaitingOperation> {
 public:
  JobScreen(ScreenData& input, std::string_view own_name) : Screen(input), own_name_(own_name) {}

  Result serve();
  ScreenOutput answer(Result message);

 private:
  // The word behind the spool resource's name, which no panel shows.
  U16& last_listed() { return panel.reserved_18; }

  Result navigate();
  Result toggle_mark();
  Result start(UtilityOperation operation);
  Result send(UtilityOperation operation);
  void show_page(const UtilityRecord& page);
  std::vector<std::size_t> marked_lines() const;

  Result say(Result message, std::initializer_list<Insert> inserts);
  Insert text_insert(std::string_view text);

  RESNAME own_name_;
  // A member, because the answer holds a pointer to its elements.
  std::vector<Insert> inserts_;
  // Room for one text only: a second text_insert would change the text that the first one points
  // to.
  std::string insert_text_;
};

Result JobScreen::serve() {
  panel.flags.clear({PanelFlag::enter_stays_in_session, PanelFlag::stack_once});
  panel.flags.set(PanelFlag::confirm_leaving, panel.flags.has(PanelFlag::changed));
  if (header.SDBFUNC != ScreenFunction::input || header.SDBVIEW != screen::view::QELPSUA0) {
    return say(rc::wrong_view, {text_insert(header.SDBVIEW.view()), Insert::message(insert::job_list)});
  }
  // Comes before the cursor is reset below, because the cursor tells which line to mark.
  if (header.SDBCMD == "%MARK") return toggle_mark();

  header.SDBCFLD = JobPanel::field::PSRSNM;
  header.SDBCROW = 0;
  // The view's own name as the command opens the list from its first page, on the default spool
  // resource, whatever name the panel held.
  if (header.SDBCMD == screen::view::QELPSUA0) {
    panel.PSRSNM = spooler_name;
    return start(UtilityOperation::first_page);
  }
  const std::optional<UtilityOperation> operation = command_of(header.SDBCMD, commands);
  return operation ? start(*operation) : navigate();
}

Result JobScreen::navigate() {
  const bool forward = header.SDBKEY == screen_key::enter;
  if (!forward && header.SDBKEY != screen_key::escape) {
    return say(rc::function_not_valid,
               {text_insert(header.SDBCMD.view()), Insert::message(insert::job_list)});
  }
  if (header.SDBPTBL == panel::QELPSUA0) {
    if (!forward) return rc::no_previous_page;
    header.SDBPTBL = panel::QELPSUA1;
  } else if (header.SDBPTBL == panel::QELPSUA1) {
    // Enter and escape both lead back to the job list from here; they differ only in the
    // stack_once flag.
    header.SDBPTBL = panel::QELPSUA0;
    panel.flags.set(PanelFlag::stack_once, forward);
  } else if (header.SDBPTBL == panel::QELPSUA2) {
    // Only enter with a yes carries out the waiting operation. A no or escape returns to the list
    // with nothing sent, and enter with any other entry shows the question again.
    if (forward && panel.CONFIRM == Confirmation::yes && acts_on_jobs(carried)) return start(carried);
    if (!forward || panel.CONFIRM == Confirmation::no) header.SDBPTBL = panel::QELPSUA0;
  }
  return rc::ok;
}

Result JobScreen::toggle_mark() {
  const std::size_t line = header.SDBCROW;
  // The line is checked against the page size before it is used as an index. A job number of 0
  // means an empty line.
  if (header.SDBCFLD != JobPanel::field::PRNTRSNM || line >= jobs_per_page || panel.JOBNUM[line] == 0) {
    return rc::cursor_not_on_a_line;
  }
  panel.JOBMARK[line][0] = panel.JOBMARK[line][0] == marked ? ' ' : marked;
  return rc::ok;
}

Result JobScreen::start(UtilityOperation operation) {
  if (!acts_on_jobs(operation)) {
    // Listing may fall back on the default spool resource; an operation on jobs needs a name on
    // the panel.
    if (panel.PSRSNM.blank()) panel.PSRSNM = spooler_name;
    return send(operation);
  }
  if (panel.PSRSNM.blank()) {
    // An empty record blanks every line, so no jobs stay on view without the name of their
    // resource.
    show_page({});
    return rc::bad_queue_name;
  }
  // The operator has already answered the question here, so it is not asked a second time.
  if (header.SDBPTBL == panel::QELPSUA2) return send(operation);

  const std::vector<std::size_t> lines = marked_lines();
  if (lines.empty()) return msg::no_job_marked;
  // One open job among the marked ones is enough to ask, since its requester may still be sending
  // pieces.
  if (std::ranges::none_of(lines, [&](std::size_t line) { return panel.JOBSTAT[line] == JobStatus::open; })) {
    return send(operation);
  }
  carried = operation;
  // Preset to no, so that pressing enter alone changes no job.
  panel.CONFIRM = Confirmation::no;
  header.SDBPTBL = panel::QELPSUA2;
  return rc::ok;
}

Result JobScreen::send(UtilityOperation operation) {
  UtilityRecord record{.operation = operation};
  if (operation == UtilityOperation::next_page) record.page = job_number(last_listed());
  if (acts_on_jobs(operation)) {
    // The answer is listed from this number, so the operator stays on the same page after the
    // operation.
    record.page = job_number(panel.JOBNUM[0]);
    // Hold and erase send a blank printer, even if the operator has typed over the name on the
    // line.
    const bool names_printer =
        operation == UtilityOperation::print || operation == UtilityOperation::redirect;
    for (const std::size_t line : marked_lines()) {
      record.entries[record.count] = {.number = job_number(panel.JOBNUM[line]),
                                      .printer = names_printer ? panel.PRNTRSNM[line].view() : ""};
      ++record.count;
    }
  }
  Call call(own_name_.view(), panel.PSRSNM.view());
  const Result result = QEL_SPOOL_UTIL(&call, &record);

  // Leads back from the confirmation panel as well, whether the request worked or not.
  header.SDBPTBL = panel::QELPSUA0;
  // Paging past the end leaves the last page; after anything else an empty listing means that the jobs are
  // gone.
  const bool past_end = operation == UtilityOperation::next_page && result == rc::no_more_jobs;
  // Without an answer the record holds only what was sent, so the panel keeps its old page.
  if (record.answered() && !past_end) show_page(record);
  if (result == rc::listed_job_missing) return say(result, {text_insert(record.stopped_at.view())});
  if (result != rc::ok) return result;
  return say(acts_on_jobs(operation) ? rc::item_changed : rc::item_read,
             {Insert::message(operation == UtilityOperation::first_page ? insert::start_of_job_list
                                                                        : insert::job_list)});
}

void JobScreen::show_page(const UtilityRecord& page) {
  panel.flags.clear(PanelFlag::confirm_leaving);
  last_listed() = value_of(page.page);
  // Clears the marks together with the old page, so the next operation does not hit the same jobs
  // again.
  std::ranges::fill(panel.JOBMARK, Text<1>(""));
  // Covers the whole panel and not just the listed jobs, because the lines behind them may still
  // show an earlier page.
  for (std::size_t line = 0; line < jobs_per_page; ++line) {
    const bool listed = line < page.count;
    const JobEntry job = listed ? page.entries[line] : JobEntry();
    panel.JOBNUM[line] = value_of(job.number);
    panel.PRNTRSNM[line] = job.printer;
    panel.REQRSNM[line] = job.requester;
    panel.JOBSTAT[line] = job.status;
    panel.JOBSIZE[line] = listed ? size_text(job.size) : "";
    // Puts the cursor on the job that stopped the operation, in place of the position that serve
    // has set.
    if (listed && job.number == page.stopped_at) {
      panel.JOBMARK[line][0] = stopped_here;
      header.SDBCFLD = JobPanel::field::PRNTRSNM;
      header.SDBCROW = static_cast<std::uint16_t>(line);
    }
  }
}

std::vector<std::size_t> JobScreen::marked_lines() const {
  std::vector<std::size_t> lines;
  for (std::size_t line = 0; line < jobs_per_page; ++line) {
    if (panel.JOBMARK[line][0] == marked) lines.push_back(line);
  }
  return lines;
}

Result JobScreen::say(Result message, std::initializer_list<Insert> inserts) {
  inserts_ = inserts;
  return QEL_XMSG(message);
}

Insert JobScreen::text_insert(std::string_view text) {
  // Copied, because the text can come from the record in send, which is gone by the time the
  // answer is used.
  insert_text_ = text;
  return Insert::text(insert_text_.c_str());
}

ScreenOutput JobScreen::answer(Result message) {
  ScreenOutput areas = output(message);
  header.SDBINSCNT = static_cast<std::uint16_t>(inserts_.size());
  areas.inserts = inserts_.data();
  return areas;
}

}  // namespace

Result QELPSUA0_PANEL(ScreenData* input, const char* own_name, ScreenOutput* output) {
  // Must stay alive after the return, since the output refers to the inserts inside it.
  JobScreen& screen = keep_until_answered<JobScreen>(*input, name_at(own_name));
  const Result message = screen.serve();
  *output = screen.answer(message);
  return message;
}

}  // namespace qel::spool
