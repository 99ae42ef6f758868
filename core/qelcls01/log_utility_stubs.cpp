// The request stubs of the base-logger utility and the trace utility.
#include "qel/log_utilities.h"
#include "qel/messaging.h"

namespace qel {
namespace {

Result call_utility(ParameterBlock& block, MessageType type, std::size_t length, void* record) {
  if (!record) return conclude(block, rc::bad_argument);
  if (block.answer_wanted != 0) return send_request(block, type, length, record);
  // Marked as wanting an answer all the same; the core drops that when it comes.
  block.sequence = 0;
  MessageHeader* built = nullptr;
  const Result failure = QEL_BLDHDR(&built, type, nullptr, &block, sizeof(U32) + length, record);
  if (failure) return conclude(block, failure);
  Message request(built);
  request->MSGFLAGS.set(MessageFlag::answer_wanted);
  return conclude(block, deliver(request));
}

}  // namespace

Result QEL_LOG_UTIL(ParameterBlock* block, LogUtilityRequest* request) noexcept {
  return call_utility(*block, MessageType::log_utility, sizeof *request, request);
}

Result QEL_TRACE_UTIL(ParameterBlock* block, TraceUtilityRequest* request) noexcept {
  return call_utility(*block, MessageType::trace_utility, sizeof *request, request);
}

}  // namespace qel
