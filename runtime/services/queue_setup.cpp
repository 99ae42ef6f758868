// The requests that define and maintain transaction queues.
#include "qel/queue_setup.h"

#include "runtime/services/request_forms.h"

namespace qel {
namespace {

// A null block leaves nowhere to record the outcome, so the code is only returned. With a block
// but no body, the error is concluded in the block. The length sent is the size of the deduced
// body type, so it can't disagree with the form's record.
template <class Body>
Result request(ParameterBlock* block, MessageType type, Body* body) {
  if (!block) return rc::bad_argument;
  return body ? send_request(*block, type, sizeof *body, body) : conclude(*block, rc::bad_argument);
}

}  // namespace

// Constant initialization fills these forms before any code runs, so a request sent from a static
// initializer elsewhere finds its functions set.
constinit const services::RequestForm services::table_setup_form = in_place_form<TableDescription>;
constinit const services::RequestForm services::queue_setup_form = in_place_form<QueueDescription>;
constinit const services::RequestForm services::maintenance_form = in_place_form<MaintenanceRequest>;
constinit const services::RequestForm services::online_maintenance_form =
    in_place_form<OnlineMaintenanceRequest>;

Result QEL_TABLE_INIT(ParameterBlock* block, TableDescription* description) noexcept {
  return request(block, MessageType::table_init, description);
}

Result QEL_QUEUE_INIT(ParameterBlock* block, QueueDescription* description) noexcept {
  return request(block, MessageType::queue_init, description);
}

Result QEL_TQ_RES_MAINT(ParameterBlock* block, MaintenanceRequest* body) noexcept {
  // The answer may be unpacked over the whole body inside this call, so the result must be stored
  // afterwards or the unpacked record would overwrite it.
  const Result result = request(block, MessageType::queue_maintenance, body);
  // A caller that reads 0 there takes its queue for backed up.
  if (body) body->result = result;
  return result;
}

Result QEL_TQ_ONL_MAINT(ParameterBlock* block, OnlineMaintenanceRequest* body) noexcept {
  return request(block, MessageType::queue_online_maintenance, body);
}

}  // namespace qel
