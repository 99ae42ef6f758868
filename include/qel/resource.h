// The frame of a program (VARUVARI): being a resource, and the life cycle of a server.
//
//   class Echo : public qel::Server {
//    public:
//     Echo() : Server("ECHO.QELNODE", qel::usual_idle_time) {}
//     void serve(qel::Message request) override { qel::answer(std::move(request), qel::rc::ok); }
//   };
//   int main(int argc, char** argv) { return Echo().run(argc, argv); }
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "qel/messaging.h"

namespace qel {

// A text, or the number of a text in the insert-text file.
using LogInsert = std::variant<std::string, std::uint16_t>;

struct LogDetails {
  LogClass log_class = LogClass::error;
  std::string_view origin;       // empty: the logging resource
  std::string_view destination;  // likewise
  std::uint16_t number = 0;      // shown with the entry
  std::vector<LogInsert> inserts;
  bool central_copy = true;
};

// Logs in the name of `resource`, from any thread, without waiting.
Result log_as(std::string_view resource, Operation operation, std::uint16_t message,
              const LogDetails& details = {}) noexcept;

struct Taken {
  Result result = rc::ok;  // as QEL_DELMSG
  Message message;
};

// Takes from any queue; the calling thread need not hold its lock.
Taken take_from(DirectoryEntry& entry, Timeout timeout, std::string_view sender = {}) noexcept;

// This process as a named resource. Once it is open, any thread may use it. It purges itself when it goes.
class Resource {
 public:
  Resource() = default;
  virtual ~Resource() { purge(); }
  Resource(const Resource&) = delete;
  Resource& operator=(const Resource&) = delete;

  // Joins the node and becomes `name`, which need not be defined. A name without a node part is this node's.
  Result open(std::string_view name);
  // The same under the name for which the node launched this process; under `otherwise` if it did not.
  Result open_as_launched(std::string_view otherwise);
  // The same under a name made of `prefix` and the process's number, for a command that runs briefly.
  Result open_unique(std::string_view prefix);

  std::string_view name() const { return name_.view(); }
  DirectoryEntry& entry() const { return *entry_; }
  bool launched_by_node() const { return launched_; }

  // A parameter block from this resource to `target`.
  Call call(std::string_view target, Timeout timeout = forever) const { return {name(), target, timeout}; }

  Taken take(Timeout timeout, std::string_view sender = {}) const {
    return take_from(*entry_, timeout, sender);
  }
  Result send(std::string_view target, ByteView data, Timeout timeout = forever) const;

  void log(Operation operation, std::uint16_t message, const LogDetails& details = {}) const {
    log_as(name(), operation, message, details);
  }

  // Both return once the command is queued; with `ack_wanted` the acknowledgement comes on the own queue.
  Result request_start(std::string_view target, std::string_view text = {}, bool ack_wanted = false) const;
  Result request_stop(std::string_view target, bool ack_wanted = false) const;
  // Both wait for the acknowledgement and give its result. Other messages stay on the queue.
  Result start_resource(std::string_view target, std::string_view text, Timeout timeout) const;
  Result stop_resource(std::string_view target, Timeout timeout) const;

  void mark_started() const;
  void mark_stopped() const;
  // False when a message has arrived, which must then be taken.
  bool purge_if_idle();
  void purge();

 private:
  Result await_acknowledgement(std::string_view target, MessageType type, Timeout timeout) const;

  RESNAME name_;
  DirectoryEntry* entry_ = nullptr;
  std::uint32_t process_ = 0;
  bool launched_ = false;
};

// What a start message says.
struct Start {
  StartCause cause = StartCause::request;
  std::uint16_t reason = 0;
  RESNAME sender;
  std::string text;             // keyword text, or positional bytes
  Result text_result = rc::ok;  // why a text that came in transfer form could not be read
};

// Reads the data of a start or stop message.
Start read_start(const MessageHeader& message);

// What a resource logs of its start parameters: one that it took, with its value; one that it refused; or a
// failure to read them.
struct StartRemark {
  std::uint16_t message = 0;
  LogClass log_class = LogClass::error;
  std::vector<LogInsert> inserts;

  static StartRemark taken(std::string_view keyword, std::int64_t value);
  static StartRemark refused(std::string_view keyword);

