// QELTQR00, the transaction-queue server: owns every queue of the node, and keeps the handles.
#pragma once

#include "queues/qeltqr00/served_queue.h"

namespace qel::queues {

class QueueServer : public Server {
 public:
  QueueServer() : Server(system_name::queue_server) {}

 private:
  struct Answer {
    std::string data;
    std::uint32_t opened = 0;  // the handle that the request has made
  };

  void serve(Message message) override;
  Result on_stop() override;

  void serve_request(Message request);
  Answer carry_out(const MessageHeader& request);
  std::uint32_t open(const MessageHeader& request);
  Answer describe(const MessageHeader& request);
  std::string list_users(const MessageHeader& request) const;
  void fix_lock(const MessageHeader& request);

  void close(std::uint32_t handle);
  void close_if_unused(ServedQueue& queue);
  void close_those_of(std::uint32_t process);
  void drop_resident(const MessageHeader& notice);

  std::map<const DirectoryEntry*, ServedQueue> queues_;
  std::map<std::uint32_t, ServedQueue*> handles_;
  std::map<const DirectoryEntry*, std::unique_ptr<Contents>> resident_;
};

}  // namespace qel::queues
