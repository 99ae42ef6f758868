// The network-management resource QELNMR00: it turns the alert requests that base loggers send into alert
// major vectors for the host's network-management product, and relays what it cannot forward to a partner
// node or holds it for a later try.
//
// Its own queue is served by the server frame on the main thread, which hands data messages on to the request
// queue. The request thread takes them from there and from the held-record queue. Whether that thread runs is
// decided under one lock by both threads, so that no message waits on the request queue with nobody to take
// it, and the program ends only when no request thread runs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "alerts/qelnmr00/forwarding.h"
#include "alerts/tables/digits.h"
#include "qel/resource.h"
#include "qel/semaphores.h"

namespace qel::alerts {

// What the program reads at its start: node information and the texts of the labels file.
struct Settings {
  unsigned retry_limit = 0;
  unsigned retry_delay = 0;
  std::array<DirectoryEntry*, 2> partners{};  // names 1 and 2; null when not usable
  std::array<RESNAME, 2> partner_names;
  RESNAME filter_table, definition_table, request_queue, held_queue;
  DirectoryEntry* request_entry = nullptr;
  DirectoryEntry* held_entry = nullptr;
  std::string product_name;  // of this program
  std::string host_word;     // start words that choose a destination
  std::string workstation_word;
  std::string hierarchy_name;
  DigitSet digits;
};

class NetworkManagement final : public Server {
 public:
  static constexpr std::string_view fixed_name = "QELNMR00.QELNODE";
  static constexpr Timeout idle_time = 15'000;

  // The program's own arguments, which may name destinations.
  explicit NetworkManagement(std::vector<std::string> arguments)
      : Server(fixed_name, idle_time),
        arguments_(std::move(arguments)),
        forwarder_(
            [this](std::uint16_t message, const LogDetails& details) { log(op::none, message, details); }) {}

 protected:
  Result on_start(const Start& start) override;
  void on_started() override;
  Result on_start_again(const Start& start) override;
  int exit_code(Result failure) const override { return exit_code_of(failure); }
  void serve(Message message) override;
  void drain(Message message) override;
  Result on_stop() override;
  Timeout wait_time() const override;
  bool on_idle() override;
  void on_woken() override;
  bool logs_failed_start() const override { return false; }
  void on_not_opened(std::string_view name, Result failure, bool node_running) override;

 private:
  Result read_texts();
  Result read_settings();
  Result check_names();
  Result start_queue(const RESNAME& queue);
  void take_destination_words(const Start& start);

  // Hands a data message on to the request queue, and sees that a request thread takes it.
  Result pass_on(Message message, bool start_thread);
  void dismiss(Message message);
  bool work_waiting();
  // Both with thread_lock_ held.
  void start_request_thread(std::unique_lock<std::mutex>& held);
  void stop_request_thread();

  // The request thread.
  static void request_thread_entry(void* program);
  void run_request_thread();

  void log(Operation operation, std::uint16_t message, LogDetails details = {}) const;

  std::vector<std::string> arguments_;
  Settings settings_;
  std::atomic<bool> host_flag_{false}, workstation_flag_{false};
  bool try_end_at_once_ = true;  // after a start that found nothing to do
  bool node_ending_ = false;
  bool fatal_receive_ = false;  // read after the thread has been joined

  // Guards the decision to start or end the request thread, and the pause of its table waits.
  std::mutex thread_lock_;
  std::condition_variable stopping_;
  bool thread_running_ = false;
  Forwarder forwarder_;
  std::atomic<bool> request_stop_{false};
  void* thread_handle_ = nullptr;
  Event thread_ended_;  // set while a request thread runs

  friend class RequestThread;
};

}  // namespace qel::alerts
