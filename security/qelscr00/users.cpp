// The administration of users, and of their access marks.
#include <ctime>
#include <utility>

#include "security/qelscr00/requests.h"

namespace qel::security {
namespace {

Text<2> two_digits(int number) { return std::string{char('0' + number / 10 % 10), char('0' + number % 10)}; }

void describe(const UserRecord& user, UserRequest& request) {
  const std::time_t expiry = user.expiry;
  std::tm date{};
  localtime_r(&expiry, &date);
  request = {.action = request.action,
             .user = user.key,
             .node = user.node,
             .scope = user.scope,
             .password = "",
             .home_view = user.home_view,
             .expiry_month = two_digits(date.tm_mon + 1),
             .expiry_day = two_digits(date.tm_mday),
             .expiry_year = two_digits(date.tm_year),
             .never_expires = user.never_expires,
             .category = user.category,
             .view_set = user.view_set};
}

void take_over(const Resource& self, const UserRequest& request, UserRecord& user) {
  if (!request.node.plain().blank() || request.action == UserAction::add) {
    user.node = checked_node(self, TableId::users, request.node.plain());
  }
  user.scope = request.scope.plain() == letter::global ? letter::global : letter::local;
  user.never_expires = request.never_expires.plain() == letter::yes ? letter::yes : letter::no;
  user.home_view = request.home_view.plain();
  user.category = request.category.plain();
  user.view_set = request.view_set.plain();
  for (const Family& family : {resource_family, view_family}) {
    const Name name = (user.*family.users_category).plain();
    if (name.blank() && family.function == SecurityFunction::view_set) continue;
    if (!find_on<CategoryRecord>(self, family.categories, master_node(), name))
      throw Refusal{family.no_such_category};
  }
}

// In the table of the node named, if one is.
UserRecord user_to_display(const Resource& self, const LongName& id, const NodeName& node) {
  const std::optional<UserRecord> user =
      node.blank() ? find<UserRecord>(self, TableId::users, id)
                   : find_on<UserRecord>(self, TableId::users, checked_node(self, TableId::users, node), id);
  if (!user) throw Refusal{rc::no_such_user};
  return *user;
}

using ProfileList = std::span<ProfileEntry, most_members>;

// Nothing when the user has no such category.
std::optional<std::vector<PointerRecord>> members_for(const Resource& self, const Family& family,
                                                      const UserRecord& user) {
  const Name name = (user.*family.users_category).plain();
  const auto category = name.blank() ? std::nullopt : find<CategoryRecord>(self, family.categories, name);
  return category ? std::optional(SecuredNames(self, family).members_of(*category)) : std::nullopt;
}

bool list_marks(const Resource& self, const Family& family, const UserRecord& user, ProfileList list) {
  const auto members = members_for(self, family, user);
  std::ranges::fill(list, ProfileEntry{"", "", ""});
  if (!members) return false;
  std::ranges::transform(*members, list.begin(), [&](const PointerRecord& member) {
    return ProfileEntry{member.name, member.description,
                        (user.*family.denied).test(member.key) ? letter::no : letter::yes};
  });
  return true;
}

void take_marks(const Resource& self, const Family& family, ProfileList list, UserRecord& user) {
  const std::vector<PointerRecord> members =
      members_for(self, family, user).value_or(std::vector<PointerRecord>());
  for (const ProfileEntry& entry : list) {
    const LongName name = entry.name.plain();
    if (Name(name.raw()).blank()) break;
    const auto member = std::ranges::find(members, name, &PointerRecord::name);
    const Text<1> mark = entry.mark.plain();
    if (member == members.end() || (mark != letter::yes && mark != letter::no))
      throw Refusal{rc::bad_access_mark};
    (user.*family.denied).set(member->key, mark == letter::no);
  }
}

}  // namespace

Result serve_user(const Resource& self, const PasswordRules& rules, UserRequest& request) {
  const Password password = std::exchange(request.password, "").plain();
  const LongName id = request.user.plain().view();
  if (id.blank()) return rc::security_field_blank;
  if (request.action == UserAction::display) {
    describe(user_to_display(self, id, request.node.plain()), request);
    return rc::ok;
  }

  Change<UserRecord> change(self, TableId::users, id);
  UserRecord& user = change.record;
  if (request.action == UserAction::add && change.exists()) return rc::security_entry_exists;
  // A subsystem node can be left with a user whom the master's table has lost.
  if (request.action == UserAction::erase && !change.exists() &&
      change.remove_copy(checked_node(self, TableId::users, request.node.plain()))) {
    return rc::ok;
  }
  if (request.action != UserAction::add && !change.exists()) return rc::no_such_user;
  switch (request.action) {
    case UserAction::erase:
      change.erase();
      return rc::ok;
    case UserAction::add:
      user.expiry = std::time(nullptr);
      if (!password.blank()) rules.renew(user, password);
      take_over(self, request, user);
      break;
    case UserAction::change:
      take_over(self, request, user);
      break;
    case UserAction::expire:
      user.expiry = std::time(nullptr);
      break;
    default:
      return rc::unknown_function;
  }
  change.store(rc::security_table_full);
  describe(user, request);
  return rc::ok;
}

Result serve_profile(const Resource& self, ProfileRequest& request) {
  const LongName id = request.user.plain().view();
  UserRecord user;
  if (request.action == ProfileAction::display) {
    user = user_to_display(self, id, request.node.plain());
  } else if (request.action == ProfileAction::change) {
    Change<UserRecord> change(self, TableId::users, id);
    if (!change.exists()) return rc::no_such_user;
    take_marks(self, resource_family, request.resources, change.record);
    take_marks(self, view_family, request.views, change.record);
    change.store(rc::security_table_full);
    user = change.record;
  } else {
    return rc::unknown_function;
  }
  request.node = user.node;
  request.category = user.category;
  request.view_set = user.view_set;
  list_marks(self, resource_family, user, request.resources);
  const bool has_views = list_marks(self, view_family, user, request.views);
  return has_views || request.action == ProfileAction::change ? rc::ok : rc::no_such_view_set;
}

}  // namespace qel::security
