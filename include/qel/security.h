// Requests to the security server. Each begins with its function, which also tells its length, and the
// answer is copied over it whatever the result.
#pragma once

#include "qel/request.h"

namespace qel {

namespace rc {
inline constexpr Result protected_name = 350;
inline constexpr Result password_expires_soon = 363;  // logged on; the reason tells in how many days
inline constexpr Result not_protected = 398;
}  // namespace rc

// An alias, without a node part, of the security server that this node uses.
inline constexpr std::string_view security_server = "SECURITY";

enum class SecurityFunction : std::uint16_t { check_access = 0, log_on = 1, log_off = 2 };

enum class AccessCheck : char { view = 'V', is_protected = 'O' };

using Password = Text<6>;

struct AccessRequest {
  Field<SecurityFunction> function = SecurityFunction::check_access;
  Text<17> user = "";
  AccessCheck check = AccessCheck::view;
  Text<17> name = "";
};
QEL_ASSERT_SIZE(AccessRequest, 37);

struct LogonRequest {
  Field<SecurityFunction> function = SecurityFunction::log_on;
  Text<17> user = "";
  Password password = "";
  Password new_password = "";
  Password new_password_again = "";
  Text<8> home_view = "";  // returned
  RESNAME session = "";
};
QEL_ASSERT_SIZE(LogonRequest, 62);
QEL_ASSERT_OFFSET(LogonRequest, home_view, 37);

struct LogoffRequest {
  Field<SecurityFunction> function = SecurityFunction::log_off;
  Text<17> user = "";
};
QEL_ASSERT_SIZE(LogoffRequest, 19);

extern "C" {
// Both send `request` to the block's target; rc::unknown_function for one whose length is not known.
Result QEL_SECU(ParameterBlock* block, void* request) noexcept;
Result QEL_SECI(ParameterBlock* block, void* request) noexcept;
}

}  // namespace qel
