// What a distribution requester or server takes from a peer: a CLM message of any code and length, in
// internal or transfer form, its file field as a path, and a block's options taken into its transfer.
#include <cstring>
#include <memory>

#include "distribution/qeldsrdr/transfers.h"
#include "distribution/support/receiving.h"
#include "tests/bare_node/bare_node.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using namespace qel;
using namespace qel::distribution;

void look_at(ByteSpan message) {
  CLM_NORMALIZE(message);
  if (message.size() < sizeof(TransferHeader)) return;
  TransferHeader header;
  std::memcpy(&header, message.data(), sizeof header);
  (void)path_of(header.file.raw());
  (void)is_text_transfer(header.file.raw());
  // A transfer whose target is as long as a field takes a block's options without overrunning it.
  TransferList transfers;
  bool added = false;
  Transfer& transfer = transfers.find_or_add(header.file.raw(), added);
  transfers.fill(transfer, {}, std::nullopt);
  header.transfer = transfer.number;
  transfer.request.resize(sizeof(FileRequest));
  (void)transfers.find_for_block(header);
  (void)transfers.find_or_add(header.file.raw(), added);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static test::BareNode node;
  fuzz::Input input(data, size);
  const std::uint8_t form = input.byte();
  const ByteView rest = input.rest();
  if ((form & 1) == 0) {
    // A block of just its size, so that writing beyond it is caught.
    auto copy = std::make_unique<std::byte[]>(rest.size());
    std::memcpy(copy.get(), rest.data(), rest.size());
    look_at({copy.get(), rest.size()});
    return 0;
  }
  Message message = new_message(MessageType::data, "FUZZ", "FUZZ", rest);
  if (!message) return 0;
  if (form & 2) message->form.set(FormFlag::transfer);
  if (form & 4) message->form.set(FormFlag::descriptors);
  if (to_internal_data(message) == rc::ok) look_at(message->data());
  return 0;
}
