// QELIRR10, the stop resource: starting it stops the node. QELIRR00 ends when this program has.
#include <algorithm>
#include <csignal>
#include <mutex>
#include <thread>

#include "qel/resource.h"
#include "runtime/kernel/node_state.h"
#include "runtime/system/supervision.h"

namespace qel::system {
namespace {

constexpr Timeout stop_wait = 10'000;
// For QELIRR00 to clear up after a program that had to be killed.
constexpr Timeout clear_up_wait = 2'000;

// A program of the node's own until its process has ended; one run from a shell until it has purged.
bool is_running(const DirectoryEntry& entry) {
  const kernel::EntryState& state = *entry.state;
  return state.temporary ? entry.started() : state.process != 0 || state.launched != 0;
}

class Stopper : public Server {
 public:
  Stopper() : Server(system_name::stopper) {}

 private:
  Result on_start(const Start& start) override {
    if (!launched_by_node()) return rc::start_refused;
    // One word of start data is the reason that the programs are given.
    const ByteView data = text_bytes(start.text);
    reason_ = data.size() == sizeof(U16) ? record_in<U16>(data)->get() : start.reason;
    kernel::node_state().phase = kernel::NodePhase::stopping;
    return rc::ok;
  }

  void on_started() override {
    log(MessageType::stop, msg::node_stopping,
        {.log_class = LogClass::information, .inserts = {this_node().str()}});
    const auto to_stop = [this](const DirectoryEntry& other) {
      return &other != &entry() && other.state->process != platform::host_process;
    };
    const auto groups = programs_in_order(to_stop);
    for (auto last = groups.rbegin(); last != groups.rend(); ++last) stop_group(last->second);
    end();
  }

  void stop_group(std::vector<DirectoryEntry*> group) {
    std::erase_if(group, [](const DirectoryEntry* program) { return !is_running(*program); });
    if (group.empty()) return;
    // On a thread of its own, since even queuing a stop waits while a hung program holds its lock.
    Event stopping;
    stopping.set();
    const std::jthread watchdog([&] {
      if (!stopping.wait(stop_wait)) end_laggards(group);
    });

    const Deadline deadline(stop_wait + clear_up_wait);
    for (const DirectoryEntry* program : group) {
      Call block = call(program->name.view());
      const StartBlock stop{.reason = reason_};
      QEL_STOP_REQ(&block, &stop);
    }
    for (DirectoryEntry* program : group) {
      const Locked lock(program->lock);
      while (is_running(*program) && program->lock.wait(deadline)) {
      }
    }
    stopping.clear();
  }

  // A process that the node did not launch is not the node's to kill; its calls fail once the node is gone.
  void end_laggards(const std::vector<DirectoryEntry*>& group) const {
    for (const DirectoryEntry* program : group) {
      const pid_t id = program->state->temporary ? 0 : platform::process_id(program->state->launched);
      if (id == 0) continue;
      kill(id, SIGKILL);
      log(MessageType::stop, msg::did_not_stop, {.inserts = {program->name.str()}});
    }
  }

  std::uint16_t reason_ = 0;
};

}  // namespace
}  // namespace qel::system

int main(int argc, char** argv) { return qel::system::Stopper().run(argc, argv); }
