// The requests of distribution groups: the expansion of a group, one member at a time, and its maintenance.
#include "qel/groups.h"

#include "runtime/services/request_forms.h"

namespace qel {

constinit const services::RequestForm services::group_expansion_form = in_place_form<ExpansionRequest>;
constinit const services::RequestForm services::group_maintenance_form = in_place_form<GroupMaintenance>;

Result QEL_DISM(ParameterBlock* block, GroupMaintenance* request) noexcept {
  if (!block) return rc::bad_argument;
  if (!request) return conclude(*block, rc::bad_argument);
  return send_request(*block, MessageType::group_maintenance, sizeof *request, request);
}

}  // namespace qel
