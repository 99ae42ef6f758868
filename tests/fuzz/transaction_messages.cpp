// What a transaction client or server takes from a node of another representation: a request or reply in
// the transfer form, its header by the header's template, its file list and data by their descriptors.
#include "qel/messaging.h"
#include "qel/transaction.h"
#include "tests/bare_node/bare_node.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qel;
  static test::BareNode node;
  fuzz::Input input(data, size);
  const std::uint16_t direction = 1 + input.byte() % 2;
  const std::uint32_t claimed = input.word() | std::uint32_t{input.word()} << 16;
  Message message = new_message(transaction::transaction_request, "FUZZ", "TXSERVER", input.rest());
  if (!message) return 0;
  message->data_part_length() = claimed;
  message->form.set(FormFlag::transfer);
  MessageHeader* raw = message.release();
  (void)transaction::TXEDECODERWA(&raw, direction);
  message.reset(raw);
  return 0;
}
