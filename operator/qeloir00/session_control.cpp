/*
 * Takes a session's directory entry from definition to running program and back. create() makes
 * the block from the definition; then either a window is opened through the session starter, or
 * the caller's own process is noted as the one to run the program. Resource and program meet in
 * the block: program_busy is set here and awaited until it is cleared, and held_back keeps the
 * program waiting until it is released. An entry whose start fails loses its block again, so that
 * it can be started later.
 */
#include "operator/qeloir00/session_control.h"

#include <mutex>

#include "operator/definitions/records.h"
#include "operator/launch/launch.h"
#include "operator/qeloilib/numbers.h"
#include "platform/core/node.h"
#include "platform/dialog/dialog_manager.h"
#include "platform/files/file.h"
#include "qel/nls.h"

namespace qel::oi {
namespace {

// The limit for a program both to report after its start and to end after a stop.
constexpr Timeout program_wait = 30'000;
// How often a wait for a program looks whether that has died.
constexpr Timeout look_time = 100;

// Dereferences without a test, so the entry must have its record.
SessionRecord& block_of(const DirectoryEntry& entry) { return *entry.live<SessionRecord>(); }

// False when the program neither cleared its semaphore in time nor lived to do so.
bool await_program(SessionRecord& block) {
  const Deadline deadline(program_wait);
  while (!block.program_busy.wait(look_time)) {
    // Looked at after each 100 ms without success, so a dead process or a vanished node ends the
    // wait long before the 30 seconds are over.
    if (deadline.passed() || platform::node_gone() || !platform::process_alive(block.process)) return false;
  }
  return true;
}

bool has_its_files(const SessionRecord& block) {
  const OperatorSegment& settings = *locate_segment<OperatorSegment>();
  const std::string directory = settings.dialog_directory.str();
  return platform::file_exists(directory + block.configuration.str() + ".CNF") &&
         platform::file_exists(directory + block.profile.str() + ".PRO") &&
         platform::file_exists(settings.panel_directory.str().append(definitions::system_panel_library));
}

// In a double-byte country the screen is first put into its mode.
std::string screen_mode_prefix() {
  CountryRecord country;
  Text<128> command;
  const bool needed =
      QEL_CTRY(&country) == rc::ok && country.double_byte != 0 && QEL_GTSCR(command.data()) == rc::ok;
  // The joint lets the session command follow on the same command line.
  return needed ? command.str() + ' ' + std::string(command_joint) : "";
}

// Nothing when the command line does not fit.
std::optional<OpenWindowRequest> window_request(SessionRecord& block) {
  // Only the primary session's window comes up in the foreground.
  OpenWindowRequest request{.options = {.in_background = !block.flags.has(SessionFlag::primary)},
                            .title = Text<18>::terminated(window_title(block.name)),
                            .program = Text<13>::terminated(command_interpreter)};
  std::string line = std::string(run_and_exit) + ' ' + screen_mode_prefix();
  for (const std::string& word : session_command(block, in_own_window)) line += ' ' + word;
  if (is_embedded_session(block.name)) {
    // The whole line built so far becomes the argument of the command file. The options are
    // replaced altogether, so the background choice made above no longer applies.
    line.insert(0, std::string(run_and_exit) + " BRANTLE.CMD ");
    request.options = {.length = sizeof(WindowOptions), .has_icon = 1, .control = 2};
    request.icon_file = Text<45>::terminated(locate_segment<NodeSegment>()->directory.str() + "BRANTLE.ICO");
  }
  request.arguments = Text<128>::terminated(line);
  // A line too long for the field is cut when it is copied and then differs from the original,
  // which shows that it did not fit.
  return request.arguments == line ? std::optional(request) : std::nullopt;
}

}  // namespace

void SessionControl::log_failed_start(const DirectoryEntry& entry, Result code) {
  self_.log(
      MessageType::start, msg::start_failed,
      {.destination = entry.name.view(), .inserts = {term::session, entry.name.str(), std::to_string(code)}});
}

Result SessionControl::create(DirectoryEntry& entry, std::uint32_t process) {
  // An active session keeps its block; a second start must not overwrite it.
  if (entry.record) return rc::start_refused;
  if (const Result failure = QEL_START_CB(&entry, nullptr)) {
    log_failed_start(entry, failure);
    return failure;
  }
  SessionRecord& block = block_of(entry);
  // The block is a copy of the definition, which says nothing about these.
  block.state = SessionState::ended;
  block.window = 0;
  // Zero stands for no wake-up semaphore, and ask_to_stop() then leaves it alone.
  block.wake_up_handle = 0;
  // Must name a living process from the start, since remove_orphans() and await_program() take a
  // dead one as the end of the session.
  block.process = process;
  // Checked only now because the file names are read from the block. A missing file takes the
  // block away again.
  if (has_its_files(block)) return rc::ok;
  log_failed_start(entry, rc::file_missing);
  QEL_PURGE_CB(&entry);
  return msg::start_not_done;
}

// No window is opened and no program awaited: the starter's process runs the program itself.
Result SessionControl::prepare(DirectoryEntry& entry, std::uint32_t starter) {
  const Result result = create(entry, starter);
  if (result == rc::ok) entry.status.set(Status::started);
  return result;
}

Result SessionControl::start_in_window(DirectoryEntry& entry) {
  if (const Result failure = create(entry, platform::this_process())) return failure;
  if (open_window(entry) != rc::ok) {
    // Otherwise the record would stay, and create() would refuse each later start.
    QEL_PURGE_CB(&entry);
    return msg::start_not_done;
  }
  entry.status.set(Status::started);
  return rc::ok;
}

Result SessionControl::open_window(DirectoryEntry& entry) {
  SessionRecord& block = block_of(entry);
  const std::optional<OpenWindowRequest> request = window_request(block);
  if (!request) {
    log_failed_start(entry, rc::buffer_too_small);
    return rc::buffer_too_small;
  }
  // Set before the starter is asked. If it were set afterwards, a fast program could have cleared
  // it already and the wait would run out.
  block.program_busy.set();
  CloseWindowRequest window;
  if (const Result failure =
          ask_starter(term::opening_window, bytes_of(*request), writable_bytes_of(window))) {
    return failure;
  }
  block.window = window.window;
  if (await_program(block)) return rc::ok;
  log_failed_start(entry, rc::timed_out);
  // The window is open but its program did not report, so it is closed again. The outcome of that
  // is only logged; the caller gets the time-out, also when the program died early.
  ask_starter(term::closing_window, bytes_of(CloseWindowRequest{.window = window.window}),
              writable_bytes_of(window));
  return rc::timed_out;
}

Result SessionControl::ask_starter(std::uint16_t doing, ByteView request, ByteSpan answer) {
  Call block = self_.call(session_starter);
  SendReceiveBlock exchange{static_cast<std::uint32_t>(request.size()), request.data(),
                            static_cast<std::uint32_t>(answer.size()), answer.data()};
  QEL_SNDREC(&block, &exchange);
  // A reason other than ok takes precedence; the result counts only when the call itself gave
  // none.
  const Result code = block.reason != rc::ok ? block.reason : block.result;
  if (code != rc::ok) {
    self_.log(MessageType::request, msg::starter_failed,
              {.destination = session_starter, .inserts = {doing, std::to_string(code)}});
  }
  return code;
}

void SessionControl::release(DirectoryEntry& entry) { block_of(entry).held_back.clear(); }

void SessionControl::ask_to_stop(DirectoryEntry& entry) {
  SessionRecord& block = block_of(entry);
  const Locked lock(entry.lock);
  // Set before anything is cleared below, so a program that wakes up finds the request to stop.
  block.state = SessionState::stop_asked;
  block.held_back.clear();
  // A running program has to clear the semaphore as it ends, so it is set for
  // await_end_and_remove() to wait on. With no program running nobody would clear it, and the wait
  // must pass at once.
  block.flags.has(SessionFlag::program_running) ? block.program_busy.set() : block.program_busy.clear();
  // It fails only when the program has gone, which the wait then sees.
  if (block.wake_up_handle != 0) dialog::clear_wake_up(block.wake_up_name);
}

void SessionControl::await_end_and_remove(DirectoryEntry& entry) {
  SessionRecord& block = block_of(entry);
  // A process that has gone counts as ended even if it never cleared the semaphore. Only one still
  // alive after the wait is logged, and its block is removed all the same.
  if (!await_program(block) && platform::process_alive(block.process)) {
    self_.log(MessageType::stop, msg::session_did_not_end, {.inserts = {entry.name.str()}});
  }
  QEL_PURGE_CB(&entry);
}

void SessionControl::remove_orphans() {
  for (DirectoryEntry* entry : all_sessions()) {
    // Locked by hand and not by scope, because purge_handing_over() gets the entry still locked.
    // Only the other branch unlocks it here.
    entry->lock.lock();
    if (entry->record && !platform::process_alive(block_of(*entry).process)) {
      purge_handing_over(*entry);
    } else {
      entry->lock.unlock();
    }
  }
}

}  // namespace qel::oi
