// The request stubs of the base-logger utility and the trace utility.
#include "core/qelcls01/utility_call.h"
#include "qel/log_utilities.h"

namespace qel {

Result QEL_LOG_UTIL(ParameterBlock* block, LogUtilityRequest* request) noexcept {
  return call_utility(*block, MessageType::log_utility, sizeof *request, request);
}

Result QEL_TRACE_UTIL(ParameterBlock* block, TraceUtilityRequest* request) noexcept {
  return call_utility(*block, MessageType::trace_utility, sizeof *request, request);
}

}  // namespace qel
