#include <set>

#include "queues/testing/queue_fixture.h"

namespace qel::queues {
namespace {

using test::part;
using test::Part;

class QueueServer : public test::QueueTest {
 protected:
  Result read(OpenQueue& queue, int number, bool hold = false) {
    return queue.read(bytes_of(part(number).number), writable_bytes_of(found), {.hold = hold});
  }

  std::string entries(OpenQueue& queue) {
    std::string all;
    for (char entry = 0; queue.next_entry(writable_bytes_of(entry), all.empty()) == rc::ok;) all += entry;
    return all;
  }

  Result fix(LockFix what, std::uint32_t handle) {
    Call call = self.call(test::parts_queue);
    QueueLockFix request{what, {handle}};
    return QEL_TQ_FIXLOCK(&call, &request);
  }

  std::string users() {
    Call call = self.call(test::parts_queue);
    QueueUserList list;
    EXPECT_EQ(QEL_TQ_LSTUSR(&call, &list), rc::ok);
    const CorePtr<void> block(list.block);
    std::string types;
    for (const QueueUser& user : std::span(list.users.get(), list.count)) types += user.lock_type.view();
    std::ranges::sort(types);
    return std::to_string(static_cast<int>(list.state.get())) + " " + types;
  }

  Part found;
};

TEST_F(QueueServer, ElementsAreFoundByEveryKey) {
  define(test::parts_table(9));
  OpenQueue queue = open();
  EXPECT_EQ(read(queue, 1), rc::keyed_queue_empty);
  add_parts(1, 9);
  EXPECT_EQ(read(queue, 10), rc::no_such_key);
  EXPECT_EQ(queue.add(bytes_of(part(9))), rc::key_exists);
  EXPECT_EQ(queue.add(bytes_of(part(10))), rc::queue_full);
  EXPECT_EQ(queue.add(text_bytes(std::string(sizeof(Part) + 1, 'x'))), rc::buffer_too_small);
  EXPECT_EQ(queue.append(text_bytes("x")), rc::other_queue_shape);

  Text<40> key = part(8).number;
  const auto next = [&](bool first, std::string_view index = {}) {
    const Result result = queue.read_next(writable_bytes_of(key), writable_bytes_of(found), first, {index});
    return result == rc::ok ? found.number.str() : std::to_string(result);
  };
  EXPECT_EQ(next(true), "P100008");
  EXPECT_EQ(next(false), "P100009");
  EXPECT_EQ(key, "P100009");
  EXPECT_EQ(next(false), "407");

  key = "B1";
  EXPECT_EQ(next(true, "NONE"), "414");
  EXPECT_EQ(next(true, "BIN"), "P100001");
  ASSERT_EQ(queue.remove(bytes_of(found.number)), rc::ok);
  ASSERT_EQ(read(queue, 7, true), rc::ok);
  ASSERT_EQ(queue.write(bytes_of(part(7, 2))), rc::ok);
  EXPECT_EQ(next(false, "BIN"), "P100004");
  EXPECT_EQ(next(false, "BIN"), "407");

  key = "B2";
  QueueCount count{queue.handle(), 0, "BIN", sizeof key, &key};
  EXPECT_EQ(QEL_TQ_COUNT(&queue.call(), &count), rc::ok);
  EXPECT_EQ(count.count, 4U);

  U32 stock = 77;
  key = part(2).number;
  QueueSegmentAccess segment{queue.handle(), sizeof stock, &stock, sizeof key, &key, offsetof(Part, stock)};
  EXPECT_EQ(QEL_TQ_WRITESEG(&queue.call(), &segment), rc::ok);
  stock = 0;
  EXPECT_EQ(QEL_TQ_READSEG(&queue.call(), &segment), rc::ok);
  EXPECT_EQ(stock, 77U);
  for (const std::uint32_t bad_offset : {0U, 81U, UINT32_MAX}) {
    segment.offset = bad_offset;
    EXPECT_EQ(QEL_TQ_WRITESEG(&queue.call(), &segment), rc::bad_argument);
  }
  segment.key_length = 61;
  EXPECT_EQ(QEL_TQ_READSEG(&queue.call(), &segment), rc::key_too_long);

  EXPECT_EQ(queue.reset(), rc::ok);
  EXPECT_EQ(queue.add(bytes_of(part(3))), rc::ok);
  queue.close();
  EXPECT_EQ(all_parts().size(), 1U);
  EXPECT_EQ(verify(), rc::verified);
}

TEST_F(QueueServer, HoldsAndLocksBelongToTheirHandle) {
  define();
  add_parts(1, 2);
  OpenQueue first = open(), second = open();
  EXPECT_EQ(first.write(bytes_of(part(1))), rc::no_such_lock);
  ASSERT_EQ(read(first, 1, true), rc::ok);
  EXPECT_EQ(read(second, 1), rc::ok);
  EXPECT_EQ(read(second, 1, true), rc::element_held);
  EXPECT_EQ(second.remove(bytes_of(part(1).number)), rc::element_held);
  ASSERT_EQ(read(first, 2, true), rc::ok);
  EXPECT_EQ(read(second, 1, true), rc::ok);
  EXPECT_EQ(second.release(), rc::ok);
  EXPECT_EQ(users(), "10 12");

  ASSERT_EQ(second.lock(), rc::ok);
  EXPECT_EQ(read(first, 1), rc::queue_busy);
  EXPECT_EQ(users(), "11 23");
  EXPECT_EQ(fix(LockFix::drop_hold, second.handle()), rc::no_such_lock);
  EXPECT_EQ(fix(LockFix::drop_queue_lock, second.handle()), rc::ok);
  EXPECT_EQ(fix(LockFix::close_handle, first.handle()), rc::ok);
  EXPECT_EQ(fix(LockFix::close_handle, first.handle()), rc::no_such_queue_user);
  EXPECT_EQ(read(first, 1), rc::queue_not_open);
  EXPECT_EQ(read(second, 2, true), rc::ok);
}

TEST_F(QueueServer, APlainQueueKeepsItsOrderOnDisk) {
  node.define("[[queue]]\nname = 'LINE'\nelements = 4\nelement_size = 1\nalternate_copy = true");
  {
    OpenQueue line = open("LINE.QELNODE"), reader = open("LINE.QELNODE");
    char entry = 0;
    EXPECT_EQ(line.take_first(writable_bytes_of(entry)), rc::end_of_queue);
    for (const char added : {'a', 'b', 'd'}) ASSERT_EQ(line.append(bytes_of(added)), rc::ok);
    entry = 'c';
    QueueInsertion insertion{{line.handle(), 1, &entry}, 3};
    EXPECT_EQ(QEL_TQ_INSERTQ(&line.call(), &insertion), rc::ok);
    EXPECT_EQ(line.append(bytes_of(entry)), rc::queue_full);

    ASSERT_EQ(reader.next_entry(writable_bytes_of(entry), true), rc::ok);
    EXPECT_EQ(line.take_first(writable_bytes_of(entry)), rc::ok);
    EXPECT_EQ(entry, 'a');
    ASSERT_EQ(reader.next_entry(writable_bytes_of(entry), false), rc::ok);
    EXPECT_EQ(entry, 'b');
    EXPECT_EQ(line.remove_entry(4), rc::end_of_queue);
    EXPECT_EQ(line.remove_entry(2), rc::ok);
    EXPECT_EQ(line.append(text_bytes("e")), rc::ok);
  }
  std::filesystem::remove(node.data() / "line.pr0");
  OpenQueue line = open("LINE.QELNODE");
  EXPECT_EQ(entries(line), "bde");
  EXPECT_EQ(line.reset(), rc::ok);
  line.close();
  OpenQueue again = open("LINE.QELNODE");
  EXPECT_EQ(entries(again), "");
}

TEST_F(QueueServer, AQueueInMemoryOutlivesItsUsersOnlyIfResident) {
  TableDescription table = test::parts_table();
  for (const bool resident : {false, true, true}) {
    table.head.options = QueueOption::memory_copy;
    table.head.options.set(QueueOption::resident, resident);
    define(table);
    add_parts(1, 2);
    EXPECT_EQ(all_parts().size(), resident ? 2U : 0U);
    ASSERT_EQ(set_up(SetupFunction::remove, table), rc::ok);
  }
}

TEST_F(QueueServer, InformationNeedsNoHandleAndCanMakeOne) {
  Call call = self.call(test::parts_queue);
  QueueInformation information;
  EXPECT_EQ(QEL_TQ_INFO(&call, &information), rc::unknown_caller);
  define();
  ASSERT_EQ(QEL_TQ_INFO(&call, &information), rc::ok);
  EXPECT_EQ(information.definition.most_elements, 100U);
  EXPECT_EQ(users(), "10 ");
  information.open = 1;
  ASSERT_EQ(QEL_TQ_INFO(&call, &information), rc::ok);
  QueueHandle handle{information.handle};
  EXPECT_EQ(QEL_TQ_CLOSE(&call, &handle), rc::ok);
  EXPECT_EQ(QEL_TQ_CLOSE(&call, &handle), rc::queue_not_open);
}

TEST_F(QueueServer, AHandleFromTheServersPreviousLifeIsNoLongerOpen) {
  define();
  add_parts(1, 1);
  OpenQueue stale = open();
  ASSERT_EQ(stale.result(), rc::ok);
  test::kill_resource(system_name::queue_server);

  // Every handle of the new life is a new number, also after closes.
  std::set<std::uint32_t> given{stale.handle()};
  std::vector<std::unique_ptr<OpenQueue>> users;
  for (int round = 0; round < 40; ++round) {
    users.push_back(std::make_unique<OpenQueue>(self.name(), test::parts_queue));
    ASSERT_EQ(users.back()->result(), rc::ok);
    EXPECT_TRUE(given.insert(users.back()->handle()).second);
    if (round % 2 == 0) users.pop_back();
  }
  EXPECT_EQ(stale.add(bytes_of(part(2))), rc::queue_not_open);
  EXPECT_EQ(stale.close(), rc::queue_not_open);
  for (const auto& user : users) EXPECT_EQ(read(*user, 1), rc::ok);
  EXPECT_EQ(all_parts().size(), 1U);
}

}  // namespace
}  // namespace qel::queues
