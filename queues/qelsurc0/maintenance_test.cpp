/*
 * Runs queue maintenance against the files of a test node, partly through the commands that an
 * operator enters and partly through direct requests. Most tests define the parts table, change it
 * or its files, and then check both the answer and what the files hold afterwards. Expected screen
 * answers are a message number followed by its inserts, divided by bars. Damage is done by
 * patching bytes at positions computed from the block structures, so those tests depend on the
 * file layout.
 */
#include <random>

#include "platform/files/file.h"
#include "queues/files/blocks.h"
#include "queues/testing/queue_fixture.h"

namespace qel::queues {
namespace {

namespace fs = std::filesystem;
using enum MaintenanceFunction;
using test::part;
using test::Part;

constexpr std::size_t block_size = sizeof(ElementHeader) + sizeof(Part);

class QueueMaintenance : public test::QueueTest {
 protected:
  // The panel is the queue's name at full width and then the directory, padded to 32 characters.
  // Without a directory that part is blank.
  std::string command(std::string_view name, std::string_view directory = "") {
    std::string panel = std::string(RESNAME(test::parts_queue).raw()).append(Text<32>(directory).raw());
    return enter("QELSUUC0.QELNODE", "QELSUV19", name, panel);
  }
};

// The soundness of the indexes does not rest on the disk's syncs, and thousands of them take minutes on a
// slow disk. What a sync protects is shown by the queue server's durability tests.
class QueueIndexes : public QueueMaintenance {
 protected:
  static void SetUpTestSuite() { platform::defer_syncs(); }
};

TEST_F(QueueIndexes, StaySoundThroughThousandsOfChanges) {
  // With seven entries to a block, even the top level has to split.
  constexpr int count = 1200;
  TableDescription table = test::parts_table(count);
  // The long key is what leaves room for so few entries in a block. The second alternate key takes
  // the rest of the part, from byte 60 on.
  table.key.length = 60;
  table.alternate_keys[1] = {"STOCK", {60, sizeof(Part) - 60}};
  define(table);
  // A fixed seed repeats the same changes in every run, so a failure can be reproduced.
  std::mt19937 random(1);
  std::vector<Part> parts;
  // The second argument takes five values, with 240 parts to each, so many elements share one
  // alternate key.
  for (int number = 0; number < count; ++number) parts.push_back(part(number, number % 5, random() % 1000));
  const auto key_of = [](const Part& part) { return bytes_of(part).first(60); };

  OpenQueue queue = open();
  std::ranges::shuffle(parts, random);
  for (const Part& added : parts) ASSERT_EQ(queue.add(bytes_of(added)), rc::ok);
  EXPECT_EQ(QueueTest::verify(), rc::verified);
  for (Part& changed : std::span(parts).first(count / 3)) {
    ASSERT_EQ(queue.read_for_update(key_of(changed), writable_bytes_of(changed)), rc::ok);
    // Squeezes 400 parts into 20 stock values, which moves elements between the entries of that
    // index.
    changed.stock = random() % 20;
    ASSERT_EQ(queue.write(bytes_of(changed)), rc::ok);
  }
  EXPECT_EQ(QueueTest::verify(), rc::verified);
  std::ranges::sort(parts, {}, [](const Part& part) { return part.number.raw(); });
  // Leaves the first and last 20 of the sorted parts, so 1160 removals empty the middle of the
  // index.
  for (const Part& removed : std::span(parts).subspan(20, count - 40))
    ASSERT_EQ(queue.remove(key_of(removed)), rc::ok);
  EXPECT_EQ(QueueTest::verify(), rc::verified);
  // Numbers 500 to 699 were all removed above. Adding them again fills the gap and leaves 240
  // parts.
  for (const Part& again : std::span(parts).subspan(500, 200)) ASSERT_EQ(queue.add(bytes_of(again)), rc::ok);
  queue.close();
  EXPECT_EQ(QueueTest::verify(), rc::verified);
  for (const std::string stem : {"parts.dt", "parts.pr", "parts.s1", "parts.s2"}) {
    // Compares inside EXPECT_TRUE so that a difference prints the stem and not two whole files.
    EXPECT_TRUE(file(stem + "0") == file(stem + "1")) << stem;
  }
}

TEST_F(QueueMaintenance, VerifyFindsDamageAndIsNotMisledByIt) {
  define();
  // An empty queue has its own answer, so it does not pass for verified.
  EXPECT_EQ(QueueTest::verify(), rc::keyed_queue_empty);
  add_parts(1, 100);
  const std::uint32_t top = record_in<FileHeader>(text_bytes(file("parts.pr0")))->first_top_block;
  // Element 1 lies in block 1, and its header begins with the position of its chain block in the
  // first alternate index. The cases below use it as an offset into parts.s10.
  const std::uint32_t chain = *record_in<U32>(text_bytes(file("parts.dt0")).subspan(block_size));

  struct Damage {
    std::string_view file;
    std::size_t position;
    U32 value;
    std::string_view shown;
  };
  // Each case overwrites four bytes. The values include links that lead back to their own block,
  // counts that are zero or too large for a block, and a position far behind the file's end, which
  // shows as a read error. Changing the bin of element 1 damages only the data file, yet the
  // answer names the index that no longer agrees with it.
  const Damage cases[] = {
      {"parts.dt0", 100 * block_size + sizeof(ElementHeader), 7, "1522|PARTS.pr0"},
      {"parts.pr0", top + offsetof(IndexBlock, next), top, "1522|PARTS.pr0"},
      {"parts.pr0", top + offsetof(IndexBlock, entry_count), 1'000'000, "1522|PARTS.pr0"},
      {"parts.pr0", top + offsetof(IndexBlock, entry_count), 0, "1522|PARTS.pr0"},
      {"parts.pr0", top + offsetof(IndexBlock, next), 1 << 30, "210|0000|PARTS.pr0"},
      {"parts.dt0", block_size + sizeof(ElementHeader) + offsetof(Part, bin), 7, "1527|   1|PARTS.s10"},
      {"parts.s10", chain + offsetof(ChainBlock, next), chain, "1527|   1|PARTS.s10"},
      {"parts.s10", chain + offsetof(ChainBlock, previous), chain, "1527|   1|PARTS.s10"},
      {"parts.s10", chain + offsetof(ChainBlock, extent), 0, "1527|   1|PARTS.s10"},
      {"parts.s10", chain + offsetof(ChainBlock, leaf), top, "1527|   1|PARTS.s10"},
  };
  for (const Damage& damage : cases) {
    const std::string sound = file(damage.file);
    patch(damage.file, damage.position, bytes_of(damage.value));
    EXPECT_EQ(command("%VERIFY"), damage.shown) << &damage - cases;
    // Puts the sound file back, so each case meets one damage alone and the last check can
    // succeed.
    test::write_file(node.data() / damage.file, sound);
  }
  EXPECT_EQ(command("%VERIFY"), "1550");
}

TEST_F(QueueMaintenance, AnOperatorBacksUpRestoresAndReloads) {
  define();
  add_parts(1, 20);
  fs::create_directory(node.data() / "saved");
  // The open handle makes the first backup fail; after closing it, the same command succeeds.
  OpenQueue queue = open();
  EXPECT_EQ(command("%BACKUP", "C:\\SAVED"), "202|PARTS.NODEA");
  queue.close();
  EXPECT_EQ(command("%BACKUP", "C:\\SAVED"), "1547");
  EXPECT_EQ(file("saved/parts.dt_").size(), 330 + 101 * block_size);

  add_parts(21, 25);
  // Without a directory the command looks for a backup where none was made.
  EXPECT_EQ(command("%RESTORE"), "211|0002|PARTS.dt_");
  EXPECT_EQ(command("%RESTORE", "C:\\SAVED"), "1548");
  EXPECT_EQ(all_parts().size(), 20U);
  EXPECT_EQ(file("parts.dt0"), file("parts.dt1"));
  // The queue already holds the 20 restored parts, so all 20 that are offered are duplicates.
  EXPECT_EQ(command("%ORGANIZ", "C:\\SAVED"), "1533|  20|  20");

  add_parts(21, 25);
  // Five parts were added since the backup, and the count of 20 shows that the old contents were
  // replaced, not added to.
  EXPECT_EQ(command("%ERASE", "C:\\SAVED"), "1549");
  EXPECT_EQ(all_parts().size(), 20U);
  EXPECT_EQ(command("%VERIFY"), "1550");
  EXPECT_EQ(command(""), "0");
  EXPECT_EQ(command("%OTHER"), "201|%OTHER");
}

TEST_F(QueueMaintenance, AShortBackupHarmsNothingAndIsKept) {
  define();
  add_parts(1, 20);
  ASSERT_EQ(maintain(backup).result, rc::backed_up);
  // Makes the queue differ from its backup, so a restore that went through by mistake would show
  // in the data file.
  add_parts(21, 21);
  const std::string data = file("parts.dt0"), saved_index = file("parts.s1_");

  // Only an index file is short here. Restoring has to notice that too, although the data file is
  // whole.
  fs::resize_file(node.data() / "parts.s1_", 512);
  EXPECT_EQ(maintain(restore).result, rc::read_error);
  test::write_file(node.data() / "parts.s1_", saved_index);
  // One byte less than the definition and 101 blocks need.
  fs::resize_file(node.data() / "parts.dt_", 330 + 101 * block_size - 1);
  for (const MaintenanceFunction function : {restore, replace, reload_and_delete}) {
    const MaintenanceRequest answer = maintain(function);
    EXPECT_EQ(answer.result, rc::read_error);
    EXPECT_EQ(answer.texts[0], "PARTS.dt_");
  }
  EXPECT_EQ(file("parts.dt0"), data);
  // The last function tried deletes its backup on success, so the file's presence shows that a
  // failure keeps it.
  EXPECT_TRUE(fs::exists(node.data() / "parts.dt_"));
  EXPECT_FALSE(fs::exists(node.data() / "parts.dt0.new"));
}

TEST_F(QueueMaintenance, ShrinkingATableKeepsTheElementsInItsLastBlocks) {
  define();
  add_parts(1, 100);
  OpenQueue queue = open();
  // Parts 91 to 100 remain. A reload that went by the new table's 10 blocks would miss them; it
  // has to go by the saved definition.
  for (int number = 1; number <= 90; ++number) ASSERT_EQ(queue.remove(bytes_of(part(number).number)), rc::ok);
  queue.close();
  ASSERT_EQ(maintain(backup).result, rc::backed_up);
  TableDescription smaller = test::parts_table(10);
  ASSERT_EQ(set_up(SetupFunction::remove, smaller), rc::ok);
  define(smaller);

  // Restoring and replacing need the same definition, while reloading accepts the smaller table.
  EXPECT_EQ(maintain(restore).result, rc::foreign_backup);
  EXPECT_EQ(maintain(replace).result, rc::foreign_backup);
  EXPECT_EQ(maintain(reload_and_delete).result, rc::reloaded);
  EXPECT_EQ(all_parts().size(), 10U);
  EXPECT_FALSE(fs::exists(node.data() / "parts.dt_") || fs::exists(node.data() / "parts.s1_"));
}

TEST_F(QueueMaintenance, AnAlternateThatCannotBeRestoredIsReportedAndMarked) {
  fs::create_directory(node.data() / "mirror");
  TableDescription table = test::parts_table();
  table.tail.alternate_directory = "C:\\MIRROR";
  define(table);
  ASSERT_EQ(command("%BACKUP"), "1547");
  // With its directory gone the alternate cannot be written, but the primary still can.
  fs::remove_all(node.data() / "mirror");
  EXPECT_EQ(command("%RESTORE"), "1529|DSK1||DSK2|| 211|");
  // The mark left by the first attempt changes the answer of the second.
  EXPECT_EQ(command("%RESTORE"), "1545");
}

TEST_F(QueueMaintenance, RequestsThatCannotBeServedNeverReadAsDone) {
  // This queue has no primary copy on disk and no keys, so there is nothing to back up or reload.
  node.define(
      "[[queue]]\nname = 'LINE'\nelements = 1\nelement_size = 1\nmemory_copy = true\nprimary_copy = false");
  EXPECT_EQ(maintain(backup, "LINE.QELNODE").result, rc::nothing_to_back_up);
  EXPECT_EQ(maintain(reload, "LINE.QELNODE").result, rc::not_a_keyed_queue);
  EXPECT_EQ(maintain(reload).result, rc::queue_not_defined);
  EXPECT_EQ(maintain(backup, "PARTS.FARAWAY").result, rc::unknown_destination);
  // A number outside the enumeration has to be refused and come back in the detail.
  const MaintenanceRequest unknown = maintain(MaintenanceFunction{7});
  EXPECT_EQ(std::pair(unknown.result.get(), unknown.detail.get()),
            std::pair(rc::function_not_valid, std::uint16_t{7}));
}

}  // namespace
}  // namespace qel::queues
