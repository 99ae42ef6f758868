// QELAHR00, the alert handler: each alert raised to it is looked up by its identifier in the definition
// queue, and its text, built from the alert's own message file, is printed, queued and forwarded, and the
// alert is passed on with its inserts, as the definition says. It never answers an alert.
//
// Started on demand it ends when idle for 15 s, closing its queues first and opening them again when an
// alert comes before it could purge; started otherwise it waits for ever.
#pragma once

#include "alerts/qelahr00/alert_text.h"
#include "qel/resource.h"

namespace qel::alerts {

// Whether the handler serves the next alert after a definition read that failed so; after any other failure
// it ends once the queued alerts are served.
bool serves_on_after(Result read_failure);

class AlertHandler final : public Server {
 public:
  static constexpr std::string_view fixed_name = "QELAHR00.QELNODE";
  static constexpr Timeout idle_time = 15'000;

  AlertHandler() : Server(fixed_name, idle_time) {}

 protected:
  Result on_start(const Start& start) override;
  void on_started() override;
  void serve(Message message) override;
  void drain(Message message) override;
  bool may_stop(Message& stop) override {
    origin_ = stop->MSGSRC;
    return true;
  }
  Result on_stop() override;
  Timeout wait_time() const override;
  bool on_idle() override;
  void on_busy_again() override;
  int exit_code(Result failure) const override { return exit_code_of(failure); }

 private:
  struct OpenQueue {
    std::string name;
    std::uint32_t handle = 0;
    bool open = false;
  };

  Result AHR_OPEN();
  Result close(OpenQueue& queue);
  void close_both();
  void AHR_PROCESS(const MessageHeader& message);
  // The identifier's own definition, or its component's; the read's failure otherwise.
  Result read_definition(const AlertIdentifier& identifier, AlertHandlerDefinition& definition);
  std::optional<std::string> AHR_BUILD_TEXT(const ReceivedAlert& alert, std::string_view origin);
  std::optional<std::string> AHR_GET_MESSAGE(const AlertIdentifier& identifier,
                                             const std::vector<std::string>& inserts,
                                             std::string_view origin);
  // An alert of `origin` goes neither back to it nor to this handler, and none that this handler raised.
  bool may_forward(std::string_view origin, std::string_view destination) const;
  void skipped(std::string_view origin, std::string_view destination) const;
  void AHR_FORWARD(std::string_view origin, std::string_view destination, const AlertIdentifier& identifier,
                   const std::string& text);
  void AHR_FORWARD_INSERTS(std::string_view origin, std::string_view destination, const ReceivedAlert& alert);
  void AHR_PRINT(std::string_view origin, std::string_view printer, const std::string& text);
  void AHR_QUEUE(std::string_view origin, const std::string& text);
  // Repeats a queue call once on the queue opened again, when the queue server has forgotten the handle.
  template <class QueueCall>
  Result on_queue(OpenQueue& queue, QueueCall call);

  // A log entry whose origin is `origin`, the sender of the message being served.
  void report(Operation operation, Result result, std::uint16_t reason, std::string_view origin,
              std::string_view target, std::span<const Insert> inserts = {}) const;

  bool waits_for_ever_ = true;
  // The starter, then the sender of each message taken.
  RESNAME origin_;
  OpenQueue definitions_, texts_;
  Result texts_result_ = rc::ok;
  std::string node_directory_;
  // A definition that cannot be read ends the handler once what is queued has been served.
  std::optional<Result> ending_after_queue_;
};

}  // namespace qel::alerts
