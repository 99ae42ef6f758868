// What crosses to the SQL library and its server from a node of another representation: a statement
// request in the transfer form, made local and read as the server reads it; a status request; a stop; and an
// answer in the transfer form, rebuilt in the local form as the library rebuilds it.
#include "api/qelcls04/transfer.h"
#include "api/qeldbr00/request_reader.h"
#include "runtime/system/qelirr00/system_templates.h"
#include "tests/bare_node/bare_node.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qel;
  using namespace qel::sql;
  static test::BareNode node;
  static const Result loaded = system::load_system_templates();
  if (loaded != rc::ok) return 0;
  fuzz::Input input(data, size);
  // The low five bits choose the request code, the high three what comes.
  const std::uint8_t choice = input.byte();
  const auto code = MessageType(request::first + (choice & 0x1F) % 22);
  const std::uint32_t claimed = input.byte() | input.byte() << 8;
  Message message = new_message(code, "FUZZ", "QELDBR00", input.rest());
  if (!message) return 0;
  // The length word as the sender wrote it, whatever the message holds.
  message->data_part_length() = claimed;
  message->form.set(FormFlag::transfer);
  switch (choice >> 5) {
    case 1: {
      transfer::Parts parts;
      std::vector<std::byte> written;
      if (transfer::read_parts(*message, transfer::Kind::answer, parts) == rc::ok)
        (void)transfer::write_parts(parts, transfer::Kind::answer, false, header_area_size, written);
      return 0;
    }
    case 2:
      message->MSGTYPE = MessageType::stop;
      break;
    default:
      if (code == request::status) {
        std::vector<std::byte> local;
        if (server::decode_status(message->data(), local) == rc::ok) (void)server::read_status(local);
        return 0;
      }
      break;
  }
  MessageHeader* raw = message.release();
  const Result decoded = QEL_DBDT_NEWRWA(&raw, nullptr, nullptr);
  message.reset(raw);
  if (decoded == rc::ok && is_statement(message->MSGTYPE))
    (void)server::read_request(message->MSGTYPE, transfer::data_part(*message), message->MSGDATAOFF);
  return 0;
}
