#include "core/qelcls01/utility_call.h"

namespace qel {

Result call_utility(ParameterBlock& block, MessageType type, std::size_t length, void* record) {
  if (!record) return conclude(block, rc::bad_argument);
  if (block.answer_wanted != 0) return send_request(block, type, length, record);
  // Marked as wanting an answer all the same; the core drops that when it comes.
  block.sequence = 0;
  MessageHeader* built = nullptr;
  const Result failure = QEL_BLDHDR(&built, type, nullptr, &block, sizeof(DataPartLength) + length, record);
  if (failure) return conclude(block, failure);
  Message request(built);
  request->MSGFLAGS.set(MessageFlag::answer_wanted);
  return conclude(block, deliver(request));
}

}  // namespace qel