  // With the resource that started it, when it is known.
  void log(const Resource& self, std::string_view origin = {}) const;
};

inline constexpr Timeout usual_idle_time = 180'000;

// A failure as a process's exit code, which keeps only the low byte: a number whose low byte is zero becomes
// 1, so that no failure reads as success.
int exit_code_of(Result failure);

// The notice that a process of this node has ended, which only the node's supervisor sends, to the programs
// that are told of deaths; null for any other message, and for a notice that another program made.
const ProcessEndedData* process_end_notice(const MessageHeader& message) noexcept;

// A program that is started, serves its queue on one thread, and ends on a stop or when it is idle.
class Server : public Resource {
 public:
  // `name` is for a run from a shell without an argument; the program then starts at once with its
  // configured start data. After `idle_time` without a message it ends.
  explicit Server(std::string_view name, Timeout idle_time = forever)
      : default_name_(name), idle_time_(idle_time) {}

  // Returns the exit code: 0, or exit_code() of the failure that ended the program.
  int run(int argc = 0, char** argv = nullptr);

 protected:
  // The result is acknowledged. A failure is also logged, and ends the program without on_stop().
  virtual Result on_start(const Start&) { return rc::ok; }
  // After the acknowledgement. A program that runs once does its work here and calls end().
  virtual void on_started() {}
  // A start that comes while the program runs; the result is acknowledged.
  virtual Result on_start_again(const Start&) { return rc::start_refused; }
  // The exit code after `failure` has ended the program or its start. A program whose exit code names the
  // failure gives exit_code_of(failure).
  virtual int exit_code(Result /*failure*/) const { return 1; }

  // Every message but the program's own start and stop; those of the resources it owns come here too.
  virtual void serve(Message message) { refuse(std::move(message), rc::not_served); }
  // A file or disk-queue request, which is to be completed and never freed.
  virtual void serve_bare_request(void* request);

  // False leaves the program running; answer the stop here if it is to be answered.
  virtual bool may_stop(Message&) { return true; }
  // Each message that is still queued behind an accepted stop.
  virtual void drain(Message message) { refuse(std::move(message), rc::stopping); }
  // Puts things away before the purge, after a stop, end() or the end of the node; the result is
  // acknowledged. After an idle end it is called when the purge has succeeded.
  virtual Result on_stop() { return rc::ok; }

  // How long to wait for the next message, and what to do when none came: true tries to end.
  virtual Timeout wait_time() const { return idle_time_; }
  virtual bool on_idle() { return true; }
  // A message arrived after on_idle() said true.
  virtual void on_busy_again() {}
  // wake_readers() was called for this program.
  virtual void on_woken() {}
  // Taking the next message failed, but not because the node has gone: true goes on, false ends.
  virtual bool outlives(Result /*failure*/) { return false; }
  // False keeps the frame from logging a failed start that on_start() has logged itself.
  virtual bool logs_failed_start() const { return true; }
  // The program could not become the resource `name`: the node does not run, or it does but refused the
  // name. Logged by default where the node runs; a program run from a shell may tell its operator.
  virtual void on_not_opened(std::string_view name, Result failure, bool node_running);

  // Ends the program once the current handler returns. Queued messages are left to the core.
  void end(Result result = rc::ok) { ending_ = result; }
  // From on_start(): the program runs on and serves its queue, but its start is acknowledged with
  // `result`, and it is not marked started.
  void acknowledge_start_with(Result result) { start_acknowledgement_ = result; }

 private:
  Result start();
  void dispatch(Taken taken);
  void stop(Message command);

  RESNAME default_name_;
  Timeout idle_time_;
  std::optional<Result> ending_;
  Result start_acknowledgement_ = rc::ok;
  Message stop_command_;
};

// The request that _GETREQ took.
struct RequestContext {
  MessageHeader* message = nullptr;
};

extern "C" {
// Both leave null in the caller's variable.
Result _SYSACK(MessageHeader** message, Result code) noexcept;
Result _SYSREJ(MessageHeader** message, Result reason) noexcept;
// With `wait` 0 it never waits. Nothing to take gives rc::timed_out.
Result _GETREQ(DirectoryEntry* own, Timeout timeout, std::uint16_t wait, RequestContext* context) noexcept;
Result _LOGERROR(std::uint16_t operation, std::uint16_t message, LogClass log_class, std::uint16_t number,
                 const char* destination, const char* origin, const char* resource,
                 std::uint16_t insert_count, const Insert* inserts) noexcept;
}

}  // namespace qel
