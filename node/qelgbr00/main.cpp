// QELGBR00, the bridge to the device services: logs their events, passes them on to a partner resource, and
// stops the node when the power fails.
#include <atomic>

#include "node/qelgbr00/device_services.h"
#include "node/qelgbr00/parameters.h"
#include "qel/bridge/insert.h"
#include "qel/bridge/msg.h"
#include "qel/common.h"
#include "qel/record_files.h"
#include "qel/record_template.h"
#include "qel/resource.h"
#include "runtime/system/configuration/configuration.h"

namespace qel::bridge {
namespace {

using kwx::Word;

// What the partner is told besides event numbers.
constexpr Word bridge_stopped = 98, bridge_started = 99;
// The first is the reason that stop_node sends and may_stop looks for; the second is what
// record_end_cause stores.
constexpr std::uint16_t stop_for_device_failure = 1, ended_by_device_failure = 6;

// With none an event is ignored, with report it is logged and told to the partner, and with
// report_once it is also disabled afterwards. With power_failure the node may be stopped.
enum class Reaction { none, report, report_once, power_failure };
struct Condition {
  std::uint16_t text = 0;  // in the insert-text file
  Reaction reaction = Reaction::none;
};
// The index is the event number: event 3 is the temperature, event 10 the key switch. A text of 0
// marks a number that has nothing to report.
constexpr Condition conditions[kwx::event_count] = {{},
                                                    {},
                                                    {insert::memory_error},
                                                    {insert::temperature_too_high, Reaction::report},
                                                    {insert::fan_failure, Reaction::report},
                                                    {insert::battery_low, Reaction::report},
                                                    {insert::battery_failure, Reaction::report},
                                                    {insert::power_glitch},
                                                    {insert::power_failure, Reaction::power_failure},
                                                    {insert::power_restored},
                                                    {insert::key_switch_turned, Reaction::report_once},
                                                    {insert::watchdog_expired},
                                                    {},
                                                    {},
                                                    {insert::reset_from_outside},
                                                    {insert::restart_after_hard_error}};
// A row added or lost further up would shift the numbers, and this would then fail to compile.
static_assert(conditions[kwx::power_failure_event].reaction == Reaction::power_failure);

// on_start sets the options and the handler, and on_started lets the events come. From then on
// react runs on the thread of the device services, while starting and stopping belong to the
// resource itself. How the stop came about decides in may_stop what on_stop has to do.
class Bridge : public Server {
 public:
  // The event handler is a plain function that gets no object, so it reaches the bridge through
  // this pointer.
  Bridge() : Server("QELGBR00") { instance_ = this; }

 private:
  Result on_start(const Start& start) override {
    // The result becomes the bridge's own message, while number keeps what the device service
    // returned, so the log shows both.
    Result result = read_parameters(start.text, parameters_), number = result;
    if (result == rc::ok && (number = set_up_services()) != rc::ok) result = msg::service_failed;
    if (result != rc::ok) log(MessageType::start, result, {.origin = start.sender.view(), .number = number});
    return result;
  }
  bool logs_failed_start() const override { return false; }

  Result set_up_services() const {
    if (const Result failure = set_options()) return failure;
    Word enabled = 0, pending = 0;
    if (const Result failure = KWXREADSTATUS(&enabled, &pending)) return failure;
    // The lowest bit belongs to event 0, and each turn shifts the next one down. With events 3 and
    // 8 pending the value is 0x108: bit 3 is logged, and bit 8 is passed over because it is the
    // power failure.
    for (const auto& [text, reaction] : conditions) {
      if ((pending & 1) != 0 && text != 0 && reaction != Reaction::power_failure) {
        log(MessageType::start, msg::condition_pending,
            {.log_class = LogClass::information, .inserts = {text}});
      }
      pending >>= 1;
    }
    // Written only after the loop has logged what was pending.
    if (const Result failure = KWXWRITESTATUS(0)) return failure;
    return KWXSETEVENTHANDLER(QELGBR00_EVENT, kwx::Registration::first);
  }

  Result set_options() const {
    using enum kwx::HardErrorAction;
    Result result = parameters_.disable_battery_limit ? KWXDISABLEBATTLIMIT() : rc::ok;
    if (result == rc::ok && parameters_.glitch_time) result = KWXSETGLITCHTIME(*parameters_.glitch_time);
    if (result == rc::ok) result = KWXSETHARDERRACTION(parameters_.restart_on_hard_error ? restart : halt);
    // Without a W parameter the watchdog is left as it is.
    if (result != rc::ok || !parameters_.watchdog) return result;
    return *parameters_.watchdog ? KWXENABLEWATCHDOG() : KWXDISABLEWATCHDOG();
  }

  void on_started() override {
    // Sent before the events are enabled, so the partner hears of the start before any event
    // number.
    tell_partner(bridge_started, no_wait);
    if (const Result failure = checked(KWXENABLEEVENT(kwx::all_events), MessageType::start)) end(failure);
  }

