/*
 * Sends print and spool requests, both through send_text, which places a short head in front of
 * the caller's text in one message. A print request may be posted without waiting; everything else
 * goes through transact, and for a spool request the job number from the answer is written back
 * into the caller's block.
 */
#include "qel/printing.h"

#include "qel/spool_utility.h"
#include "qel/templates.h"
#include "runtime/services/request_forms.h"

namespace qel {
namespace {

Result send_text(ParameterBlock& block, MessageType type, ByteView head, const void* text,
                 std::uint32_t length, void* record) {
  // A null text is accepted as long as its length is 0.
  if (length != 0 && !text) return conclude(block, rc::bad_argument);
  Message request;
  if (const Result failure = build_message(block, type, head.size() + length, request))
    return conclude(block, failure);
  copy_bytes(request->data(), head);
  copy_bytes(request->data().subspan(head.size()), {static_cast<const std::byte*>(text), length});
  // A caller that received its own data with descriptors passes them on in that form, so the
  // request is marked as already encoded.
  if (block.work_area && block.work_area->received_in_transfer_form == data_carry_descriptors) {
    request->form = {FormFlag::transfer, FormFlag::descriptors};
  }
  // Such a caller would never collect the answer.
  if (type == MessageType::print && block.answer_wanted == 0 && block.timeout == no_wait) {
    return post(block, std::move(request));
  }
  return transact(block, std::move(request), record);
}

// An answer without a SpoolRequest body leaves the caller's job number unchanged and is no error.
Result unpack_job_number(ParameterBlock&, Message& answer, void* record) {
  if (const auto* opened = answer->body<SpoolRequest>()) static_cast<SpoolBlock*>(record)->job = opened->job;
  return rc::ok;
}

}  // namespace

constinit const services::RequestForm services::spool_form{.unpack = unpack_job_number};
constinit const services::RequestForm services::spool_utility_form = in_place_form<spool::UtilityRecord>;

Result QEL_PRINT(ParameterBlock* block, const PrintBlock* print) noexcept {
  if (!print) return conclude(*block, rc::bad_argument);
  return send_text(*block, MessageType::print, bytes_of(print->state), print->data, print->length, nullptr);
}

Result QEL_SPOOL(ParameterBlock* block, SpoolBlock* spool) noexcept {
  if (!spool) return conclude(*block, rc::bad_argument);
  // The head holds the function, the job and the printer name itself, so no pointer of the
  // caller's goes into the message.
  const SpoolRequest head{spool->function, spool->job, name_at(spool->printer)};
  return send_text(*block, MessageType::spool, bytes_of(head), spool->data, spool->length, spool);
}

}  // namespace qel
