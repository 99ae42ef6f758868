// QELIRR00: the node. `qelirr00 [DESCRIPTOR [--setup]]` runs the node in QEL_NODE until it is stopped, and
// writes a line to the descriptor when it is up. SIGTERM and SIGINT stop it in order. With --setup it starts
// only the storage servers, for loading definitions that the other programs need.
#include <fcntl.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "runtime/kernel/node_state.h"
#include "runtime/system/configuration/configuration.h"
#include "runtime/system/qelirr00/node_start.h"
#include "runtime/system/qelirr00/shipped_files.h"
#include "runtime/system/qelirr00/supervisor.h"

namespace qel::system {
namespace {

using kernel::NodePhase;

constexpr const char* cannot_start = "The node cannot start: ";

// Far more than QELIRR10 needs, which ends whatever does not stop: this is for QELIRR10 itself.
constexpr timespec longest_stop{.tv_sec = 120};

// The start order of the queue server.
constexpr std::uint16_t last_storage_order = 30;

sigset_t stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&signals, signal);
  return signals;
}

void stop_on_signal(const Resource& self) {
  const sigset_t signals = stop_signals();
  std::atomic<NodePhase>& phase = kernel::node_state().phase;
  int signal = 0;
  sigwait(&signals, &signal);
  if (phase == NodePhase::stopped) return;

  const Result result = self.request_start(system_name::stopper, {}, true);
  if (result == rc::ok || result == rc::start_refused || phase == NodePhase::stopping) {
    while (phase != NodePhase::stopped && sigtimedwait(&signals, nullptr, &longest_stop) > 0) {
    }
  }
  phase = NodePhase::stopped;
  wake_readers(self.entry());
}

// Nothing that is sent to QELIRR00 needs an answer, but a stop that cannot even begin ends the node.
void wait_for_the_end(const Resource& self) {
  std::atomic<NodePhase>& phase = kernel::node_state().phase;
  for (;;) {
    Taken taken;
    {
      const Locked lock(self.entry().lock);
      if (phase == NodePhase::stopped) return;
      taken = self.take(forever);
    }
    if (!taken.message) continue;
    const MessageHeader& message = *taken.message;
    if (message.MSGTYPE == MessageType::start_ack && is_stop_resource(message.MSGSRC) &&
        message.MSGRC != rc::ok) {
      phase = NodePhase::stopped;
    }
    refuse(std::move(taken.message), rc::not_served);
  }
}

// A start that never holds the node, for its settings are wrong or another holds it, concerns its caller
// alone: the console belongs to the node, and perhaps to another start.
struct NotHeld : std::runtime_error {
  using std::runtime_error::runtime_error;
};

platform::NodeHost hold_node(const std::string& directory) try {
  const NodeSettings settings = read_node_settings(directory);
  return platform::NodeHost(directory, settings.memory_size, settings.settings);
} catch (const std::exception& failure) {
  throw NotHeld(failure.what());
}

// The ready pipe is the caller's: when the start fails once the node is held, the pipe is closed only after
// the reason is on the console, which is what the starting command reads once the pipe ends.
void run_node(const std::string& directory, platform::FileDescriptor& ready, bool setup) {
  platform::NodeHost host = hold_node(directory);
  renew_shipped_files(std::filesystem::path(directory) / data_folder);
  load_node();
  Resource self;
  if (self.open(system_name::supervisor) != rc::ok) throw std::runtime_error("the name QELIRR00 is taken");
  self.mark_started();

  const Supervisor supervisor(host, self);
  start_automatic_resources(self, setup ? last_storage_order : all_start_orders);
  NodePhase starting = NodePhase::starting;
  kernel::node_state().phase.compare_exchange_strong(starting, NodePhase::running);
  if (ready) dprintf(ready.get(), "ok\n");
  ready = {};

  std::thread signals(stop_on_signal, std::cref(self));
  wait_for_the_end(self);
  pthread_kill(signals.native_handle(), SIGTERM);
  signals.join();
}

}  // namespace
}  // namespace qel::system

int main(int argc, char** argv) {
  using namespace qel;
  const sigset_t signals = system::stop_signals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // The programs inherit this: a broken pipe or a file at its size limit is a failed write, not their end.
  for (const int ignored : {SIGPIPE, SIGXFSZ}) std::signal(ignored, SIG_IGN);
  umask(S_IRWXG | S_IRWXO);
  platform::FileDescriptor ready(argc > 1 ? std::atoi(argv[1]) : -1);
  fcntl(ready.get(), F_SETFD, FD_CLOEXEC);
  try {
    const char* variable = std::getenv(platform::node_variable);
    if (!variable) throw std::runtime_error("QEL_NODE does not name a node's directory");
    const std::string directory = std::filesystem::canonical(variable);
    setenv(platform::node_variable, directory.c_str(), 1);
    std::filesystem::current_path(directory);
    system::run_node(directory, ready, argc > 2 && std::string_view(argv[2]) == "--setup");
    return 0;
  } catch (const system::NotHeld& failure) {
    dprintf(ready ? ready.get() : STDERR_FILENO, "%s%s\n", system::cannot_start, failure.what());
    return 1;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s%s\n", system::cannot_start, failure.what());
    return 1;
  }
}
