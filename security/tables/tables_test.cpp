#include <gmock/gmock.h>

#include "logging/testing/support.h"
#include "security/tables/tables.h"
#include "tests/node/node.h"

namespace qel::security {
namespace {

class SecurityLog : public test::NodeTest {};

TEST_F(SecurityLog, EachNumberHasItsClassAndInserts) {
  const struct {
    Result message;
    Result number;
    LogClass log_class;
    std::string text;
  } cases[] = {
      {1249, 5, LogClass::warning, "your password expires in 5 days"},
      {1978, 0, LogClass::information, "The start parameter MLOG is ."},
      {1979, 0, LogClass::error, "The start parameter MLOG is not valid"},
      {rc::security_table_unavailable, 7, LogClass::error, "A security table is not available."},
  };
  const RESNAME users = table_name(TableId::users, this_node());
  for (const auto& entry : cases)
    SC_LOG_ERROR(self, entry.message, entry.number, MessageType::tq_open, users);
  for (const auto& entry : cases) {
    const std::vector<LogRecord> records = test::logged(self, entry.message);
    ASSERT_EQ(records.size(), 1U) << entry.message;
    EXPECT_EQ(records[0].log_class, static_cast<char>(entry.log_class)) << entry.message;
    EXPECT_THAT(records[0].text.str(), testing::HasSubstr(entry.text));
    EXPECT_EQ(records[0].destination, users);
  }
}

}  // namespace
}  // namespace qel::security
