// The administration of access categories and view sets.
#include "security/qelscr00/requests.h"

namespace qel::security {
namespace {

// Reads through the master's users until one has this category; family.users_category picks the
// field, so view sets are served too. A failed read refuses the request, as taking it for "no
// user" would let a category in use be erased.
bool has_user(const Resource& self, const Family& family, const Name& category) {
  Table users(self, TableId::users, master_node());
  require_open(users);
  for (UserRecord user;;) {
    const Result result = users.scan_next(user);
    if (result == rc::end_of_queue || is_absent_record(result)) return false;
    require_done(users, result, MessageType::tq_getnext);
    if ((user.*family.users_category).plain() == category) return true;
  }
}

Result display(const Resource& self, const Family& family, CategoryRequest& request, CategoryEntries& list) {
  const NodeName node = request.node.plain();
  const Name name = request.name.plain().view();
  // Without a node the subsystem node's copy is tried first and then the master's. With one, only
  // that node's table is read.
  const std::optional<CategoryRecord> category =
      node.blank() ? find<CategoryRecord>(self, family.categories, name)
                   : find_on<CategoryRecord>(self, family.categories,
                                             checked_node(self, family.categories, node), name);
  if (!category) return family.no_such_category;
  // Members whose name is no longer secured as it was are left out, so the count shown can be
  // lower than the one stored.
  const std::vector<PointerRecord> members = SecuredNames(self, family).members_of(*category);
  // Blanks what the caller sent, or old entries would follow the last member.
  std::ranges::fill(list.entries, CategoryEntry{"", ""});
  std::ranges::transform(members, list.entries, [](const PointerRecord& member) {
    return CategoryEntry{member.name, member.description};
  });
  request.count = members.size();
  request.node = category->node;
  request.code = category->code;
  return rc::ok;
}

// False when there is no such member to change or erase.
bool apply(CategoryAction action, const Member& given, std::vector<Member>& members,
           std::span<const Member> stored) {
  if (action == CategoryAction::erase) return std::erase(members, given) != 0;
  const bool present = std::ranges::count(members, given) != 0;
  if (action == CategoryAction::add && present) throw Refusal{rc::security_entry_exists};
  // Reached only by a change, which has nothing to do for a member that still holds.
  if (present) return true;
  // A change renews the membership of a name that was erased and has been secured again.
  const auto lapsed = [&](const Member& member) {
    // Such a member is stored with the name's checksum but an outdated slot or stamp, so
    // members_of has already dropped it.
    return member.name_checksum == given.name_checksum && std::ranges::count(members, member) == 0;
  };
  if (action == CategoryAction::change && std::ranges::none_of(stored, lapsed)) return false;
  if (members.size() == most_members) throw Refusal{rc::too_many_members};
  members.push_back(given);
  return true;
}

}  // namespace

Result serve_category(const Resource& self, const Family& family, CategoryRequest& request,
                      CategoryEntries& list) {
  const CategoryAction action = request.action;
  const Name name = request.name.plain().view();
  // Set before the first way out, so a request refused as a whole reports no entry reached.
  request.reached = 0;
  if (name.blank()) return rc::security_field_blank;
  if (action == CategoryAction::display) return display(self, family, request, list);
  if (action < CategoryAction::add || action > CategoryAction::change) return rc::unknown_function;

  const NodeName node = checked_node(self, family.categories, request.node.plain());
  Change<CategoryRecord> change(self, family.categories, name);
  CategoryRecord& category = change.record;
  if (!change.exists() && action != CategoryAction::add) return family.no_such_category;
  if (!change.exists()) category.node = node;
  // An existing category keeps its node whatever the request says, and its code too unless the
  // action is a change.
  if (!change.exists() || action == CategoryAction::change) category.code = request.code.plain();

  // A subsystem node's copy may lack the newest members.
  SecuredNames secured(self, family, master_node());
  std::vector<Member> members;
  // The work starts from the members that still hold, so a store also clears out the lapsed ones.
  std::ranges::transform(secured.members_of(category), std::back_inserter(members), member_for);

  const std::size_t count = std::min<std::size_t>(request.count, most_members);
  std::size_t done = 0;
  for (; done < count; ++done) {
    const std::optional<Member> given = secured.find(list.entries[done].name.plain());
    // An unknown name ends the loop and keeps the entries before it. A Refusal thrown by apply
    // leaves the function before anything is stored, so then none are kept; a name given twice in
    // one add ends that way.
    if (!given || !apply(action, *given, members, stored_members(category))) break;
  }
  if (done != 0) {
    category.member_count = members.size();
    // Slots behind the last member are reset, so no erased member stays in the record.
    std::fill(std::ranges::copy(members, category.members).out, std::end(category.members), Member());
    // An empty category is erased only if no user refers to it.
    if (members.empty() && !has_user(self, family, name)) {
      change.erase();
    } else {
      change.store(rc::category_table_full);
    }
  }
  request.node = category.node;
  request.code = category.code;
  // Gives the position, from 1, of the entry that stopped the loop. If the second of three is
  // unknown, done is 1 and this is 2; if all three succeed, it is min(4, 3) = 3.
  request.reached = std::min(done + 1, count);
  return done == count ? rc::ok : family.no_such_entry;
}

}  // namespace qel::security
