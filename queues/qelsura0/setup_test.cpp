/*
 * Sends set-up requests and commands to a test node and checks the result code, the failed field
 * and the files left on disk. Restarts between steps show what was really stored and not just held
 * in memory. Request structures serve as answers too, so a test that reuses one starts from what
 * the last call put in it.
 */
#include <gmock/gmock.h>

#include "qel/record_template.h"
#include "queues/files/blocks.h"
#include "queues/testing/queue_fixture.h"

namespace qel::queues {
namespace {

namespace fs = std::filesystem;
using enum SetupFunction;
using test::parts_table;
using testing::HasSubstr;

class QueueSetup : public test::QueueTest {
 protected:
  // The queue description is overwritten by the answer, so callers read their results from it.
  Result set_up_plain(SetupFunction function, QueueDescription& queue) {
    queue.head.function = function;
    Call call = self.call(system_name::queue_setup);
    return QEL_QUEUE_INIT(&call, &queue);
  }

  std::vector<std::string> files_named(std::string_view stem) const {
    std::vector<std::string> names;
    for (const fs::path& path : fs::directory_iterator(node.data())) {
      // The comparison heeds case: PARTS.PR1 is not counted under the stem parts.
      if (path.stem() == stem) names.push_back(path.extension());
    }
    // A directory is listed in no particular order, and the tests compare whole lists.
    std::ranges::sort(names);
    return names;
  }

