// How the three queue services take a request apart and answer it.
#pragma once

#include <functional>

#include "qel/queue_setup.h"
#include "qel/record_template.h"
#include "qel/refusal.h"
#include "qel/resource.h"

namespace qel::queues {

struct Outcome {
  Result result = rc::ok;
  std::uint16_t reason = 0;
};

// A number in four places at least, as messages show it: an error number padded with zeros, a count with
// blanks.
std::string four_wide(std::uint16_t number, char fill = ' ');
inline std::string four_digits(std::uint16_t number) { return four_wide(number, '0'); }

// Runs `work` and gives what it throws. A result that it returns comes back as a failure without details.
template <class Work>
Refusal attempt(Work work) {
  try {
    if constexpr (std::is_void_v<decltype(work())>) {
      work();
      return {rc::ok};
    } else {
      return {work()};
    }
  } catch (const Refusal& failure) {
    return failure;
  } catch (const std::bad_alloc&) {
    return {rc::no_buffer};
  }
}

// Brings the body into our own form, lets `handler` work on it, and answers in the sender's form.
void serve_in_place(Message request, const Template& layout, std::size_t body_size,
                    const std::function<Outcome(MessageHeader&)>& handler);

template <class Body>
void serve_in_place(Message request, const std::function<Outcome(Body&, const MessageHeader&)>& handler) {
  serve_in_place(std::move(request), template_of<Body>(), sizeof(Body),
                 [&](MessageHeader& message) { return handler(*message.body<Body>(), message); });
}

// A resource that serves one type of request, which is addressed to the queue concerned.
template <class Body>
class OneRequestServer : public Server {
 public:
  OneRequestServer(std::string_view name, MessageType type) : Server(name), type_(type) {}

 private:
  virtual Outcome carry_out(Body& request, const RESNAME& queue) = 0;

  void serve(Message request) override {
    if (request->MSGTYPE != type_) return Server::serve(std::move(request));
    serve_in_place<Body>(std::move(request), [&](Body& body, const MessageHeader& message) {
      return carry_out(body, message.MSGDST);
    });
  }

  void drain(Message request) override {
    const Result reason = request->MSGTYPE == type_ ? rc::stopping : rc::not_served;
    refuse(std::move(request), reason);
  }

  MessageType type_;
};

}  // namespace qel::queues
