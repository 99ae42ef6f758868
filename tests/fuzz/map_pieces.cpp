// The first piece of a message from a MAP/MMS partner whose headers travel in transfer form: its header
// decoded into the internal form, and the checks that every arrival passes before its length is trusted.
#include <cstdlib>

#include "runtime/system/qelirr00/system_templates.h"
#include "tests/bare_node/bare_node.h"
#include "transport/common/intake.h"
#include "transport/qelmar00/transfer_form.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qel;
  static test::BareNode node;
  static const Result loaded = system::load_system_templates();
  if (loaded != rc::ok) std::abort();
  const transport::TransferForm* form = transport::TransferForm::get();
  if (!form) std::abort();
  const ByteView piece(reinterpret_cast<const std::byte*>(data), size);
  std::vector<std::byte> first;
  if (form->decode(piece, first) != rc::ok) {
    if (piece.size() >= form->header_size() && !first.empty() && first.size() < header_area_size)
      std::abort();
    return 0;
  }
  if (first.size() != header_area_size + piece.size() - form->header_size()) std::abort();
  if (transport::is_sound_message(first)) {
    const MessageHeader& header = *record_in<MessageHeader>(ByteView(first));
    if (header.MSGLEN < header_area_size || header.MSGLEN > transport::longest_travelling_message)
      std::abort();
  }
  return 0;
}
