// Filling the security tables of the joined node, and asking its security server.
#pragma once

#include "security/tables/tables.h"
#include "tests/node/node.h"

namespace qel::security {

// Of a subsystem node, only those of users, categories and view sets.
void create_tables(const Resource& self, const NodeName& node, std::int32_t records = 10);
void secure(const Resource& self, const Family& family, const std::vector<std::string>& names);

Result ask(const Resource& self, auto&& request) {
  Call block = self.call(security_server);
  return QEL_SECI(&block, &request);
}

struct MembersAnswer {
  Result result = rc::ok;
  int reached = 0;
  bool operator==(const MembersAnswer&) const = default;
};
MembersAnswer change_members(const Resource& self, const Family& family, CategoryAction action,
                             const Name& category, const std::vector<std::string>& names,
                             const NodeName& node = "");
// Each followed by a blank; or the result, when there is none.
std::string members(const Resource& self, const Family& family, const Name& category);

// The secured resource PRESS in the category PLANT, the view set DAY with `views`, which it secures, and the
// user ANN with both and the password "OLD".
void add_ann(const Resource& self, const std::vector<std::string>& views);

Result log_on(const Resource& self, const LongName& user, const Password& password,
              const Password& new_password = "");
Result may_use(const Resource& self, const LongName& user, const LongName& view);

}  // namespace qel::security
