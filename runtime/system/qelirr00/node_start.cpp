/*
 * Brings up the node's shared state and then starts its automatic resources group by group. The
 * loading comes first, because the starts work on the directory and configuration that it sets up.
 * Each group is asked to start as a whole and then waited for, so a later group begins only when
 * the earlier one has answered or its time is over. A resource that fails to start is logged and
 * does not stop the others, while a failure in loading goes through require.
 */
#include "runtime/system/qelirr00/node_start.h"

#include <algorithm>
#include <iterator>

#include "qel/nls.h"
#include "runtime/kernel/node_state.h"
#include "runtime/kernel/queue.h"
#include "runtime/system/configuration/configuration.h"
#include "runtime/system/qelirr00/system_templates.h"
#include "runtime/system/supervision.h"

namespace qel::system {
namespace {

constexpr const char* nls_configuration = "QELNLS.CFG";
constexpr Timeout start_wait = 30'000;

// The result that `entry` answers with a message of that type.
Result await(const Resource& self, const DirectoryEntry& entry, MessageType type, const Deadline& deadline) {
  // A refusal ends the wait like the wanted type does, and its result is returned. Messages of
  // other types are dropped, and they do not extend the time, since the deadline is fixed.
  for (;;) {
    const Taken taken = self.take(deadline.remaining(), entry.name.view());
    if (!taken.message) return rc::timed_out;
    if (taken.message->MSGTYPE == type || taken.message->MSGTYPE == MessageType::refusal)
      return taken.message->MSGRC;
  }
}

// The logger sends the hand-over back and then waits until its names may be read.
void hand_over(const Resource& self, DirectoryEntry& logger) {
  Message handover = new_message(MessageType::logger_handover, self.name(), logger.name.view(), 0);
  if (handover && deliver(handover) == rc::ok) await(self, logger, MessageType::logger_handover, start_wait);
  // The hand-over is cleared whether or not the logger answered in time.
  kernel::queue_part(logger).handover.clear();
}

// All requests go out before the first wait, so the members of a group start side by side.
void start_group(const Resource& self, const std::vector<DirectoryEntry*>& group) {
  const auto report = [&self](const DirectoryEntry& entry, Result failure) {
    self.log(MessageType::start, msg::not_launched,
             {.number = failure, .inserts = {entry.name.str(), "result " + std::to_string(failure)}});
  };
  std::vector<DirectoryEntry*> asked;
  for (DirectoryEntry* entry : group) {
    Call block = self.call(entry->name.view());
    const StartBlock start{.ack_wanted = 1, .cause = StartCause::with_node};
    const Result result = QEL_START_REQ(&block, &start);
    // Only accepted requests are waited for; waiting for one that was refused would use up the
    // group's time.
    if (result == rc::ok) asked.push_back(entry);
    // A message may have started it already.
    if (result != rc::ok && result != rc::start_refused &&
        kernel::node_state().phase == kernel::NodePhase::starting) {
      report(*entry, result);
    }
  }
  // One deadline covers the whole group: if the first answer takes 20'000 of the 30'000, the
  // others have 10'000 left together.
  const Deadline deadline(start_wait);
  for (DirectoryEntry* entry : asked) {
    if (const Result failure = await(self, *entry, MessageType::start_ack, deadline)) {
      report(*entry, failure);
    } else if (same_name(entry->name.view(), system_name::logger)) {
      hand_over(self, *entry);
    }
  }
}

}  // namespace

void load_node() {
  kernel::format_node("");
  load_configuration();
  char failed_name[failed_file_size]{};
  const Result built = QEL_INLS(nls_configuration, failed_name);
  // Also after a failure, since this is what gives the private memory back.
  const Result shared = QEL_INLS(nullptr, nullptr);
  // A failure of the build counts before one of the sharing. The name that the first call left is
  // preferred, as it tells which file was at fault.
  require(built != rc::ok ? built : shared, failed_name[0] != '\0' ? failed_name : nls_configuration);
  require(load_system_templates(), "system templates");
  shared_data()->router = kernel::find_entry(system_name::router);
}

// With a limit below all_start_orders only programs up to that order are started, and no message
// queues: a limit of 30 includes order 30 and leaves out 31.
void start_automatic_resources(const Resource& self, std::uint16_t last_order) {
  const auto automatic = [](const DirectoryEntry& entry) { return entry.status.has(Status::automatic); };
  // The core starts a message queue itself, so the programs that use one find it started.
  if (last_order == all_start_orders) {
    std::vector<DirectoryEntry*> queues;
    std::ranges::copy_if(kernel::all_entries(Kind::message_queue), std::back_inserter(queues),
                         [&](const DirectoryEntry* entry) {
                           // An entry can outlive its stored definition, and such a queue is not
                           // started again.
                           return automatic(*entry) && !entry->status.has(Status::definition_removed);
                         });
    start_group(self, queues);
  }
  for (const auto& [order, group] : programs_in_order(automatic)) {
    if (order <= last_order) start_group(self, group);
  }
  // The message comes after every group was handled, and is logged even if some resources failed
  // to start.
  self.log(MessageType::start, msg::node_started,
           {.log_class = LogClass::information, .inserts = {this_node().str()}});
}

}  // namespace qel::system
