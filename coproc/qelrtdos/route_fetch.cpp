/*
 * Copies the routes of a node's route server into a co-processor's shared segment. QELRTDOS_MAIN
 * binds to the core, learns its own name, starts its resource and waits for the start message,
 * whose text QELRTDOS_PARM_CHECK turns into a FetchParameters. The starter is acknowledged with
 * the outcome of those checks, before the fetch begins. QELRTDOS_FETCH then fills a private table
 * batch by batch, and RT_TABLE_INSTALL swaps it in under the route lock, so a half-filled table is
 * never reachable from the segment. The core_ calls go through slots, so binding must come first.
 */
#include "coproc/qelrtdos/route_fetch.h"

#include <algorithm>
#include <new>

#include "coproc/task/binding.h"
#include "coproc/task/task_frame.h"
#include "node/route_requests/route_requests.h"
#include "qel/common.h"
#include "qel/coproc/msg.h"
#include "qel/routes/msg.h"

namespace qel::coproc {
namespace {

using routes::msg::bad_node;
using routes::msg::bad_order;
using routes::msg::bad_refresh;
using routes::msg::bad_vital_source;

constexpr Timeout start_wait = 180'000, fetch_wait = 180'000;
constexpr std::uint16_t batch = 10;
// How often the old table's use count is read, one read right after the other, before it is left in use.
constexpr int use_count_reads = 12;
constexpr char route_server_source[] = "R", stop_action[] = "R", no_action[] = " ", no_backup[] = "N";
constexpr std::size_t start_buffer_size = 70;

// The task's own resource block and request parameter block, which every call names.
class Task {
 public:
  // The blocks point at members of this same object, so a copied Task would still name the
  // original's resource. Pass it by reference.
  Task() {
    own_.name = own_name_.data();
    block_.caller = &own_;
    block_.target = &own_;
    block_.priority = ordinary_priority;
  }

  ParameterBlock& block() { return block_; }
  ResourceBlock& own() { return own_; }
  std::string_view name() const { return own_name_.view(); }
  // own_.name is not set again here, so this relies on own_name_ keeping its storage when it is
  // assigned.
  void set_name(std::string_view name) { own_name_ = TerminatedName::terminated(name); }

  // Operation, message number, class, number and the three names, as the log request takes them.
  void log(Operation operation, std::uint16_t message, LogClass log_class, std::uint16_t number,
           const char* origin, const char* destination) const {
    const LogRequest request{.operation = operation.code,
                             .message = message,
                             .log_class = log_class,
                             .resource = own_name_.data(),
                             .origin = origin,
                             .destination = destination,
                             .number = number};
    core_log(&request);
  }

  // Stops and purges the own resource and ends the task.
  [[noreturn]] void end() {
    // The block is shared with the main routine, which points it at other resources; both calls
    // below must act on the task's own.
    block_.caller = &own_;
    block_.target = &own_;
    core_stop_res(&block_);
    core_purge_res(&block_);
    stop();
  }
  // Ends the task without touching its resource, for the paths on which none has been started yet.
  [[noreturn]] void stop() {
    TaskAddressBlock addresses;
    get_task_addresses(&addresses);
    env_stop_task(addresses.header->task_number);
    task_end_3d();
  }

