// QELSURA0, the queue set-up resource: defines, changes, deletes and describes the node's queues.
#include "queues/qelsura0/setup.h"
#include "queues/service/serving.h"

namespace qel::queues {
namespace {

// Answers both shapes of request through one path: a plain queue's description is widened to a
// table description, so Setup has to know only that one layout. Setup works straight on the
// message's description, which then goes back as the answer.
class SetupServer : public Server {
 public:
  SetupServer() : Server(system_name::queue_setup, usual_idle_time) {}

 private:
  void serve(Message request) override {
    if (request->MSGTYPE == MessageType::table_init) {
      serve_in_place<TableDescription>(std::move(request), [&](auto& table, auto& message) {
        return carry_out(Kind::keyed_queue, table, message);
      });
    } else if (request->MSGTYPE == MessageType::queue_init) {
      serve_in_place<QueueDescription>(std::move(request), [&](auto& queue, auto& message) {
        // A plain request has only a head and a tail, so the key fields keep their defaults.
        TableDescription table{.head = queue.head, .tail = queue.tail};
        const Outcome outcome = carry_out(Kind::plain_queue, table, message);
        // Copied back after a refusal too, because the failed field and path are in the tail.
        queue = {table.head, table.tail};
        return outcome;
      });
    } else {
      acknowledge(std::move(request), rc::unknown_function);
    }
  }

  Outcome carry_out(Kind kind, TableDescription& description, const MessageHeader& request) const {
    constexpr void (Setup::*functions[])() = {&Setup::define, &Setup::change, &Setup::remove,
                                              &Setup::describe};
    const Refusal failure = attempt([&] {
      // Function codes count from 1: code 1 gives index 0, define, and code 4 gives describe. Code
      // 0 wraps round to a huge index, so the one comparison below refuses it along with 5 and
      // above.
      const std::size_t index = static_cast<std::size_t>(description.head.function.get()) - 1;
      if (index >= std::size(functions)) return rc::unknown_body_kind;
      (Setup(*this, kind, description).*functions[index])();
      return rc::ok;
    });
    // Written after a success as well, so that a value sent in with the request does not come back
    // as an answer.
    description.tail.failed_field = failure.request_field.as<SetupField>();
    report(failure, description, request);
    return {failure.result, failure.reason};
  }

  // Only failures that concern a file are logged and put a path in the answer; after others
  // failed_path stays as it is.
  void report(const Refusal& failure, TableDescription& description, const MessageHeader& request) const {
    const bool has_error_number = failure.result == rc::write_error || failure.result == rc::open_error;
    if (!has_error_number && failure.result != rc::queue_file_missing) return;
    description.tail.failed_path = failure.path;
    std::vector<LogInsert> inserts{failure.path};
    // The error number goes in front of the path. A missing file has no such number and is logged
    // with its path alone.
    if (has_error_number) inserts.insert(inserts.begin(), four_digits(failure.reason));
    log(request.MSGTYPE, failure.result,
        {.origin = request.MSGSRC.view(), .number = failure.reason, .inserts = std::move(inserts)});
  }
};

}  // namespace
}  // namespace qel::queues

int main(int argc, char** argv) { return qel::queues::SetupServer().run(argc, argv); }
