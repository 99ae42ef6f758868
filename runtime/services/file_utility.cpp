/*
 * Sends file utility requests and supplies the pair of functions that convert them: pack() fills
 * the outgoing message, and unpack() puts the answer into the caller's request and buffer.
 */
#include "qel/file_utility.h"

#include "qel/templates.h"
#include "runtime/services/request_forms.h"

namespace qel {
namespace {

// The request is the same in transfer form and in ours, so it travels as it is.
Result pack(ParameterBlock&, Message& message, const void* record) {
  // The reference is to the copy in the message, so clearing the buffer address below leaves the
  // caller's request untouched.
  auto& request = *message->body<FileUtilityRequest>() = *static_cast<const FileUtilityRequest*>(record);
  if (!request.buffer) request.buffer_size = 0;
  request.buffer = nullptr;
  return rc::ok;
}

Result unpack(ParameterBlock&, Message& answer, void* record) {
  auto& request = *static_cast<FileUtilityRequest*>(record);
  const auto* answered = answer->body<FileUtilityRequest>();
  if (!answered) return rc::ok;
  const Far<void> kept = request.buffer;
  // The span must be made before the answer overwrites the request, because the caller's own size
  // is what limits the copy.
  const ByteSpan buffer = buffer_at(kept, request.buffer_size);
  request = *answered;
  request.buffer = kept;

  const ByteSpan returned = answer->data().subspan(sizeof request);
  // Data in our own representation is copied as it is; anything else is decoded by the descriptors
  // it carries.
  if (answer->MSGARCH == own_representation || returned.empty() || buffer.empty()) {
    copy_bytes(buffer, returned);
    return rc::ok;
  }
  TemplateOptions options{.aligned = 1, .descriptors = 1};
  return QEL_DECODE(&options, returned.data(), buffer.data(), static_cast<std::uint32_t>(buffer.size()));
}

}  // namespace

constinit const services::RequestForm services::file_utility_form{pack, unpack};

Result QEL_FS_UTIL(ParameterBlock* block, FileUtilityRequest* request) noexcept {
  if (!request) return conclude(*block, rc::bad_argument);
  return send_request(*block, MessageType::file_utility, sizeof *request, request);
}

}  // namespace qel
