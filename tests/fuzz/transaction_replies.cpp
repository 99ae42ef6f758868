// What a transaction client takes from its server: a reply, collected or taken again, whose header, response
// file names and data the server wrote, into a transaction block with its output buffer and list, and the
// response files asked for where the reply names any.
#include <cstring>

#include "qel/core.h"
#include "qel/messaging.h"
#include "qel/transaction.h"
#include "runtime/kernel/directory.h"
#include "runtime/kernel/interactions.h"
#include "tests/bare_node/bare_node.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using namespace qel;
using namespace qel::transaction;

// The library hands the entry's lock over through its results, which the analysis does not follow.
void take_reply(const std::uint8_t* data, std::size_t size) QEL_UNCHECKED_LOCKING {
  static DirectoryEntry* own = [] {
    DirectoryEntry* entry = nullptr;
    kernel::insert_entry({.kind = Kind::message_queue, .name = "CLIENT.QELNODE"}, entry);
    return entry;
  }();
  fuzz::Input input(data, size);
  const bool collected = input.byte() % 2 == 0;
  TransactionBlock block{};
  block.flags = input.byte();
  block.output_file_slots = static_cast<std::int16_t>(input.byte() % 10);
  block.reply_handling = input.byte() % 3;
  block.local_directory = Text<32>::terminated("C:\\APP\\");
  char output[64];
  char files[1024];
  block.output = output;
  block.output_size = sizeof output;
  block.output_files = files;

  const bool in_transfer_form = input.byte() % 4 == 0;
  Message reply = new_message(answer_to(transaction_request), "SERVER", "CLIENT", input.rest());
  if (!reply) return;
  reply->form.set(FormFlag::transfer, in_transfer_form);
  // Response files would be fetched from a server that this node does not know.
  Call parameters("CLIENT.QELNODE", "SERVER.QELNODE");
  ICB* icb = nullptr;
  QEL_REQ_SEM(&own->lock, forever);
  if (QEL_CRT_ICB(own, &icb, collected ? 1 : 0) != rc::ok) {
    QEL_REL_SEM(&own->lock);
    return;
  }
  if (collected) icb->type = transaction_request;
  MessageHeader* raw = reply.release();
  icb->answer = raw;
  // Both release the entry, delete the request and free the reply, unless it is kept.
  if (collected) {
    TXEGETRESPONSE(&parameters, &block, own, icb, raw);
  } else {
    TXEREREPLY(&parameters, &block, 300, own, icb, raw);
  }
  // A kept reply stays with its request.
  QEL_REQ_SEM(&own->lock, forever);
  if (kernel::requester_of(*icb)) {
    if (MessageHeader* kept = kernel::delete_icb(*own, *icb)) QEL_FREEMAIN(kept);
  }
  QEL_REL_SEM(&own->lock);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static test::BareNode node;
  take_reply(data, size);
  return 0;
}
