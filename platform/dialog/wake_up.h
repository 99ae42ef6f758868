// The owner's side of the wake-up semaphore. It is a datagram socket with an abstract name, which can be
// watched together with the keyboard and leaves nothing behind when its process is killed.
#pragma once

#include <string>

#include "platform/core/file_descriptor.h"

namespace qel::dialog {

class WakeUp {
 public:
  // Creates the semaphore when it is first asked for. Empty when that fails.
  std::string name();
  // Readable when cleared() may have changed; negative before the semaphore exists.
  int descriptor() const { return socket_.get(); }
  bool cleared();

 private:
  platform::FileDescriptor socket_;
  bool cleared_ = false;
};

}  // namespace qel::dialog
