// The request stubs of the base-logger, trace and spool utilities.
#include "core/qelcls01/utility_call.h"
#include "qel/log_utilities.h"
#include "qel/spool_utility.h"

namespace qel {

Result QEL_LOG_UTIL(ParameterBlock* block, LogUtilityRequest* request) noexcept {
  return call_utility(*block, MessageType::log_utility, sizeof *request, request);
}

Result QEL_TRACE_UTIL(ParameterBlock* block, TraceUtilityRequest* request) noexcept {
  return call_utility(*block, MessageType::trace_utility, sizeof *request, request);
}

Result spool::QEL_SPOOL_UTIL(ParameterBlock* block, UtilityRecord* record) noexcept {
  return call_utility(*block, MessageType::spool_utility, sizeof *record, record);
}

}  // namespace qel
