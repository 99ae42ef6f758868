// QELSCMRD sends the master's table files, for a utility that runs on another node.
#include "security/table_copy/table_files.h"

namespace qel::security {
namespace {

class FileSender : public Server {
 public:
  FileSender() : Server(file_sender) {}

 private:
  void serve(Message message) override {
    if (message->MSGTYPE != MessageType::data) return Server::serve(std::move(message));
    // The sender is judged before its request is decoded. One that may not copy tables causes a
    // log entry and gets no reply.
    if (!copies_tables(message->MSGSRC)) {
      return SC_LOG_ERROR(*this, rc::access_denied, 0, message->MSGTYPE, message->MSGSRC);
    }
    // The body counts only when it was decoded and is long enough for a CopyMasterRequest.
    // Otherwise a default request takes its place, so the steps below still have one to answer
    // with.
    const bool whole = decode_described(message) == rc::ok && message->body<CopyMasterRequest>();
    CopyMasterRequest request = whole ? *message->body<CopyMasterRequest>() : CopyMasterRequest();
    const std::optional<TableFile> file = copied_file(request.file.view());
    request.result = file ? SC_SEND_TABLE_FILE(*this, *file, request.node) : msg::file_not_sent;
    // A reply that cannot be sent ends the server.
    if (const Result failure = send_copy_request(*this, message->MSGSRC, request)) end(failure);
  }
};

}  // namespace
}  // namespace qel::security

int main(int argc, char** argv) { return qel::security::FileSender().run(argc, argv); }
