// The frame of a utility resource that answers requests at once and makes its listings on another thread.
// They run one after the other: two threads would be one sender to the printer, and their pages would mix.
#pragma once

#include <deque>
#include <functional>

#include "logging/listing/listing.h"
#include "qel/record_template.h"

namespace qel::logging {

class ListingServer : public Server {
 public:
  ListingServer(std::string_view name, MessageType request_type)
      : Server(name), request_type_(request_type) {}

  // As run(), but it ends the process if a listing is stuck at its printer.
  int run_to_end(int argc, char** argv);

 protected:
  using Job = std::function<void(Listing&)>;

  virtual void serve_request(Message request) = 0;

  // 0 once the job runs or has its place in the line, else rc::thread_not_started.
  Result start_listing(const ListingOrder& order, Job job);

  // Brings a request into our representation; rc::bad_argument when it is too short.
  template <class Body>
  static Result read_request(Message& request) {
    if (!request->body<Body>()) return rc::bad_argument;
    TemplateOptions options = template_of<Body>().options();
    return request->in_transfer_form() ? to_internal_form(request, options) : rc::ok;
  }

  // Answers with the message's data, which `transfer_layout` describes if they are to be converted.
  static void answer_request(Message request, Result result, const Template* transfer_layout);

  void drain(Message message) override;

 private:
  struct Task {
    ListingOrder order;
    Job job;
  };

  void serve(Message message) override;
  Result on_stop() override;

  Result start_first();
  static void PrintTask(void* server);
  bool is_end_notice(const MessageHeader& message) const;
  void FreeStack();

  MessageType request_type_;
  std::deque<Task> line_;  // the first is the thread's while there is one
  const Task* running_ = nullptr;
  void* stack_ = nullptr;
  Event busy_;
  std::atomic<bool> cancelled_ = false;
};

}  // namespace qel::logging
