// What the security server does for each function. Each leaves its answer in the request, and throws a
// Refusal for a failure after which nothing has changed.
#pragma once

#include "security/qelscr00/store.h"

namespace qel::security {

struct PasswordRules {
  std::int32_t lifetime_days = 90;
  std::int32_t warning_days = 7;

  // Sets the password, and the day on which it expires.
  void renew(UserRecord& user, const Password& password) const;
};

struct Verdict {
  Result result = rc::ok;
  Result reason = 0;
};

Result check_access(const Resource& self, const AccessRequest& request);
Verdict log_on(const Resource& self, const PasswordRules& rules, LogonRequest& request);
Result change_password(const Resource& self, const PasswordRules& rules, PasswordRequest& request);

Result serve_user(const Resource& self, const PasswordRules& rules, UserRequest& request);
Result serve_profile(const Resource& self, ProfileRequest& request);
Result serve_category(const Resource& self, const Family& family, CategoryRequest& request,
                      CategoryEntries& list);

}  // namespace qel::security
