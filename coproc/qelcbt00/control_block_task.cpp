/*
 * Runs the co-processor task that answers control-block requests. The main routine binds to the
 * core, learns the task's own name and finds its directory entry before it serves; every return
 * goes through `stop`, which ends the task.
 */
#include "coproc/qelcbt00/control_block_task.h"

#include "coproc/task/binding.h"
#include "coproc/task/task_frame.h"
#include "runtime/system/control_blocks/service.h"

namespace qel::coproc {
namespace {

class ControlBlockTask : public Server {
 public:
  explicit ControlBlockTask(std::string_view name) : Server(name, usual_idle_time) {}

 private:
  void serve(Message message) override {
    system::serve_control_block_message(*this, system::ServiceHost::coprocessor, std::move(message));
  }
};

}  // namespace

int QELCBR00_MAIN(int, char**) {
  TaskAddressBlock addresses;
  ParameterBlock block{};
  block.priority = ordinary_priority;
  // Captures by reference, because get_task_addresses fills the addresses only later.
  const auto stop = [&addresses] { return env_stop_task(addresses.header->task_number); };

  env_service_48(0);
  get_task_addresses(&addresses);
  if (bind_core_services(&block) != rc::ok) return stop();

  // The name is always the one under which the node started the task.
  ResourceBlock own{};
  TerminatedName name;
  own.name = name.data();
  // The task asks about itself, so caller and target are the same block, and the name arrives in
  // the buffer that `own` points to.
  block.caller = &own;
  block.target = &own;
  const WhoAmIBlock room{.name_size = sizeof name};
  core_who_am_i(&block, &room);
  if (block.result != rc::ok || block.type == MessageType::debug_mode) return stop();
  // Only the success of the search counts; the entry itself is not used.
  DirectoryEntry* entry = nullptr;
  if (core_srch_rd(name.data(), Search::own, &entry) != rc::ok) return stop();

  ControlBlockTask(name.view()).run();
  return stop();
}

}  // namespace qel::coproc
