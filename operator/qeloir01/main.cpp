// qeloir01, the program of one operator session: `qeloir01 BLOCK POLY|NORMAL`. TRVRUN runs it, with the
// address of the session block that QELOIR00 has prepared.
#include <charconv>
#include <csignal>
#include <iostream>
#include <mutex>

#include "operator/launch/launch.h"
#include "operator/qeloilib/numbers.h"
#include "operator/qeloir01/session.h"
#include "platform/core/node.h"
#include "platform/messages/messages.h"

namespace qel::oi {
namespace {

// The session whose block lies at that address, if it still waits for its program.
DirectoryEntry* claim_session(std::string_view address) {
  std::uint32_t value = 0;
  std::from_chars(address.data(), address.data() + address.size(), value);
  for (DirectoryEntry* entry : all_sessions()) {
    const Locked lock(entry->lock);
    SessionRecord* block = entry->live<SessionRecord>();
    if (!block || entry->record.value() != value) continue;
    if (block->flags.has(SessionFlag::program_running) || block->state != SessionState::ended) return nullptr;
    block->flags.set({SessionFlag::active, SessionFlag::program_running});
    block->state = SessionState::running;
    block->process = platform::this_process();
    block->process_id = static_cast<std::uint16_t>(platform::process_id(block->process));
    return entry;
  }
  return nullptr;
}

// QELOIR00 removes the session when it learns that this process has ended.
void report_end(DirectoryEntry& entry) {
  const Locked lock(entry.lock);
  if (!holds_session(entry)) return;
  SessionRecord& block = *entry.live<SessionRecord>();
  block.state = SessionState::stop_asked;
  block.flags.clear({SessionFlag::active, SessionFlag::program_running});
  block.program_busy.clear();
}

Result failure = rc::ok;
// Whether the failure has been told already.
bool failure_told = false;

Result run(std::string_view address, std::string_view mode) {
  if (const Result unbound = QEL_INIT(nullptr)) {
    // Without the node the entry is printed on this terminal.
    log_as(interface_resource, MessageType::start, msg::cannot_begin,
           {.inserts = {"code " + std::to_string(unbound)}});
    failure_told = true;
    return unbound;
  }
  DirectoryEntry* entry = claim_session(address);
  SessionRecord* block = entry ? entry->live<SessionRecord>() : nullptr;
  if (!block) {
    log_as(interface_resource, MessageType::start, msg::session_not_found,
           {.inserts = {std::string(address)}});
    return rc::not_running;
  }
  Session session(*entry, *block);
  if (mode != in_current_window) session.report_start();
  const Result result = session.run();
  report_end(*entry);
  return result;
}

// Runs when the dialog manager has given the terminal back, so that the text stays on it.
void print_failure() {
  if (failure != rc::ok && !failure_told)
    std::cerr << "The session could not begin. " << platform::result_text(failure) << '\n';
}

}  // namespace
}  // namespace qel::oi

int main(int argc, char** argv) {
  using namespace qel::oi;
  if (argc < 3) return 2;
  std::signal(SIGINT, SIG_IGN);
  // Loads the texts first, so that they are still there at the exit.
  qel::platform::result_text(failure);
  std::atexit(print_failure);
  failure = run(argv[1], argv[2]);
  if (failure != qel::rc::ok) return 1;
  return qel::platform::node_gone() ? node_lost_exit_code : 0;
}
