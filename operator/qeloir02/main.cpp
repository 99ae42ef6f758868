// qeloir02 runs an operator session in the terminal from which it is started: `qeloir02 NAME.NODE`.
#include <csignal>
#include <iostream>
#include <mutex>

#include "operator/launch/launch.h"
#include "platform/core/node.h"
#include "platform/messages/messages.h"
#include "platform/processes/programs.h"
#include "platform/windows/windows.h"
#include "qel/oi/label.h"

namespace qel::oi {
namespace {

// In QELCOMSG.MSG, by their names there.
enum class Complaint : std::uint16_t {
  no_argument = label::no_argument,
  no_node = label::no_node,
  request_failed = label::request_failed,
  unknown_session = label::unknown_session,
  cannot_run = label::cannot_run,
  no_node_segment = label::no_node_segment,
  no_operator_segment = label::no_operator_segment,
  not_a_session = label::not_a_session,
  already_active = label::already_active,
};

constexpr std::uint16_t request_priority = 80;
constexpr Timeout removal_wait = 35'000;
// An exit code is taken modulo this, and a failure must not come out as 0.
constexpr int exit_codes = 256;

int complain(Complaint complaint, unsigned number, int exit_code = 1) {
  if (const auto text = platform::message_text(message_file::labels, static_cast<std::uint16_t>(complaint))) {
    std::cout << *text << " VOM" << number << std::endl;
    platform::wait_for_key();
  }
  return exit_code;
}

Result have_prepared(const RESNAME& session) {
  Call block(interface_resource, interface_resource);
  block.priority = request_priority;
  Bytes<20> answer;
  SendReceiveBlock exchange{sizeof session, &session, sizeof answer, &answer};
  return QEL_SNDREC(&block, &exchange);
}

// Returns when the session can be opened again. QELOIR00 removes one whose program has ended by itself.
void have_removed(DirectoryEntry& entry) {
  if (holds_session(entry)) {
    Call block(interface_resource, entry.name.view());
    const StartBlock stop;
    QEL_STOP_REQ(&block, &stop);
  }
  const Locked lock(entry.lock);
  const SessionRecord* block = entry.live<SessionRecord>();
  if (!block) return;
  const std::uint32_t process = block->process;
  if (!holds_session(entry) && platform::process_alive(process) && block->state == SessionState::running)
    return;
  const Deadline deadline(removal_wait);
  while (entry.record && block->process == process && entry.lock.wait(deadline)) {
  }
}

int run(std::string_view argument) {
  if (const Result failure = QEL_INIT(nullptr))
    return complain(Complaint::no_node, failure, failure % exit_codes != 0 ? failure : 1);
  const RESNAME name = canonical_name(argument);
  DirectoryEntry* entry = nullptr;
  if (const Result failure = QEL_SRCH_RD(name.data(), Search::own, &entry)) {
    return complain(Complaint::unknown_session, failure);
  }
  if (entry->kind != Kind::session)
    return complain(Complaint::not_a_session, static_cast<unsigned>(entry->kind.get()));
  if (const Result failure = have_prepared(name)) {
    return complain(failure == rc::start_refused ? Complaint::already_active : Complaint::request_failed,
                    failure);
  }
  SessionRecord* block = entry->live<SessionRecord>();
  if (!block) return complain(Complaint::request_failed, rc::not_running);
  // The session's command is made from these two.
  for (const auto& [segment, complaint] : {std::pair{SegmentId::node, Complaint::no_node_segment},
                                           {SegmentId::operator_interface, Complaint::no_operator_segment}}) {
    void* found = nullptr;
    if (const Result failure = QEL_LOCNIB_SEG(segment, &found)) {
      have_removed(*entry);
      return complain(complaint, failure);
    }
  }

  // Ctrl-C is for the session, and so is a hang-up.
  std::signal(SIGINT, SIG_IGN);
  platform::wait_through_hang_up();
  const std::optional<int> exit_code = platform::run_program(session_command(*block, in_current_window));
  const int cause = errno;
  have_removed(*entry);
  return exit_code ? *exit_code : complain(Complaint::cannot_run, cause);
}

}  // namespace
}  // namespace qel::oi

int main(int argc, char** argv) {
  using namespace qel::oi;
  return argc < 2 ? complain(Complaint::no_argument, 1, 0) : run(argv[1]);
}