 private:
  TerminatedName own_name_;
  ResourceBlock own_{};
  ParameterBlock block_{};
};

Result QELRTDOS_CHKVER(std::uint16_t expected) {
  void* segment = nullptr;
  if (const Result failure = core_locnib_seg(SegmentId::node, &segment)) return failure;
  return static_cast<NodeSegment*>(segment)->state == expected ? rc::ok : rc::core_not_running;
}

// The name of `resource` on `node`, made as the task makes every name it calls.
Result name_on(const char* resource, std::string_view node, TerminatedName& name) {
  name = TerminatedName::terminated(resource);
  const TerminatedName node_part = TerminatedName::terminated(node);
  CopyStatus status = CopyStatus::whole;
  // "QELRTR01." and "QELNODE" give "QELRTR01.QELNODE". The append's status becomes the result, so
  // a name that did not fit whole is reported as a failure and not called.
  core_strcat(name.data(), node_part.data(), std::uint16_t{0}, &status);
  return static_cast<Result>(status);
}

// Waits for the answer, so the result tells whether the start was accepted and not merely sent.
Result QELRTDOS_START_IRR10(std::string_view own, std::string_view node) {
  TerminatedName caller_name = TerminatedName::terminated(own), target_name;
  if (const Result failure = name_on("QELIRR10.", node, target_name)) return failure;
  ResourceBlock caller{.name = caller_name.data()}, target{.name = target_name.data()};
  ParameterBlock block{.caller = &caller, .target = &target, .answer_wanted = 1, .timeout = fetch_wait};
  block.priority = ordinary_priority;
  const StartBlock nothing{};
  core_start_req(&block, &nothing);
  return block.result;
}

// Appends batches of table 1 to the table until the route server has no further entry.
Result QELRTDOS_FETCH_LIST(RouteTable& table, std::string_view own, std::string_view node, Timeout wait) {
  const std::unique_ptr<RouteEntry[]> buffer(new (std::nothrow) RouteEntry[batch]);
  if (!buffer) return msg::no_fetch_buffer;
  TerminatedName caller_name = TerminatedName::terminated(own), target_name;
  if (const Result failure = name_on("QELRTR01.", node, target_name)) return failure;
  ResourceBlock caller{.name = caller_name.data()}, target{.name = target_name.data()};
  ParameterBlock block{.caller = &caller, .target = &target, .answer_wanted = 1, .timeout = wait};
  block.priority = ordinary_priority;
  routes::RouteRequest request{
      .function = routes::Function::list, .table = routes::Table::by_destination, .data = buffer.get()};
  RouteEntry last;
  // With 25 routes the requests bring N101 to N110, N111 to N120 and N121 to N125, each continuing
  // from the last name of the one before. A fourth finds nothing further and ends the loop with
  // ok.
  for (;;) {
    // The count goes in as the number wanted and comes back as the number delivered, so it is set
    // anew each time; otherwise a reply of 5 would make the next request ask for only 5.
    request.count = batch;
    if (const Result end = routes::rt_request_table(block, request))
      return end == rc::no_further_route ? rc::ok : end;
    if (request.count == 0) return rc::ok;
    if (const Result failure = RT_TABLE_APPEND(&table, buffer.get(), request.count, RouteTableNumber::first))
      return failure;
    // The key must point at a copy, because the next request writes its entries over the buffer.
    last = buffer[request.count - 1];
    request.key = last.name1.data();
  }
}

// Into the co-processor's segment, whose routing then finds it. The old table is freed only once no reader
// holds it; its use count is read again at once, never waited for.
Result RT_TABLE_INSTALL(RouteTable* table) {
  SharedDataSegment* shared = nullptr;
  if (const Result failure = core_getdseg(&shared)) return failure;
  // The table and each block in its chains are handed to the node one by one, and before the swap,
  // since others can reach them as soon as the segment points at them.
  give_to_node(table);
  for (RouteBlock* block : table->tables) {
    for (; block; block = block->next) give_to_node(block);
  }
  // The lock covers only the exchange of the pointer; checking and freeing the old table happen
  // after its release.
  core_req_sem(&shared->route_lock, forever);
  RouteTable* const old = std::exchange(shared->route_table, table);
  core_rel_sem(&shared->route_lock);
  if (!old) return rc::ok;
  for (int read = 0; read < use_count_reads; ++read) {
    if (old->readers == 0) return RT_TABLE_DISCARD(old);
  }
  // The new table is already installed and stays so; this result only says that the old one was
  // not freed.
  return rc::old_route_table_in_use;
}

Result QELRTDOS_FETCH(const Task& task, std::string_view node, Timeout wait) {
  RouteTable* table = nullptr;
  if (const Result failure = RT_TABLE_CREATE(&table)) return failure;
  const Result result = QELRTDOS_FETCH_LIST(*table, task.name(), node, wait);
  if (result == rc::ok) return RT_TABLE_INSTALL(table);
  // The partly filled table was never published, so it can go at once. A failure to discard it is
  // only logged, and the caller still gets the reason why the fetch failed.
  if (const Result failure = RT_TABLE_DISCARD(table)) {
    task.log(op::none, failure, LogClass::error, 0, task.name().data(), task.name().data());
  }
  return result;
}

bool is_one_of(const std::string& value, std::initializer_list<std::string_view> accepted) {
  return std::ranges::find(accepted, value) != accepted.end();
}

}  // namespace

Result QELRTDOS_PARM_CHECK(std::string_view text, FetchParameters& parameters) {
  // Each size includes the terminator, and the parser cuts longer values. Source has room for two
  // characters, so "R=RX" stays "RX" and is refused, while "T=RX" is cut to "R" and accepted.
  char node[NodeName::size() + 1] = {}, source[3] = {}, action[2] = {}, backup[2] = {};
  StartKeyword keywords[] = {{"N", ValueType::text, sizeof node, node},
                             {"R", ValueType::text, sizeof source, source},
                             {"T", ValueType::text, sizeof action, action},
                             {"B", ValueType::text, sizeof backup, backup},
                             {}};
  if (const Result failure =
          _START_PARM_PARSER(keywords, text.data(), static_cast<std::uint16_t>(text.size()))) {
    return failure;
  }
  // A keyword that is there is checked, whatever the parser thought of its value.
  const auto given = [&keywords](std::size_t index, std::string& field) {
    if (keywords[index].status != rc::keyword_absent)
      field = static_cast<const char*>(keywords[index].value.get());
  };
  // Reset only after the parser has succeeded: its failure leaves the caller's values alone, while
  // a bad keyword leaves the defaults with the values taken up to that point.
  parameters = {};
  given(0, parameters.node);
  // Only invalid_name counts as a refusal by the name check; any other result passes. An empty
  // name, as from "N=", is refused separately.
  if (QEL_VARN(parameters.node.c_str()) == rc::invalid_name || parameters.node.empty()) return bad_node;
  given(1, parameters.source);
  if (parameters.source != route_server_source) return bad_order;
  given(2, parameters.action);
  // A keyword given without a value means the same as one left out.
  if (parameters.action.empty()) parameters.action = no_action;
  if (!is_one_of(parameters.action, {stop_action, no_action})) return bad_vital_source;
  given(3, parameters.backup);
  return parameters.backup == no_backup ? rc::ok : bad_refresh;
}

int QELRTDOS_MAIN(int argc, char** argv) {
  Task task;
  ParameterBlock& block = task.block();
  TaskAddressBlock addresses;
  env_service_48(0);
  get_task_addresses(&addresses);
  // Nothing can be logged without the core, so a failed binding ends the task silently.
  if (bind_core_services(&block) != rc::ok) task.stop();

  if (argc > 1) {
    task.set_name(argv[1]);
  } else {
    // Started without a name argument, the task learns its name from the core; name() is of no use
    // before this call.
    const WhoAmIBlock room{};
    core_who_am_i(&block, &room);
    if (block.result != rc::ok) task.stop();
    if (block.type == MessageType::debug_mode) return 1;
  }
  const char* const own = task.name().data();

  if (const Result failure = core_start_res(&block)) {
    task.log(op::start_resource, failure, LogClass::error, 0, "", "");
    return 1;
  }
  // Zeroed so that a message too short to reach ack_wanted reads as wanting no acknowledgement.
  char data[start_buffer_size] = {};
  TerminatedName sender;
  ReceiveBlock receive{
      .buffer_size = sizeof data, .buffer = data, .sender = &sender, .mode = ReceiveMode::cut};
  block.timeout = start_wait;
  if (const Result failure = core_receive(&block, &receive)) {
    task.log(MessageType::start, failure, LogClass::error, 0, "", own);
    task.end();
  }
  const auto& start = *reinterpret_cast<const StartData*>(data);
  // The reported length is capped at the buffer: 100 is taken as 70. A message no longer than its
  // header leaves an empty text, which selects the default parameters.
  const std::size_t received = std::min<std::size_t>(block.length, sizeof data);
  const std::string_view text(data + sizeof start, received > sizeof start ? received - sizeof start : 0);

  FetchParameters parameters;
  // The state of the node is checked first, and the parameters are looked at only if it is right.
  // Either failure is acknowledged and logged the same way.
  Result result = QELRTDOS_CHKVER(core_level);
  if (result == rc::ok) result = QELRTDOS_PARM_CHECK(text, parameters);
  if (start.ack_wanted != 0) {
    ResourceBlock starter{.name = sender.data()};
    block.target = &starter;
    block.answer_wanted = 0;
    block.priority = ordinary_priority;
    const AckBlock ack{.result = result};
    core_start_ack(&block, &ack);
    // The starter's block goes out of scope here, so the shared parameter block must not keep
    // pointing at it.
    block.target = &task.own();
  }
  if (result != rc::ok) {
    task.log(MessageType::start, result, LogClass::error, 0, sender.data(), own);
    task.end();
  }

  result = QELRTDOS_FETCH(task, parameters.node, fetch_wait);
  if (result != rc::ok) {
    task.log(MessageType::start, routes::msg::fetch_failed, LogClass::warning, result, sender.data(), own);
    // With T=R the same message is logged again as an error, and the stop resource is started on
    // this task's own node, whatever node N named.
    if (parameters.action == stop_action) {
      task.log(MessageType::start, routes::msg::fetch_failed, LogClass::error, result, sender.data(), own);
      if (const Result failure = QELRTDOS_START_IRR10(task.name(), this_node_alias)) {
        task.log(MessageType::start, routes::msg::node_not_stopped, LogClass::warning, failure, sender.data(),
                 own);
      }
    }
  }
  if (result == rc::ok) {
    task.log(MessageType::start, routes::msg::table_loaded, LogClass::information, 0, sender.data(), own);
  } else {
    // Follows each failed fetch, including one whose new table is installed while the old one is
    // still in use.
    task.log(MessageType::start, rc::no_route_table, LogClass::error, 0, sender.data(), own);
  }
  task.end();
}

}  // namespace qel::coproc
