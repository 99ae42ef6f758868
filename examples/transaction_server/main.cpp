// The transaction server TXSERVER. For process EXAMPLE, procedure COPY answers with the request's data, and
// WAIT answers after as many milliseconds as its data give; any other procedure or process gives 16. The node
// starts it on demand.
#include <qel/resource.h>
#include <qel/transaction.h>

#include <charconv>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

using namespace qel::transaction;

namespace {

std::string_view field(const char* text, std::size_t size) { return {text, strnlen(text, size)}; }

class TransactionServer : public qel::Server {
 public:
  TransactionServer() : Server("TXSERVER.QELNODE") {}

 private:
  void serve(qel::Message message) override {
    if (message->MSGTYPE != transaction_request) {
      qel::refuse(std::move(message), qel::rc::not_served);
      return;
    }
    qel::MessageHeader* raw = message.release();
    const qel::Result decoded = TXEDECODERWA(&raw, static_cast<std::uint16_t>(Conversion::request));
    message.reset(raw);
    if (decoded != qel::rc::ok ||
        message->data().size() + sizeof(qel::DataPartLength) < sizeof(TransactionHeader)) {
      qel::answer(std::move(message), qel::rc::bad_argument, 0);
      return;
    }
    const auto& header = *reinterpret_cast<const TransactionHeader*>(&message->data_part_length());
    const std::size_t part = message->data().size() + sizeof(qel::DataPartLength);
    if (header.data_offset > part || header.request_length > part - header.data_offset) {
      qel::answer(std::move(message), qel::rc::bad_argument, 0);
      return;
    }
    const std::string_view data(reinterpret_cast<const char*>(&header) + header.data_offset,
                                header.request_length);
    const std::string_view process = field(header.process.data(), header.process.size());
    const std::string_view procedure = field(header.procedure.data(), header.procedure.size());
    qel::Result result = qel::rc::ok;
    std::string reply;
    if (process == "EXAMPLE" && procedure == "COPY") {
      reply = data;
    } else if (process == "EXAMPLE" && procedure == "WAIT") {
      unsigned milliseconds = 0;
      std::from_chars(data.data(), data.data() + data.size(), milliseconds);
      std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    } else {
      result = qel::rc::not_served;
    }
    answer_with(*message, header, reply, result);
  }

  // A new message of the reply's layout on a copy of the request's header.
  void answer_with(const qel::MessageHeader& request, const TransactionHeader& header, std::string_view data,
                   qel::Result result) {
    if (!request.wants_answer()) return;
    qel::Message reply =
        qel::with_new_data(request, sizeof header + data.size() - sizeof(qel::DataPartLength));
    if (!reply) return;
    auto& answered = *reinterpret_cast<TransactionHeader*>(&reply->data_part_length());
    answered = header;
    answered.total = static_cast<std::uint32_t>(sizeof header + data.size());
    answered.file_list_length = 0;
    answered.data_offset = sizeof header;
    answered.reply_length = static_cast<std::uint32_t>(data.size());
    answered.response_files = 0;
    std::memcpy(reinterpret_cast<char*>(&answered) + sizeof header, data.data(), data.size());
    reply->MSGRC = result;
    qel::MessageHeader* raw = reply.release();
    if (TXEENCODERWA(nullptr, &raw, static_cast<std::uint16_t>(Conversion::reply)) != qel::rc::ok) {
      qel::QEL_FREEMAIN(raw);
      return;
    }
    qel::QEL_CMD_RESP(raw);
  }
};

}  // namespace

int main(int argc, char** argv) { return TransactionServer().run(argc, argv); }
