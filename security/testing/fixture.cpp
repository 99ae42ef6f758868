#include "security/testing/fixture.h"

#include "security/secured_names/entries.h"

namespace qel::security {

void create_tables(const Resource& self, const NodeName& node, std::int32_t records) {
  using enum TableId;
  std::vector tables{users, categories, view_sets};
  if (node == master_node())
    tables.insert(tables.end(), {resources, resource_pointers, views, view_pointers});
  for (const TableId table : tables) {
    TableDescription description = describe_table(table, SetupFunction::define, records).value();
    ASSERT_EQ(ask_setup(self, node, description), rc::ok);
  }
}

void secure(const Resource& self, const Family& family, const std::vector<std::string>& names) {
  SecuredTables tables(self, family, master_node());
  ASSERT_TRUE(tables.open());
  for (const std::string& name : names) {
    Text<20> description = "About " + name;
    ASSERT_EQ(Entries(family, tables).add(name, description).result, rc::ok) << name;
  }
}

MembersAnswer change_members(const Resource& self, const Family& family, CategoryAction action,
                             const Name& category, const std::vector<std::string>& names,
                             const NodeName& node) {
  CategoryEntries list;
  for (std::size_t i = 0; i < names.size(); ++i) list.entries[i].name = LongName(names[i]);
  CategoryRequest request{.function = family.function,
                          .action = action,
                          .name = category,
                          .node = node,
                          .count = static_cast<std::uint16_t>(names.size()),
                          .list = &list};
  const Result result = ask(self, request);
  return {result, request.reached};
}

std::string members(const Resource& self, const Family& family, const Name& category) {
  CategoryEntries list;
  CategoryRequest request{.function = family.function, .name = category, .list = &list};
  if (const Result failure = ask(self, request)) return std::to_string(failure);
  std::string names;
  for (const CategoryEntry& entry : std::span(list.entries).first(request.count))
    names += entry.name.plain().str() + ' ';
  return names;
}

void add_ann(const Resource& self, const std::vector<std::string>& views) {
  secure(self, resource_family, {"PRESS"});
  secure(self, view_family, views);
  ASSERT_EQ(change_members(self, resource_family, CategoryAction::add, "PLANT", {"PRESS"}).result, rc::ok);
  ASSERT_EQ(change_members(self, view_family, CategoryAction::add, "DAY", views).result, rc::ok);
  ASSERT_EQ(ask(self, UserRequest{.action = UserAction::add,
                                  .user = "ANN",
                                  .password = "OLD",
                                  .category = "PLANT",
                                  .view_set = "DAY"}),
            rc::ok);
}

Result log_on(const Resource& self, const LongName& user, const Password& password,
              const Password& new_password) {
  return ask(self, LogonRequest{.user = user,
                                .password = password,
                                .new_password = new_password,
                                .new_password_again = new_password});
}

Result may_use(const Resource& self, const LongName& user, const LongName& view) {
  return ask(self, AccessRequest{.user = user, .name = view});
}

}  // namespace qel::security
