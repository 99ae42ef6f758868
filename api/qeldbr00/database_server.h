// QELDBR00, the database server: runs the statements of the SQL library on SQLite, with a connection and a
// unit of work for each of its clients' connections.
#pragma once

#include "api/qeldbr00/connection.h"
#include "qel/resource.h"

namespace qel::sql::server {

class DatabaseServer : public Server {
 public:
  DatabaseServer() : Server("QELDBR00.QELNODE") {}

 private:
  Result on_start(const Start&) override;
  void serve(Message message) override;
  Result on_stop() override;

  void serve_statement(Message request);
  void serve_status(Message request);
  // A client on another node that fails, or whose node fails, is gone: its connections end, rolled back.
  void take_notice(Message notice);
  Connection* connection_for(const MessageHeader& request, const ReadRequest& read, Result& refusal);
  std::uint32_t connect(const MessageHeader& request);
  void end_connections_of(std::uint32_t process);

  std::string path_;
  std::map<std::uint32_t, std::unique_ptr<Connection>> connections_;
};

}  // namespace qel::sql::server
