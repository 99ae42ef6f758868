/*
 * One worker thread turns process ends and rings of the doorbell into purges and launches. The
 * host's callbacks only note the event under mutex_ and wake the worker, which first clears up
 * after the ended processes and then goes through the programs whose entries want a launch. An
 * entry's `process` is the process that holds it now, while `launched` stays set until the
 * launched process has really ended, so that a successor waits for it. History, used by the worker
 * alone, holds the times and failure counts that delay a launch or end the attempts.
 */
#include "runtime/system/qelirr00/supervisor.h"

#include <algorithm>
#include <csignal>

#include "platform/processes/programs.h"
#include "qel/exceptions.h"
#include "runtime/kernel/interactions.h"
#include "runtime/kernel/queue.h"
#include "runtime/services/delivery.h"
#include "runtime/services/life_cycle.h"
#include "runtime/system/supervision.h"

namespace qel::system {
namespace {

using namespace std::chrono_literals;
using kernel::definition_of;
using platform::ProcessEnd;

// A program that has purged still owns its files and ports, so its successor waits for its end. One that
// takes longer than this to go is ended, so that no two processes ever serve one program.
constexpr auto longest_farewell = 5s;
// An automatic program is given up after this many lives in a row that were this short.
constexpr int most_quick_failures = 5;
constexpr auto quick_life = 10s;
// Each quick failure after the first makes the next launch wait this much longer, so that what failed
// because another program was being restarted has time to come back.
constexpr auto pause_per_failure = 1s;

// Signal 9 gives "signal 9", exit code 3 gives "exit code 3", and a process 4711 that ended with
// code 0 gives "process 4711".
std::string describe(const ProcessEnd& end) {
  if (end.signal != 0) return "signal " + std::to_string(end.signal);
  return end.exit_code != 0 ? "exit code " + std::to_string(end.exit_code)
                            : "process " + std::to_string(end.id);
}

bool ended_in_failure(const ProcessEnd& end) { return end.signal != 0 || end.exit_code != 0; }

// True only when the very first message is a start meant for this entry. Call it with the entry's
// lock held, as the queue may change otherwise.
bool has_start_queued(DirectoryEntry& entry) {
  const MessageHeader* first = kernel::Queue(entry).first();
  return first && first->message_class() == MessageClass::system && first->MSGTYPE == MessageType::start &&
         first->MSGDSTCB == &entry;
}

}  // namespace

Supervisor::Supervisor(platform::NodeHost& host, const Resource& self) : host_(host), self_(self) {
  const auto process_ended = [this](const ProcessEnd& end) {
    const std::scoped_lock lock(mutex_);
    ended_.push_back(end);
    changed_.notify_one();
  };
  const auto doorbell = [this] {
    const std::scoped_lock lock(mutex_);
    rung_ = true;
    changed_.notify_one();
  };
  // The callbacks may run before the worker exists. Nothing is lost by that, because they leave
  // their news in ended_ and rung_, which the worker checks before it waits.
  host_.open({process_ended, doorbell});
  worker_ = std::thread(&Supervisor::work, this);
}

// The worker is joined before the host is closed, because its launches and kills go through the
// host. Ends still in ended_ once closing_ is seen are not cleared up after.
Supervisor::~Supervisor() {
  host_.kill_all();
  {
    const std::scoped_lock lock(mutex_);
    closing_ = true;
    changed_.notify_one();
  }
  worker_.join();
  host_.close();
}

void Supervisor::work() {
  const auto has_work = [this] { return rung_ || closing_ || !ended_.empty(); };
  std::optional<Clock::time_point> next_look;
  for (;;) {
    std::unique_lock lock(mutex_);
    if (next_look) {
      // When the time runs out with no event, the round goes on all the same: the launches that
      // had to wait are looked at again.
      changed_.wait_until(lock, *next_look, has_work);
    } else {
      changed_.wait(lock, has_work);
    }
    if (closing_) return;
    // The batch is taken out under the mutex and worked on without it, so the host's callbacks
    // never wait while the worker waits for an entry's lock. A ring during the work sets rung_
    // again and causes another round.
    const auto ended = std::exchange(ended_, {});
    rung_ = false;
    lock.unlock();

    // The ends come before the launches: forget_process() clears `launched`, so a successor that
    // was waiting for this end can start in the same round.
    for (const ProcessEnd& end : ended) clear_up_after(end);
    next_look = launch_wanted_programs();
  }
}

std::optional<Supervisor::Clock::time_point> Supervisor::launch_wanted_programs() {
  std::optional<Clock::time_point> next_look;
  const auto look_again_at = [&next_look](Clock::time_point when) {
    next_look = std::min(next_look.value_or(when), when);
  };
  for (DirectoryEntry* entry : kernel::all_entries(Kind::program)) {
    // Read without the lock, as a first sieve only; launch() checks again with the lock held.
    if (!entry->state->launch_wanted) continue;
    History& history = history_[entry];
    const Clock::time_point now = Clock::now();
    if (now < history.not_before) {
      look_again_at(history.not_before);
      continue;
    }
    auto& since = history.waiting_since;
    // A process first found lingering at second 0 is looked at again at second 5. If it is still
    // there it is killed, and the next look is due five seconds after that.
    if (const platform::ProcessNumber previous = entry->state->launched; previous != 0) {
      since = since.value_or(now);
      if (now - *since < longest_farewell) {
        look_again_at(*since + longest_farewell);
      } else {
        // Its end comes as a process end, which wakes the work; the look again is only a safeguard.
        host_.kill(previous);
        look_again_at(now + longest_farewell);
      }
      continue;
    }
    // The wait is over, so the next predecessor that lingers gets its full five seconds.
    since.reset();
    launch(*entry);
  }
  return next_look;
}

// Returns with the lock released on each path; purge_and_unlock() does so on those that give up.
void Supervisor::launch(DirectoryEntry& entry) {
  entry.lock.lock();
  kernel::EntryState& state = *entry.state;
  // Since the look without the lock, the wish may have been met or withdrawn, or another process
  // may have taken the entry.
  if (!state.launch_wanted || state.process != 0) return entry.lock.unlock();
  if (!services::can_launch(entry)) return services::purge_and_unlock(entry, {});

  kernel::Queue queue(entry);
  // The start has to be the first message. One that somebody sent is kept, with its sender's wish
  // for an answer; otherwise one is made from the configuration and put before the waiting
  // requests.
  if (!has_start_queued(entry)) {
    const auto cause = entry.status.has(Status::automatic) ? StartCause::with_node : StartCause::on_demand;
    Message start = services::configured_start(entry, self_.name(), {.cause = cause});
    if (!start) return services::purge_and_unlock(entry, {.refusal = rc::no_memory});
    queue.prepend(start.release());
  }
  // With the start in front, a length of 2 means that one request waits. If the process dies with
  // this still set, purge_program() does not keep the messages, unless it was killed or is
  // relaunched as an automatic program.
  state.demand_unserved = queue.length() > 1;

  const std::string program = definition_of<ProgramDefinition>(entry).program.str();
  const auto path = platform::find_program(program);
  const auto enter = [&state](platform::ProcessNumber number) { state.process = state.launched = number; };
  state.start_accepted = false;
  if (!path || !host_.launch(*path, enter)) {
    // The reason is taken from errno before the purge, whose own calls could change it.
    const std::string cause = path ? std::strerror(errno) : "no program " + program;
    services::purge_and_unlock(entry, {.refusal = rc::cannot_run_program});
    self_.log(MessageType::start, msg::not_launched, {.inserts = {entry.name.str(), cause}});
    return;
  }
  const MessageHeader& start = *queue.first();
  // Only a sender that wants an answer is remembered; a blank starter tells forget_process() that
  // nobody waits for one.
  state.starter = start.wants_answer() ? start.MSGSRC : RESNAME();
  state.launch_wanted = false;
  history_[&entry].launched = Clock::now();
  entry.lock.unlock();
}

// Purges what the dead process held, then settles its requests, answers and memory blocks.
// forget_process() comes last, so whoever it wakes or answers finds the rest already done.
void Supervisor::clear_up_after(const ProcessEnd& end) {
  const std::vector<DirectoryEntry*> entries = kernel::all_entries();
  std::vector<const DirectoryEntry*> judged;
  // The entries first: a requester that sees its request cancelled may send the next one at once.
  for (DirectoryEntry* entry : entries) {
    if (entry->state->process != end.process || entry->kind == Kind::message_queue) continue;
    entry->lock.lock();
    // The owner may have changed between the look without the lock and the lock itself, so the
    // check is repeated.
    if (entry->state->process != end.process) {
      entry->lock.unlock();
    } else if (entry->kind == Kind::program) {
      purge_program(*entry, end);
      judged.push_back(entry);
    } else {
      services::purge_and_unlock(*entry, {.died = true, .refusal = rc::cancelled});
    }
  }
  kernel::delete_requests_of(end.process);
  services::cancel_answers_owed_by(end.process);
  kernel::hand_over_answers_of(end.process);
  kernel::reclaim_blocks(end.process);
  kernel::cancel_requests_taken_by(end.process);
  tell_servers(end.process);
  for (DirectoryEntry* entry : entries) {
    // This also finds a program that had purged before its process ended: `process` no longer
    // names the dead process, but `launched` does.
    if (entry->state->launched == end.process)
      forget_process(*entry, end, std::ranges::find(judged, entry) != judged.end());
  }
}

void Supervisor::purge_program(DirectoryEntry& entry, const ProcessEnd& end) {
  kernel::EntryState& state = *entry.state;
  // Copied because the logging below runs after the lock has been given up, when the entry may
  // already change.
  const RESNAME name = entry.name;
  const bool launched = state.launched == end.process && !state.temporary;
  const bool automatic = launched && entry.status.has(Status::automatic) && services::can_launch(entry) &&
                         !entry.status.has(Status::stopping);
  const bool relaunch = automatic && deserves_restart(entry, end);
  // A kill says nothing about the program, but one that fails before its first message would do so again.
  const bool on_demand =
      services::starts_on_demand(entry) && (!state.demand_unserved || end.signal == SIGKILL);
  // A start still in the queue is dealt with there, by the purge or by the next launch. Without
  // this, forget_process() would answer its sender as well.
  if (has_start_queued(entry)) state.starter = {};
  services::purge_and_unlock(
      entry,
      {.keep_messages = relaunch || on_demand, .relaunch = relaunch, .died = true, .refusal = rc::cancelled});

  self_.log(op::purge_resource, msg::ended_without_purge,
            {.log_class = launched ? LogClass::error : LogClass::warning,
             .origin = name.view(),
             .inserts = {name.str(), describe(end)}});
  if (automatic && !relaunch) self_.log(MessageType::start, msg::keeps_failing, {.inserts = {name.str()}});
  if (!same_name(name.view(), system_name::exceptions)) {
    report_exception(self_.name(), ExceptionClass::process, ExceptionEvent::failed, name.view());
  }
}

// Quick failures 1 to 4 in a row are followed by pauses of 0, 1, 2 and 3 seconds, and the fifth
// gives up. A life of ten seconds or more clears the count first, so a failure after it is again
// the first. A kill adds neither to the count nor to the pause.
bool Supervisor::deserves_restart(DirectoryEntry& entry, const ProcessEnd& end) {
  History& history = history_[&entry];
  const Clock::time_point now = Clock::now();
  if (now - history.launched >= quick_life) history.quick_failures = 0;
  if (end.signal == SIGKILL) return true;
  if (++history.quick_failures >= most_quick_failures) {
    // A program that is started again later gets its full number of attempts.
    history.quick_failures = 0;
    return false;
  }
  history.not_before = now + pause_per_failure * (history.quick_failures - 1);
  return true;
}

void Supervisor::forget_process(DirectoryEntry& entry, const ProcessEnd& end, bool judged) {
  const RESNAME name = entry.name;
  RESNAME starter;
  bool failed_start = false;
  bool relaunch = false;
  {
    const Locked lock(entry.lock);
    kernel::EntryState& state = *entry.state;
    // The caller compared without the lock, so the check is made again here.
    if (state.launched != end.process) return;
    state.launched = 0;
    // Taken out under the lock and answered after it, so the start is acknowledged at most once
    // from here.
    starter = std::exchange(state.starter, {});
    // An automatic program that gave up its start and purged comes back like one that died in it: what
    // failed may have been passing, and a node should not silently go without it.
    failed_start = !judged && !state.temporary && !state.start_accepted && ended_in_failure(end) &&
                   entry.status.has(Status::automatic) && services::can_launch(entry) &&
                   !entry.status.has(Status::stopping) && state.process == 0 && !state.launch_wanted;
    relaunch = failed_start && deserves_restart(entry, end);
    if (relaunch) services::ask_for_launch(entry);
    entry.lock.notify_all();
    if (state.temporary) kernel::free_entry(entry);
  }
  if (failed_start && !relaunch) self_.log(MessageType::start, msg::keeps_failing, {.inserts = {name.str()}});
  if (!starter.blank()) {
    Call block(name.view(), starter.view());
    // For a starter still unanswered when the process is gone, a clean exit counts as a successful
    // start, and a signal or another exit code as a cancelled one.
    const AckBlock ack{.result = end.signal == 0 && end.exit_code == 0 ? rc::ok : rc::cancelled};
    QEL_START_ACK(&block, &ack);
  }
  // While the node is stopping, the end of the stopper program completes the stop; the readers of
  // the supervisor's own resource are woken so that they see the new phase.
  if (same_name(name.view(), system_name::stopper) &&
      kernel::node_state().phase == kernel::NodePhase::stopping) {
    kernel::node_state().phase = kernel::NodePhase::stopped;
    wake_readers(self_.entry());
  }
}

// A program without a running process gets no notice, so a death does not launch one merely to
// tell it.
void Supervisor::tell_servers(platform::ProcessNumber dead) const {
  for (const DirectoryEntry* entry : kernel::all_entries(Kind::program)) {
    const bool interested =
        definition_of<ProgramDefinition>(*entry).options.has(ProgramOption::told_of_deaths);
    if (!interested || entry->state->process == 0) continue;
    Message notice = new_message(MessageType::process_ended, self_.name(), entry->name.view(),
                                 bytes_of(ProcessEndedData{dead}));
    if (notice) deliver(notice);
  }
}

}  // namespace qel::system
