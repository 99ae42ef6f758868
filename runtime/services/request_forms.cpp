/*
 * Picks the functions that turn a caller's record into a message body and an answer back into the
 * record. form_of searches one constant table, whose rows refer to forms defined beside the calls
 * that send them, then asks queue_form_of, and ends with an empty form. Callers therefore get a
 * valid reference for an unknown type too, and test the function pointers in it.
 */
#include "runtime/services/request_forms.h"

namespace qel::services {
namespace {

struct Row {
  MessageType type;
  const RequestForm& form;
};

constexpr Row rows[] = {
    {MessageType::screen_input, screen_form},
    {MessageType::security, security_form},
    {MessageType::log_utility, log_utility_form},
    {MessageType::trace_utility, trace_utility_form},
    {MessageType::request, send_receive_form},
    {MessageType::spool, spool_form},
    {MessageType::table_init, table_setup_form},
    {MessageType::queue_init, queue_setup_form},
    {MessageType::queue_maintenance, maintenance_form},
    {MessageType::queue_online_maintenance, online_maintenance_form},
    {MessageType::file_utility, file_utility_form},
    {MessageType::spool_utility, spool_utility_form},
    {MessageType::group_expansion, group_expansion_form},
    {MessageType::group_maintenance, group_maintenance_form},
};

constexpr RequestForm no_form;

}  // namespace

const RequestForm& form_of(MessageType type) noexcept {
  for (const Row& row : rows) {
    if (row.type == type) return row.form;
  }
  const RequestForm* queue_form = queue_form_of(type);
  return queue_form ? *queue_form : no_form;
}

// The body's size decides how much is read, so the record must hold at least as many bytes as the
// length with which the request was built.
Result pack_whole_record(ParameterBlock&, Message& request, const void* record) {
  const ByteSpan body = request->data();
  copy_bytes(body, {static_cast<const std::byte*>(record), body.size()});
  return rc::ok;
}

}  // namespace qel::services
