// Requests to the security server.
#include "qel/security.h"

#include "runtime/services/request_forms.h"

namespace qel {
namespace {

// By function.
constexpr std::size_t request_lengths[] = {sizeof(AccessRequest), sizeof(LogonRequest),
                                           sizeof(LogoffRequest)};

std::size_t length_of(const void* request) {
  const std::uint16_t function = *static_cast<const U16*>(request);
  return function < std::size(request_lengths) ? request_lengths[function] : 0;
}

Result unpack(ParameterBlock&, Message& answer, void* request) {
  copy_bytes({static_cast<std::byte*>(request), length_of(request)}, answer->data());
  return rc::ok;
}

}  // namespace

constinit const services::RequestForm services::security_form{
    .pack = pack_whole_record, .unpack = unpack, .unpack_always = true};

Result QEL_SECU(ParameterBlock* block, void* request) noexcept {
  if (!request) return conclude(*block, rc::bad_argument);
  const std::size_t length = length_of(request);
  return length == 0 ? conclude(*block, rc::unknown_function)
                     : send_request(*block, MessageType::security, length, request);
}

Result QEL_SECI(ParameterBlock* block, void* request) noexcept { return QEL_SECU(block, request); }

}  // namespace qel
