// QELSURB0, the online queue maintenance resource: shows, copies and clears the marks of disk copies.
#include "platform/files/paths.h"
#include "queues/qelsurb0/online_maintenance.h"
#include "queues/service/queue_block.h"
#include "queues/service/serving.h"

namespace qel::queues {
namespace {

// Runs a fresh OnlineMaintenance for each request and turns what it throws into the outcome.
class OnlineMaintenanceServer : public OneRequestServer<OnlineMaintenanceRequest> {
 public:
  OnlineMaintenanceServer()
      : OneRequestServer(system_name::queue_online_maintenance, MessageType::queue_online_maintenance) {}

 private:
  Outcome carry_out(OnlineMaintenanceRequest& request, const RESNAME& queue) override {
    // Keeps the function code and resets the rest, so that no state or failed name from the caller
    // is sent back as an answer.
    request = {request.function};
    const Refusal failure = attempt([&] {
      const RESNAME checked = checked_queue_name(queue);
      // Checked before the definition file is opened.
      if (request.function > CopyFunction::display) return rc::unknown_command;
      return OnlineMaintenance(name(), checked, request).run();
    });
    // Only a failure with a path writes here, since the run may already have put the queue's name
    // in this field.
    if (!failure.path.empty()) request.failed = platform::upper_case(failure.path);
    return {failure.result, failure.reason};
  }
};

}  // namespace
}  // namespace qel::queues

int main(int argc, char** argv) { return qel::queues::OnlineMaintenanceServer().run(argc, argv); }
