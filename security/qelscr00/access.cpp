// Logons, passwords and the check of a view.
#include <ctime>
#include <utility>

#include "security/qelscr00/passwords.h"
#include "security/qelscr00/requests.h"

namespace qel::security {
namespace {

constexpr std::int64_t seconds_per_day = 24 * 60 * 60;

// A user who may work in this subsystem.
std::optional<UserRecord> admitted_user(const Resource& self, const LongName& id) {
  const std::optional<UserRecord> user = find<UserRecord>(self, TableId::users, id.view());
  // A user of global scope is admitted at whichever node looks him up, any other only at the node
  // named in his record.
  return user && (user->scope.plain() == letter::global || user->node.plain() == subsystem_node())
             ? user
             : std::nullopt;
}

struct Credentials {
  LongName user;
  Password password, new_password, new_password_again;
};

// Returns the user as he is after a change of his password, if one is given.
UserRecord authenticate(const Resource& self, const PasswordRules& rules, const Credentials& given,
                        bool must_change) {
  const std::optional<UserRecord> user = admitted_user(self, given.user);
  // The password is checked even for an unknown user, so that he costs the same work and gets the
  // same result as a wrong password. A blank password matches the blank hash used for him, hence
  // the separate test of user.
  const bool right = matches(given.password, user ? user->password_hash : PasswordHash());
  if (!user || !right) throw Refusal{rc::logon_refused};
  // This comes before the test for a blank new password, so one filled in only in the second field
  // is refused, not taken as no change.
  if (given.new_password != given.new_password_again) throw Refusal{rc::new_passwords_differ};
  if (given.new_password.blank()) {
    // never_expires lifts the expiry only. A user whose hash is still blank must choose a password
    // all the same.
    const bool expired = user->never_expires.plain() != letter::yes && user->expiry <= std::time(nullptr);
    if (must_change || expired || user->password_hash.blank()) throw Refusal{rc::new_password_needed};
    return *user;
  }
  Change<UserRecord> change(self, TableId::users, user->key);
  // A copy that is out of date proves nothing about the master's user.
  if (!change.exists() || change.record.password_hash != user->password_hash)
    throw Refusal{rc::logon_refused};
  rules.renew(change.record, given.new_password);
  change.store(rc::security_table_full);
  // The changed record is returned, since log_on works out the days left from its new expiry.
  return change.record;
}

}  // namespace

void PasswordRules::renew(UserRecord& user, const Password& password) const {
  user.password_hash = hash_of(password);
  // The product is made in 64 bits and the sum is cut off at the largest 32-bit value. A lifetime
  // of 90 days adds 7,776,000 seconds.
  user.expiry = std::min<std::int64_t>(std::time(nullptr) + lifetime_days * seconds_per_day, UINT32_MAX);
}

Result check_access(const Resource& self, const AccessRequest& request) {
  if (request.check != AccessCheck::view && request.check != AccessCheck::is_protected)
    return rc::unknown_function;
  const std::optional<Member> view = SecuredNames(self, view_family).find(request.name);
  if (request.check == AccessCheck::is_protected) return view ? rc::protected_name : rc::not_protected;
  // A view that is not secured is open to everyone, so the user is not even looked up.
  if (!view) return rc::ok;

  const std::optional<UserRecord> user = admitted_user(self, request.user);
  // A denial in the user's own record wins over his view set.
  if (!user || user->denied_views.test(view->slot) || user->view_set.plain().blank())
    return rc::access_denied;
  const std::optional<CategoryRecord> set =
      find<CategoryRecord>(self, TableId::view_sets, user->view_set.plain());
  // The whole member is compared, not just its slot, so a name that has taken over a freed slot
  // gains nothing from the old membership. A set that is not found grants nothing.
  return set && std::ranges::count(stored_members(*set), *view) != 0 ? rc::ok : rc::access_denied;
}

Verdict log_on(const Resource& self, const PasswordRules& rules, LogonRequest& request) {
  // The passwords are taken out of the request before authenticate can throw, so a refused logon
  // does not carry them back either.
  const Credentials given{request.user, std::exchange(request.password, ""),
                          std::exchange(request.new_password, ""),
                          std::exchange(request.new_password_again, "")};
  const UserRecord user = authenticate(self, rules, given, false);
  request.home_view = user.home_view.plain();
  // Part of a day counts as a whole one: with one second left this gives (1 + 86399) / 86400 = 1.
  const std::int64_t days_left = (user.expiry - std::time(nullptr) + seconds_per_day - 1) / seconds_per_day;
  if (user.never_expires.plain() == letter::yes || days_left > rules.warning_days) return {};
  return {rc::password_expires_soon, static_cast<Result>(days_left)};
}

Result change_password(const Resource& self, const PasswordRules& rules, PasswordRequest& request) {
  const PasswordRequest given = std::exchange(request, {.user = request.user});
  authenticate(
      self, rules,
      {given.user, given.password.plain(), given.new_password.plain(), given.new_password_again.plain()},
      true);
  // Reached only when the password was really changed, because must_change turns a blank new
  // password into a refusal.
  return rc::ok;
}

}  // namespace qel::security
