// What the queue services throw inside themselves to end a request.
#pragma once

#include <string>

#include "qel/queue_setup.h"

namespace qel::queues {

struct Failure {
  Result result;
  std::uint16_t reason = 0;  // an error number of the platform, or the code of the server that refused
  std::string path;          // of the file concerned
  SetupField field = SetupField::none;
};

inline void must(Result result) {
  if (result != rc::ok) throw Failure{result};
}

}  // namespace qel::queues
