// QELPSR01, the printer output resource: it starts and stops the node's printers, each of which is served
// by a thread of this program.
#include <algorithm>
#include <list>

#include "spool/common/start_numbers.h"
#include "spool/qelpsr01/printer.h"

namespace qel::spool {
namespace {

constexpr std::size_t most_printers = 10;
// The logger may print what it logs, so entries about the start wait until the printers have settled.
constexpr Timeout settling_time = 5'000;
constexpr Timeout milliseconds_per_second = 1000;

// Absent and zero values of PRTO and PRME leave the defaults of OutputSettings. PRTO counts
// seconds, so PRTO=1 gives a timeout of 1000 milliseconds.
OutputSettings read_settings(StartNumbers& numbers) {
  OutputSettings settings;
  if (const std::uint16_t seconds = numbers.value("PRTO").value_or(0)) {
    settings.job_timeout = seconds == StartNumbers::unlimited ? forever : seconds * milliseconds_per_second;
    numbers.note_taken("PRTO");
  }
  if (const std::uint16_t errors = numbers.value("PRME").value_or(0)) {
    settings.most_errors = errors;
    numbers.note_taken("PRME");
  }
  // Absent counts as 1. A value above 1 is noted as refused, and the line end stays on.
  const std::uint16_t line_end = numbers.value("PRAN").value_or(1);
  settings.line_end_after_job = line_end != 0;
  if (line_end == 0) numbers.note_taken("PRAN");
  if (line_end > 1) numbers.note_refused("PRAN");
  return settings;
}

// Carries out start and stop commands on the program's main thread, which alone changes the list
// of printers, while each Printer prints on a thread of its own. Automatic printers take the same
// path as later ones: on_start requests their start, then takes the commands from its own queue
// and hands them to serve.
class PrinterOutput : public Server {
 public:
  PrinterOutput() : Server("QELPSR01.QELNODE") {}

 private:
  Result on_start(const Start& start) override {
    parameters_.emplace(start, std::initializer_list<const char*>{"PRTO", "PRME", "PRAN"});
    settings_ = read_settings(*parameters_);

    bool any = false;
    for (DirectoryEntry* printer = nullptr;
         QEL_GETNEXT_RD(&printer, printer, &entry(), Kind::printer) == rc::ok;) {
      if (!printer->status.has(Status::automatic) || printer->status.has(Status::definition_removed))
        continue;
      // Only a start that cannot be requested fails the whole program. A printer that later fails
      // to start is logged by serve, and the others go on.
      if (const Result refusal = request_start(printer->name.view())) {
        log(MessageType::start, refusal, {.destination = printer->name.view()});
        return refusal;
      }
      any = true;
    }
    // Before the acknowledgement, so that the programs that start next find their printers ready.
    while (Message command = take(no_wait, name()).message) serve(std::move(command));
    // Without an automatic printer there is nothing to wait for, so the parameters can be logged
    // at the first idle moment.
    settled_ = any ? settling_time : no_wait;
    return rc::ok;
  }
  bool logs_failed_start() const override { return false; }

  void serve(Message message) override {
    const MessageType type = message->MSGTYPE;
    DirectoryEntry* printer = message->MSGDSTCB.shared();
    if (!printer || (type != MessageType::start && type != MessageType::stop)) {
      refuse(std::move(message), rc::not_served);
      return;
    }
    const Outcome outcome =
        type == MessageType::start ? start_printer(*printer, *message) : stop_printer(*printer);
    if (type == MessageType::start && outcome.result != rc::ok) {
      log(type, outcome.result,
          {.origin = message->MSGSRC.view(),
           .destination = message->MSGDST.view(),
           .number = outcome.reason});
    }
    acknowledge(std::move(message), outcome.result, outcome.reason);
  }

  Outcome start_printer(DirectoryEntry& entry, const MessageHeader& command) {
    if (entry.kind != Kind::printer || !entry.status.has(Status::defined_at_run_time))
      return {rc::not_configured};
    if (printers_.size() == most_printers) return {rc::too_many_printers};
    if (const Result refusal = QEL_START_CB(&entry, &command)) return {refusal};

    // From here on the Printer owns the control block that QEL_START_CB started, so taking it off
    // the list is enough to undo a failed start.
    Printer& printer = printers_.emplace_back(*this, entry, settings_);
    // A printer that is stopping does not count, though it may still be in the list. Devices PRN
    // and LPT1 count as one, since both get the path of LPT1.
    const bool taken = std::ranges::any_of(printers_, [&](const Printer& other) {
      return &other != &printer && !other.stopping() && other.shares_device_with(printer);
    });
    const Outcome outcome = taken ? Outcome{rc::device_in_use} : printer.start();
    if (outcome.result != rc::ok) printers_.pop_back();
    return outcome;
  }

  Outcome stop_printer(DirectoryEntry& entry) {
    // Removal runs the destructor, which ends the thread and purges the control block, so the stop
    // is acknowledged only after that. For a printer that is not in the list, a control block left
    // on its entry is purged below.
    if (printers_.remove_if([&](const Printer& printer) { return &printer.entry() == &entry; }) != 0)
      return {};
    if (entry.kind == Kind::printer && entry.record) QEL_PURGE_CB(&entry);
    return {rc::stopping};
  }

  bool outlives(Result failure) override {
    outlive_failed_take(*this, failure, entry());
    return true;
  }

  // Bounded only until the parameters have been logged. The first idle moment logs and drops them,
  // and from then on the wait is for messages alone.
  Timeout wait_time() const override { return parameters_ ? settled_.remaining() : forever; }
  bool on_idle() override {
    log_parameters();
    return false;
  }

  Result on_stop() override {
    log_parameters();
    // All are asked before the first is destroyed, so the threads wind up side by side and not one
    // after another.
    for (Printer& printer : printers_) printer.ask_to_stop();
    printers_.clear();
    return rc::ok;
  }

  void log_parameters() {
    if (parameters_) parameters_->log(*this);
    // Makes a second call do nothing, such as the one from on_stop after on_idle has logged.
    parameters_.reset();
  }

  OutputSettings settings_;
  std::optional<StartNumbers> parameters_;  // until they have been logged
  Deadline settled_ = no_wait;
  // A list, because each thread holds a pointer to its Printer, whose address must not change
  // while others come and go.
  std::list<Printer> printers_;
};

}  // namespace
}  // namespace qel::spool

int main(int argc, char** argv) { return qel::spool::PrinterOutput().run(argc, argv); }