  test::CommandResult define_from(std::string_view toml) {
    test::write_file(node.directory() / "queues.toml", toml);
    return node.qel({"define", node.directory() / "queues.toml"});
  }
};

TEST_F(QueueSetup, AKeyedQueueIsMadeDescribedChangedAndDeleted) {
  TableDescription table = parts_table(1000);
  table.key.length = 12;
  table.head.options.set(QueueOption::memory_copy);
  define(table);
  EXPECT_THAT(files_named("parts"), testing::ElementsAre(".dt1", ".dt2", ".pr1", ".pr2", ".s11", ".s12"));
  // One block more than the 1000 elements, each 40 bytes longer than the part itself.
  EXPECT_EQ(file("parts.dt1").size(), 1001 * (sizeof(test::Part) + 40));
  const std::string index = file("parts.pr2");
  // The file has 41 blocks of 512 bytes. The last one is read as a header, whose block_count of 40
  // is one less than that total.
  ASSERT_EQ(index.size(), 41U * 512);
  const FileHeader& last = *record_in<FileHeader>(text_bytes(index).last(512));
  EXPECT_EQ(
      std::tuple(last.mark, last.next_free, last.block_count, last.format, last.planned_leaves, index.back()),
      std::tuple(0xFFFF, 0U, 40U, 131, 33, 0x5F));
  // The stored definition is found before any file is made, so the existing files are not touched.
  EXPECT_EQ(set_up(SetupFunction::define, table), rc::queue_already_defined);

  restart();
  // Only the name is given; everything checked below has to come from the definition that outlived
  // the restart.
  TableDescription stored{{.name = "PARTS   .NODEA"}};
  ASSERT_EQ(set_up(describe, stored), rc::ok);
  // Describe replaces the whole description, so the function code sent with the request is gone as
  // well.
  EXPECT_EQ(stored.head.function, none);
  EXPECT_EQ(stored.head.file_name, "PARTS");
  EXPECT_EQ(stored.alternate_keys[0].key.text, "Bin");

  // Neither a refusal nor an open queue keeps a later change out.
  stored.alternate_keys[0].key.length = 39;
  EXPECT_EQ(set_up(change, stored), rc::change_refused);
  // 14 is the length of the first alternate key, the value altered above.
  EXPECT_EQ(static_cast<int>(stored.tail.failed_field.get()), 14);
  OpenQueue queue = open();
  ASSERT_EQ(queue.result(), rc::ok);
  table.key.text = "Article";
  // Change needs no hold and succeeds while the queue is open; remove needs an exclusive one and
  // is refused until the queue is closed.
  EXPECT_EQ(set_up(change, table), rc::ok);
  EXPECT_EQ(set_up(remove, table), rc::queue_in_use);
  queue.close();

  fs::remove(node.data() / "parts.s12");
  EXPECT_EQ(set_up(describe, stored), rc::queue_file_missing);
  EXPECT_EQ(stored.tail.failed_path, "C:\\PARTS.s12");
  // The description is filled in although a file is missing, and shows that the change was stored.
  EXPECT_EQ(stored.key.text, "Article");

  EXPECT_EQ(set_up(remove, table), rc::ok);
  EXPECT_THAT(files_named("parts"), testing::IsEmpty());
  EXPECT_EQ(set_up(describe, table), rc::queue_not_defined);
  EXPECT_EQ(open().result(), rc::no_queue_definition);
  // The deleted queue left an entry marked as removed, which this definition takes up again. The
  // restart then shows that the block's definition is back in the configuration too.
  define();
  restart();
  EXPECT_EQ(open().result(), rc::ok);
}

TEST_F(QueueSetup, ARefusalNamesItsField) {
  // One valid table with one thing spoiled, the result expected for it and the number of the field
  // to be blamed.
  struct Case {
    Result result;
    int field;
    void (*spoil)(TableDescription&);
  };
  // Alternate keys take five field numbers each, starting at 13. The first has its name at 13, its
  // length at 14 and its offset at 15; the second's name is 18 and the fifth's is 13 + 4 * 5 = 33.
  const Case cases[] = {
      {206, 0, [](auto& t) { t.head.name = "TOOLONGNAME.NODEA"; }},
      {1541, 0, [](auto& t) { t.head.name = system_name::queue_server; }},
      {207, 1, [](auto& t) { t.head.file_name = "A.B"; }},
      {207, 1, [](auto& t) { t.head.file_name = "D:X"; }},
      {1501, 1, [](auto& t) { t.head.file_name = "other"; }},
      {1512, 4, [](auto& t) { t.head.element_size = 60'001; }},
      {1508, 3, [](auto& t) { t.head.most_elements = 0; }},
      {1508, 3, [](auto& t) { t.head.most_elements = 20'000'000; }},
      {1511, 6, [](auto& t) { t.head.options = QueueOption::alternate_copy; }},
      {1519, 8, [](auto& t) { t.head.options.set(QueueOption::resident); }},
      {1510, 6,
       [](auto& t) {
         // Assigning replaces the table's usual options, so this asks for an alternate without a
         // primary, next to a memory copy. The alternate on its own, a few cases above, gives a
         // different result.
         t.head.options = {QueueOption::memory_copy, QueueOption::alternate_copy};
       }},
      {1513, 10, [](auto& t) { t.key.offset = -1; }},
      {1514, 9, [](auto& t) { t.key.length = 61; }},
      {1521, 10, [](auto& t) { t.key.offset = INT32_MAX; }},
      {1521, 9, [](auto& t) { t.head.element_size = 39; }},
      {1570, 13, [](auto& t) { t.alternate_keys[0].name = "A B"; }},
      {1502, 18, [](auto& t) { t.alternate_keys[1] = t.alternate_keys[2] = t.alternate_keys[0]; }},
      {1539, 13, [](auto& t) { std::swap(t.alternate_keys[0], t.alternate_keys[1]); }},
      {1539, 33, [](auto& t) { t.alternate_keys[4].key.offset = 1; }},
      {1516, 15, [](auto& t) { t.alternate_keys[0].key.offset = -1; }},
      {1517, 14, [](auto& t) { t.alternate_keys[0].key.length = 0; }},
      {1526, 15, [](auto& t) { t.alternate_keys[0].key.offset = 45; }},
      {211, 0, [](auto& t) { t.tail.alternate_directory = "C:\\NOWHERE"; }},
  };
  // Occupies the file name that the case with "other" then asks for; the clash is found although
  // the case of the letters differs.
  node.define(
      "[[queue]]\nname = 'OTHER'\nelements = 1\nelement_size = 1\nmemory_copy = true\nprimary_copy = false");
  for (const Case& refusal : cases) {
    SCOPED_TRACE(&refusal - cases);
    // A fresh table for each case, so that neither a spoiled value nor an answer reaches the next
    // one.
    TableDescription table = parts_table();
    refusal.spoil(table);
    EXPECT_EQ(set_up(SetupFunction::define, table), refusal.result);
    EXPECT_EQ(static_cast<int>(table.tail.failed_field.get()), refusal.field);
    EXPECT_THAT(files_named("parts"), testing::IsEmpty());
  }
  TableDescription table = parts_table();
  // 5 is one past the last of the four functions.
  EXPECT_EQ(set_up(SetupFunction{5}, table), rc::unknown_body_kind);
}

TEST_F(QueueSetup, AFileThatIsInTheWayIsLeftAlone) {
  // Differs from the queue's own file name only in case, which the node does not tell apart.
  test::write_file(node.data() / "PARTS.PR1", "precious");
  TableDescription table = parts_table();
  EXPECT_EQ(set_up(SetupFunction::define, table), rc::queue_file_exists);
  // Files made before the clash have to be gone, while the one that was in the way keeps its
  // contents.
  EXPECT_THAT(files_named("parts"), testing::IsEmpty());
  EXPECT_EQ(file("PARTS.PR1"), "precious");
  // After a restart the directory reflects the configuration, so finding no entry shows that the
  // added block definition was withdrawn.
  restart();
  EXPECT_EQ(test::find_resource("PARTS"), nullptr);
}

TEST_F(QueueSetup, PlainQueuesHaveTheirOwnLimitsAndCanBeReachedByAnAlias) {
  QueueDescription queue{{{}, "LINE.QELNODE", "LINE", 16'301, 10, QueueOption::primary_copy}};
  EXPECT_EQ(set_up_plain(SetupFunction::define, queue), rc::plain_queue_too_long);
  queue.head.most_elements = 3;
  ASSERT_EQ(set_up_plain(SetupFunction::define, queue), rc::ok);
  // Three elements and one more block, each with 10 bytes of data and 8 besides: 4 * 18 = 72
  // bytes.
  EXPECT_EQ(file("line.dt0").size(), 4U * 18);
  EXPECT_EQ(file("line.pr0"), std::string(18, '\0'));
  // Change is for keyed queues only, whatever the description says.
  EXPECT_EQ(set_up_plain(change, queue), rc::change_refused);

  node.define("[[alias]]\nname = 'CONVEYOR'\ntarget = 'LINE'");
  // Only the alias is sent, so the name in the answer must have come through the directory entry.
  queue = {{.name = "CONVEYOR"}};
  EXPECT_EQ(set_up_plain(describe, queue), rc::ok);
  EXPECT_EQ(queue.head.name, "LINE.NODEA");
}

TEST_F(QueueSetup, BodiesAreCheckedAndConverted) {
  Call call = self.call(system_name::queue_setup);
  const auto request = [&](MessageType type, ByteView body) {
    return new_message(type, self.name(), system_name::queue_setup, body);
  };
  TableDescription table = parts_table();
  table.head.function = SetupFunction::define;
  // The body is cut short at 353 bytes and must be refused for its size.
  EXPECT_EQ(transact(call, request(MessageType::table_init, bytes_of(table).first(353)), nullptr),
            rc::bad_argument);
  EXPECT_EQ(transact(call, request(MessageType::print, {}), nullptr), rc::unknown_function);

  // Too long on purpose: the refusal for this very length shows that the value was still right
  // after conversion.
  table.key.length = 61;
  Message foreign = request(MessageType::table_init, bytes_of(table));
  TemplateOptions options = template_of<TableDescription>().options();
  ASSERT_EQ(to_transfer_form(foreign, options), rc::ok);
  // Marks the request as coming from another architecture, so its body has to be converted before
  // use.
  foreign->MSGARCH = 1;
  EXPECT_EQ(transact(call, std::move(foreign), &table), rc::bad_key_length);
  // The answer has to be readable here as well, which covers the way back.
  EXPECT_EQ(table.tail.failed_field, SetupField::key_length);
}

TEST_F(QueueSetup, TheCommandDefinesQueuesOnANodeThatIsDownOrUp) {
  const std::string queues = R"([[queue]]
name = "PARTS"
elements = 10
element_size = 84
key = { length = 40 }
alternate_key = [{ name = "BIN", offset = 40, length = 40 }]

[[queue]]
name = "LINE"
elements = 10
element_size = 8
)";
  self.purge();
  node.stop();
  // The added line belongs to the last queue in the text and is its twelfth line, the one that the
  // message must name.
  EXPECT_THAT(define_from(queues + "resident = true").output, HasSubstr("queues.toml:12"));
  // The first queue has nothing wrong with it, yet it is not made either.
  EXPECT_THAT(files_named("parts"), testing::IsEmpty());
  node.define(queues);
  node.start();
  rejoin();
  add_parts(1, 3);

  // Defining the same queues once more leaves them and their contents alone; a definition that
  // differs is refused below.
  node.define(queues);
  EXPECT_EQ(all_parts().size(), 3U);
  EXPECT_THAT(define_from(queues + "alternate_copy = true").output, HasSubstr("1528"));
  {
    // Open only within this block, so undefine is refused inside it and succeeds after it.
    const OpenQueue line = open("LINE.QELNODE");
    EXPECT_THAT(node.qel({"undefine", "LINE"}).output, HasSubstr("0202"));
  }
  EXPECT_EQ(node.qel({"undefine", "LINE"}).exit_code, 0);
  EXPECT_THAT(files_named("line"), testing::IsEmpty());
}

}  // namespace
}  // namespace qel::queues
