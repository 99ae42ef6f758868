// The requests that work on an open queue through a handle. Refusals are thrown.
#pragma once

#include "queues/qeltqr00/served_queue.h"

namespace qel::queues {

// Gives the data of the answer. The request is as long as its type demands.
std::string serve_user(ServedQueue& queue, User& user, const MessageHeader& request);

template <class Body>
std::string answer_data(const Body& body, std::string_view rest = {}) {
  return std::string(as_text(bytes_of(body))).append(rest);
}

}  // namespace qel::queues
