// QELSURC0, the queue maintenance resource: backs queues up, restores, reloads and verifies them.
#include "platform/files/paths.h"
#include "queues/qelsurc0/maintenance.h"
#include "queues/service/queue_block.h"
#include "queues/service/serving.h"

namespace qel::queues {
namespace {

// Turns whatever the maintenance run returns or throws into one Outcome, and leaves the details
// for the reply in the request.
class MaintenanceServer : public OneRequestServer<MaintenanceRequest> {
 public:
  MaintenanceServer() : OneRequestServer(system_name::queue_maintenance, MessageType::queue_maintenance) {}

 private:
  Outcome carry_out(MaintenanceRequest& request, const RESNAME& queue) override {
    // Keeps just the inputs. The other fields return to their defaults, so nothing the caller left
    // in them can read as an answer.
    request = {.name = queue, .directory = request.directory, .function = request.function};
    const Refusal failure = attempt([&] {
      // Set only once the check has passed; a refused name goes back as it came in.
      request.name = checked_queue_name(queue);
      return Maintenance(*this, request).run();
    });
    request.result = failure.result;
    if (!failure.path.empty()) {
      request.texts[0] = platform::file_name(failure.path);
      request.detail = failure.reason;
    }
    // For differing indexes the reason is left to the request's detail, and the outcome carries 0.
    return {failure.result, failure.result == rc::index_differs ? std::uint16_t{0} : failure.reason};
  }
};

}  // namespace
}  // namespace qel::queues

int main(int argc, char** argv) { return qel::queues::MaintenanceServer().run(argc, argv); }
