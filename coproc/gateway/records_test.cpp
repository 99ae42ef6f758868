/*
 * Checks the record lists through a run of appends, removals and takes on three records, and the
 * body sizes at the edges of the command range. The order of a list is compared as a string of its
 * command characters.
 */
#include <gmock/gmock.h>

#include "coproc/gateway/records.h"

namespace qel::coproc {
namespace {

// Records as the gateway lays them out: each body behind its header.
struct Record {
  // The body must follow its header directly, since header_of subtracts exactly the header's size.
  CommandHeader header;
  CommandBody body;
};

std::string order(const RecordList& list) {
  std::string commands;
  for (const CommandBody* body = list.first(); body; body = RecordList::next(*body))
    commands += body->command;
  return commands;
}

TEST(RecordList, KeepsItsFirstAndLastThroughEveryChange) {
  Record records[3];
  for (int i = 0; i < 3; ++i) records[i].body.command = static_cast<char>('a' + i);
  RecordList list;
  list.append(nullptr);
  EXPECT_TRUE(list.empty());
  for (Record& record : records) list.append(&record.body);
  EXPECT_EQ(order(list), "abc");

  // Removing the last record must move the list's end back to "b", or the append that follows
  // would be lost.
  list.remove(&records[2].body);
  list.append(&records[2].body);
  EXPECT_EQ(order(list), "abc");
  list.remove(&records[1].body);
  // The second removal finds nothing and must leave the list as it is.
  list.remove(&records[1].body);
  EXPECT_EQ(order(list), "ac");
  EXPECT_FALSE(list.holds(&records[1].body));
  list.remove(&records[2].body);
  list.append(&records[1].body);
  EXPECT_EQ(order(list), "ab");

  EXPECT_EQ(list.take(), &records[0].body);
  list.remove(&records[1].body);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.take(), nullptr);
  // A list that has run empty must take a new first record.
  list.append(&records[2].body);
  EXPECT_EQ(order(list), "c");
}

TEST(CommandRecords, EachCommandHasItsBodySize) {
  EXPECT_EQ(body_size('0'), 89U);
  EXPECT_EQ(body_size('9'), 44U);
  EXPECT_EQ(body_size(':'), 42U);
  EXPECT_EQ(body_size('?'), 83U);
  EXPECT_EQ(body_size('A'), 40U);
  EXPECT_EQ(body_size('C'), 0U);
  for (const char outside : {'/', 'D', '\0', '\xFF'}) EXPECT_EQ(body_size(outside), std::nullopt) << outside;
}

}  // namespace
}  // namespace qel::coproc
