// Requests to the security server.
#include "qel/security.h"

#include "runtime/services/request_forms.h"

namespace qel {
namespace {

// By function.
constexpr std::size_t request_lengths[] = {
    sizeof(AccessRequest),  sizeof(LogonRequest),    sizeof(LogoffRequest),   sizeof(PasswordRequest),
    sizeof(ProfileRequest), sizeof(CategoryRequest), sizeof(CategoryRequest), sizeof(UserRequest)};

// The first halfword is read as the function code before the request's real type is known, and it
// indexes a table of eight lengths. A code of 8 or more yields 0, which QEL_SECU reports as
// unknown_function.
std::size_t length_of(const void* request) {
  const std::uint16_t function = *static_cast<const U16*>(request);
  return function < std::size(request_lengths) ? request_lengths[function] : 0;
}

bool has_list(const void* request) {
  const SecurityFunction function = *static_cast<const Field<SecurityFunction>*>(request);
  return function == SecurityFunction::category || function == SecurityFunction::view_set;
}

CategoryEntries* list_of(const void* request) {
  return has_list(request) ? static_cast<const CategoryRequest*>(request)->list.get() : nullptr;
}

Result pack(ParameterBlock&, Message& message, const void* request) {
  const std::size_t length = length_of(request);
  // The body holds the request with its list right behind it, the same sum that QEL_SECU passes to
  // send_request.
  copy_bytes(message->data(), {static_cast<const std::byte*>(request), length});
  if (const CategoryEntries* list = list_of(request)) {
    // The caller's address does not travel. Only the message's copy is cleared; the caller's
    // request keeps its pointer.
    message->body<CategoryRequest>()->list = nullptr;
    copy_bytes(message->data().subspan(length), bytes_of(*list));
  }
  return rc::ok;
}

Result unpack(ParameterBlock&, Message& answer, void* request) {
  // Fetched before the copy below overwrites the request, pointer included, with what the answer
  // holds. The pointer is put back afterwards and the entries behind the answer's request part go
  // to the caller's own list.
  CategoryEntries* const list = list_of(request);
  const std::size_t length =
      copy_bytes({static_cast<std::byte*>(request), length_of(request)}, answer->data());
  if (list) {
    static_cast<CategoryRequest*>(request)->list = list;
    copy_bytes(writable_bytes_of(*list), answer->data().subspan(length));
  }
  return rc::ok;
}

}  // namespace

constinit const services::RequestForm services::security_form{pack, unpack, true};

Result QEL_SECU(ParameterBlock* block, void* request) noexcept {
  // The null test must come first, because has_list reads the function code through the pointer.
  if (!request || (has_list(request) && !list_of(request))) return conclude(*block, rc::bad_argument);
  const std::size_t length = length_of(request);
  if (length == 0) return conclude(*block, rc::unknown_function);
  const std::size_t list_length = has_list(request) ? sizeof(CategoryEntries) : 0;
  return send_request(*block, MessageType::security, length + list_length, request);
}

Result QEL_SECI(ParameterBlock* block, void* request) noexcept { return QEL_SECU(block, request); }

}  // namespace qel
