// QELFSS00, the record-file services server: it maintains this node's record files for utilities on any node.
#include "qel/resource.h"
#include "queues/qelfss00/maintenance.h"

namespace qel::queues {
namespace {

bool in_transfer_form(const MessageHeader& message) { return message.MSGARCH != own_representation; }

// The request is the same in both forms; only a sender of another kind is told of its length by the codec.
Result check_length(MessageHeader& message) {
  if (message.body<FileUtilityRequest>()) return rc::ok;
  return in_transfer_form(message) ? rc::bad_stream : rc::bad_argument;
}

Result encode(ReturnedRecord& record) {
  TemplateOptions options = record.layout.options(true);
  options.aligned = 1;
  if (const Result failure = QEL_GET_TBUF_SIZE(&options, Direction::encode, nullptr, nullptr)) return failure;
  std::string encoded(options.produced, '\0');
  const Result result = QEL_ENCODE(&options, record.bytes.data(), encoded.data(), encoded.size());
  record.bytes = encoded;
  return result;
}

// A failure leaves the message as it is.
Result append(Message& message, ReturnedRecord& record) {
  if (const Result failure = in_transfer_form(*message) ? encode(record) : rc::ok) return failure;
  const ByteView request = message->data();
  Message longer = with_new_data(*message, request.size() + record.bytes.size());
  if (!longer) return rc::no_memory;
  copy_bytes(longer->data(), request);
  copy_bytes(longer->data().subspan(request.size()), text_bytes(record.bytes));
  message = std::move(longer);
  return rc::ok;
}

class FileServices : public Server {
 public:
  FileServices() : Server(file_utility_server) {}

 private:
  void serve(Message message) override {
    if (message->MSGTYPE != MessageType::file_utility) return Server::serve(std::move(message));
    Result result = check_length(*message);
    if (result == rc::ok) result = carry_out(message);
    // Answered whether or not it asks for that.
    message->MSGRC = result;
    QEL_CMD_RESP(message.release());
  }

  Result carry_out(Message& message) const {
    message->set_data_length(sizeof(FileUtilityRequest));
    ReturnedRecord returned;
    const Result result = maintain_file(*message->body<FileUtilityRequest>(), name(), returned);
    const Result failure = returned.bytes.empty() ? rc::ok : append(message, returned);
    if (failure == rc::ok) return result;
    log(message->MSGTYPE, failure, {.origin = message->MSGSRC.view()});
    return failure;
  }

  void serve_bare_request(void* request) override {
    log(op::none, rc::unknown_body_kind);
    Server::serve_bare_request(request);
  }
};

}  // namespace
}  // namespace qel::queues

int main(int argc, char** argv) { return qel::queues::FileServices().run(argc, argv); }