  // On the thread of the device services.
  static void QELGBR00_EVENT(Word event) {
    // The number is checked before it becomes an index into the conditions.
    Result result = event < kwx::event_count ? instance_->react(event) : rc::ok;
    // After an event that is ignored too, or it would be the last.
    if (result == rc::ok)
      result = instance_->checked(KWXSETEVENTHANDLER(QELGBR00_EVENT, kwx::Registration::again));
    if (result == rc::ok) return;
    // Stored before the stop is requested, so that may_stop finds it and does not take the stop
    // for an orderly one.
    instance_->handler_failure_ = result;
    instance_->request_stop(instance_->name());
  }

  Result react(Word event) {
    const auto& [text, reaction] = conditions[event];
    if (reaction == Reaction::none) return rc::ok;
    if (const Result failure = checked(KWXWRITESTATUSBIT(event, 0))) return failure;
    if (reaction == Reaction::power_failure) {
      log(op::none, msg::power_failed);
      // P=U leaves the reaction to the partner. When it cannot be told, the bridge stops the node
      // after all, and the changed parameter also makes on_stop restart the machine.
      if (!tell_partner(event, parameters_.partner_wait)) parameters_.stop_on_power_failure = true;
      return parameters_.stop_on_power_failure ? stop_node() : rc::ok;
    }
    log(op::none, msg::event_reported, {.log_class = LogClass::warning, .inserts = {text}});
    tell_partner(event, parameters_.partner_wait);
    // The key switch is thus reported once and then stays silent while the bridge runs.
    return reaction == Reaction::report_once ? checked(KWXDISABLEEVENT(event)) : rc::ok;
  }

  bool may_stop(Message& command) override {
    device_failure_ = read_start(*command).reason == stop_for_device_failure;
    // A stop is orderly when neither a device failure nor a failed handler led to it; only then is
    // the partner told that the bridge has stopped.
    orderly_stop_ = !device_failure_ && handler_failure_ == rc::ok;
    if (device_failure_) command.reset();
    return true;
  }

  Result on_stop() override {
    const Result disabled = checked(KWXDISABLEEVENT(kwx::all_events));
    if (orderly_stop_) tell_partner(bridge_stopped, no_wait);
    if (!device_failure_) return disabled != rc::ok ? disabled : handler_failure_.load();
    // The cause is stored before the services are called, since a restart would leave no time for
    // it. A failure to store it is logged and does not hold them up.
    if (const Result failure = record_end_cause()) log(op::none, failure);
    if (const Result failure = checked(KWXSERVICEDACFAIL())) return failure;
    return parameters_.stop_on_power_failure ? checked(KWXRESTART()) : rc::ok;
  }

  bool tell_partner(Word word, Timeout wait) const {
    // Having no partner counts as success, so that react does not take it for a partner that
    // failed to answer.
    if (parameters_.partner.blank()) return true;
    TemplateOptions options = template_of<I16>().options(true);
    options.aligned = 1;
    Call block = call(parameters_.partner.view(), wait);
    block.work_area = &options;
    const SendBlock send{sizeof word, &word};
    const Result result = QEL_SEND(&block, &send);
    if (result != rc::ok) log(MessageType::data, result, {.destination = parameters_.partner.view()});
    return result == rc::ok;
  }

  Result stop_node() const {
    // The reason goes along as the start data; may_stop compares the reason in its stop command
    // with the same number.
    const Result result = request_start(system_name::stopper, as_text(bytes_of(stop_for_device_failure)));
    // A node that is stopping already needs nothing more.
    if (result == rc::ok || result == rc::start_refused || result == rc::stopping) return rc::ok;
    log(MessageType::start, result, {.destination = system_name::stopper});
    return result;
  }

  // For the programs of the next start.
  Result record_end_cause() const {
    const RecordFile segments(
        make_path(locate_segment<NodeSegment>()->directory.view(), system::segments_file), name());
    return change_stored_segment<NodeSegment>(
               segments, [](NodeSegment& node) { node.end_cause = ended_by_device_failure; })
        .first_failure();
  }

  // Logs the number that a device service returned and replaces it with the one result that
  // callers pass on.
  Result checked(Result of_service, Operation operation = op::none) const {
    if (of_service == rc::ok) return rc::ok;
    log(operation, msg::service_failed, {.number = of_service});
    return msg::service_failed;
  }

  static inline Bridge* instance_ = nullptr;
  Parameters parameters_;
  // Atomic because the handler writes it on the thread of the device services and the resource
  // reads it on its own.
  std::atomic<Result> handler_failure_ = rc::ok;
  bool device_failure_ = false, orderly_stop_ = false;
};

}  // namespace
}  // namespace qel::bridge

int main(int argc, char** argv) { return qel::bridge::Bridge().run(argc, argv); }
