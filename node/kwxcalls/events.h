// The conditions and events of the device services, and the thread that reads the pipe and calls handlers.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "node/kwxcalls/kwxcalls.h"
#include "platform/core/file_descriptor.h"

namespace qel::kwx {

class Events {
 public:
  Events();
  ~Events();

  Word set_handler(std::function<void(Word)> handler);
  Word set_message_handler(MessageHandler handler);
  Word enable(Word event, bool on);
  Word read_status(Word& enabled, Word& conditions);
  Word write_status(Word conditions);
  Word write_condition(Word event, bool on);
  Word last_event();

 private:
  void run(const std::stop_token& stop);
  void read_pipe();
  bool deliver_one();
  void wake() const;

  platform::FileDescriptor pipe_, wake_up_;
  // Held while a handler runs, which may call the module.
  std::recursive_mutex mutex_;
  std::string unread_;
  Word conditions_ = 0, enabled_ = 0, last_event_ = 0;
  std::deque<Word> waiting_;
  std::function<void(Word)> handler_;
  MessageHandler message_handler_ = nullptr;
  std::jthread thread_;
};

}  // namespace qel::kwx
