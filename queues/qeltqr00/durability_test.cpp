// What is left of a queue after the server has been killed, or its files have been damaged.
#include <csignal>
#include <map>
#include <random>
#include <thread>

#include "queues/files/blocks.h"
#include "queues/testing/queue_fixture.h"

namespace qel::queues {
namespace {

constexpr std::string_view table_name = "TABLE.QELNODE", list_name = "LIST.QELNODE";
// Longer than two pages, so that a write can be cut off within an element.
constexpr std::size_t element_size = 9001, key_length = 4, keys = 40;
// Block 0 of a data file is the header, so the first element's block starts at `block_size` and
// the second's at twice that.
constexpr std::size_t block_size = sizeof(ElementHeader) + element_size;

using Table = std::map<std::string, std::string>;
using List = std::vector<std::string>;

// Adding 1000 keeps the number at four digits, the length of the key: key 7 gives "1007". The
// filling reaches the last byte, offset 9000, which is the alternate key.
std::string element_of(std::size_t key, char filling) {
  std::string element = std::to_string(1000 + key);
  element.resize(element_size, filling);
  return element;
}

std::string key_of(const std::string& element) { return element.substr(0, key_length); }
ByteSpan writable(std::string& text) { return std::as_writable_bytes(std::span(text)); }

class Durability : public test::QueueTest {
 protected:
  void prepare() override {
    node.define(R"(
      [[queue]]
      name = "TABLE"
      elements = 40
      element_size = 9001
      alternate_copy = true
      key = {length = 4}
      alternate_key = [{name = "FILLING", offset = 9000, length = 1}]
      [[queue]]
      name = "LIST"
      elements = 40
      element_size = 9001)");
  }

  // The node would not start again a server that dies in a loop.
  void crash_and_restart() {
    node.crash();
    node.start();
    rejoin();
  }

  Table table() const {
    OpenQueue queue(self.name(), table_name);
    EXPECT_EQ(queue.result(), rc::ok);
    Table stored;
    std::string key(key_length, '\0'), element(element_size, '\0');
    while (queue.read_next(writable(key), writable(element), stored.empty()) == rc::ok) stored[key] = element;
    return stored;
  }

  List list() const {
    OpenQueue queue(self.name(), list_name);
    List stored;
    std::string entry(element_size, '\0');
    while (queue.next_entry(writable(entry), stored.empty()) == rc::ok) stored.push_back(entry);
    return stored;
  }

  // Makes changes until the server, which is killed meanwhile, fails one. Each `change` first does to
  // `unanswered` what it then asks of the server.
  template <class Model>
  void change_until_killed(std::string_view name, Model& answered, Model& unanswered,
                           const std::function<Result(OpenQueue&)>& change) {
    OpenQueue queue(self.name(), name);
    ASSERT_EQ(queue.result(), rc::ok);
    const pid_t server = test::process_of(system_name::queue_server);
    const auto delay = std::chrono::microseconds(random() % 3000);
    // Joined on return, so no kill is pending when the caller restarts the node.
    std::jthread killer;
    for (int count = 0;; ++count) {
      // Thirty changes are answered before the killer starts, and the changes go on during its
      // delay of under 3 ms.
      if (count == 30) {
        killer = std::jthread([=] {
          std::this_thread::sleep_for(delay);
          kill(server, SIGKILL);
        });
      }
      // `unanswered` is thus one change ahead of `answered` at most. When that change fails, these
      // two are the only contents that the queue may have.
      unanswered = answered;
      if (const Result failure = change(queue)) {
        // A failure before the thirtieth change cannot come from the kill.
        EXPECT_GE(count, 30) << failure;
        return;
      }
      answered = unanswered;
    }
  }

  char any_letter() { return static_cast<char>('A' + random() % 26); }

  std::mt19937 random{std::random_device()()};
};

TEST_F(Durability, EveryAnsweredChangeOfATableOutlivesAKillAndNoneIsHalfMade) {
  Table answered, unanswered;
  for (int round = 0; round < 6; ++round) {
    change_until_killed(table_name, answered, unanswered, [&](OpenQueue& queue) {
      const std::string element = element_of(random() % keys, any_letter()), key = key_of(element);
      // `second` is true for a key that was not there: that is an add. Otherwise the model already
      // holds the new element, and the server is asked to remove or replace the old one.
      if (unanswered.insert_or_assign(key, element).second) return queue.add(text_bytes(element));
      // The last element is not removed, so the table does not become empty again.
      if (random() % 2 == 0 && unanswered.size() > 1) {
        unanswered.erase(key);
        return queue.remove(text_bytes(key));
      }
      std::string old(element_size, '\0');
      // The write replaces the element that was read for update, so it is not tried if that read
      // fails.
      const Result failure = queue.read_for_update(text_bytes(key), writable(old));
      return failure ? failure : queue.write(text_bytes(element));
    });
    crash_and_restart();
    const Table stored = table();
    ASSERT_TRUE(stored == answered || stored == unanswered) << "round " << round;
    // Whether the last change was made is known only now; the next round builds on what was found.
    answered = stored;
    ASSERT_EQ(maintain(MaintenanceFunction::verify, table_name).result, rc::verified);
    // Compared from the first element's block on, leaving out the headers.
    ASSERT_TRUE(file("table.dt0").substr(block_size) == file("table.dt1").substr(block_size));
  }
}

TEST_F(Durability, EveryAnsweredChangeOfAListOutlivesAKill) {
  List answered, unanswered;
  for (int round = 0; round < 4; ++round) {
    change_until_killed(list_name, answered, unanswered, [&](OpenQueue& queue) {
      // The fuller the list, the rarer an append: with 10 entries it is 30 in 40. An empty list
      // always gets one, and a list of 40 never does, so the queue cannot overflow.
      if (random() % keys >= unanswered.size()) {
        return queue.append(text_bytes(unanswered.emplace_back(element_of(random() % keys, any_letter()))));
      }
      const std::uint32_t position = random() % unanswered.size();
      unanswered.erase(unanswered.begin() + position);
      // Entries count from 1, the model's positions from 0.
      return queue.remove_entry(position + 1);
    });
    crash_and_restart();
    const List stored = list();
    ASSERT_TRUE(stored == answered || stored == unanswered) << "round " << round;
    answered = stored;
  }
}

TEST_F(Durability, AnAddThatWasCutOffLeavesItsBlockFreeButDamageLosesNoElement) {
  {
    OpenQueue queue(self.name(), table_name);
    for (const std::size_t key : {1, 2}) ASSERT_EQ(queue.add(text_bytes(element_of(key, 'A'))), rc::ok);
  }
  // Makes the next open treat the files as left in the middle of a change.
  patch("table.dt0", offsetof(FileHeader, state), bytes_of(Field(FileState::changing)));
  // The last byte but one of the first element, which is why it ends in "A?A" below.
  patch("table.dt0", 2 * block_size - 2, text_bytes("?"));
  // The second block as it is when only its first page has been written.
  patch("table.dt0", 2 * block_size + sizeof(U32), text_bytes("seal"));
  // Zero bytes from offset 4096 to the end of the block stand for the pages that were not written.
  patch("table.dt0", 2 * block_size + 4096, std::vector<std::byte>(block_size - 4096));
  const Table stored = table();
  // The second element is gone although `table.dt1` had it whole, and the first comes with its
  // damage: the elements were taken from `table.dt0`.
  ASSERT_EQ(stored.size(), 1U);
  EXPECT_TRUE(stored.begin()->second.ends_with("A?A"));
}

// The child takes the lock and is killed while it holds it, so nothing but its death can release
// the queue. An exclusive lock makes an open fail at once; a shared one lets the queue be opened
// but holds up an add.
TEST_F(Durability, AQueueIsServedAgainWhenTheProcessThatLockedItForMaintenanceDies) {
  test::Signal locked;
  const auto lock_in_child = [&](QueueLockMode mode) {
    return node.run([&, mode] {
      Resource program;
      ASSERT_EQ(program.open_unique("MAINT"), rc::ok);
      DirectoryEntry* entry = nullptr;
      QueueStartBlock* block = nullptr;
      ASSERT_EQ(_LOCKFCB(table_name.data(), mode, 0, &entry, &block), rc::ok);
      locked.post();
      test::wait_to_be_killed();
    });
  };
  test::Child exclusive = lock_in_child(QueueLockMode::exclusive);
  ASSERT_TRUE(locked.wait());
  EXPECT_EQ(open(table_name).result(), rc::queue_busy);
  exclusive.kill();
  // The lock may outlast the child for a moment, so opening is tried repeatedly.
  ASSERT_TRUE(test::eventually([&] { return open(table_name).result() == rc::ok; }));

  OpenQueue queue = open(table_name);
  test::Child shared = lock_in_child(QueueLockMode::shared);
  ASSERT_TRUE(locked.wait());
  queue.call().timeout = 100;
  EXPECT_EQ(queue.add(text_bytes(element_of(1, 'A'))), rc::timed_out);
  shared.kill();
  queue.call().timeout = test::patience;
  EXPECT_EQ(queue.add(text_bytes(element_of(2, 'A'))), rc::ok);
  // The add that timed out is made all the same once the lock is gone, so elements 1 and 2 are
  // both there.
  EXPECT_EQ(table().size(), 2U);
}

TEST_F(Durability, NoDamageToTheFilesBringsTheServerDown) {
  {
    OpenQueue keyed(self.name(), table_name), plain(self.name(), list_name);
    for (std::size_t key = 0; key < 20; ++key) {
      ASSERT_EQ(keyed.add(text_bytes(element_of(key, any_letter()))), rc::ok);
      ASSERT_EQ(plain.append(text_bytes(element_of(key, any_letter()))), rc::ok);
    }
  }
  // The same process must still be there after each round; another number would mean that the
  // server had died and been started again.
  const pid_t server = test::process_of(system_name::queue_server);
  // Both copies alike, since one that alone is damaged is given up.
  const std::vector<std::vector<std::string>> kinds = {{"table.dt0", "table.dt1"},
                                                       {"table.pr0", "table.pr1"},
                                                       {"table.s10", "table.s11"},
                                                       {"list.dt0"},
                                                       {"list.pr0"}};
  std::map<std::string, std::string> sound;
  for (const auto& names : kinds) {
    for (const std::string& name : names) sound[name] = file(name);
  }

  // A fixed seed makes a failing round come up again in the next run of the same build.
  random.seed(1);
  for (int round = 0; round < 20; ++round) {
    const auto& names = kinds[round % kinds.size()];
    // All files are put back, since the calls of the round before changed more than the damaged
    // ones.
    for (const auto& [name, content] : sound) test::write_file(node.data() / name, content);
    std::string content = sound[names[0]];
    const std::size_t stride = names[0] == "table.dt0" ? block_size : index_block_size;
    // Where headers, links and keys lie.
    for (int hit = 0; hit < 30; ++hit) {
      // Hits one of the first 48 bytes of one of the first six strides; the remainder keeps the
      // position inside a shorter file.
      content[(random() % 6 * stride + random() % 48) % content.size()] =
          static_cast<char>(random() % 2 ? random() : 0xFF);
    }
    // Rounds 0, 7 and 14 also cut the file short; with five kinds in turn these are `table.dt0`,
    // `table.s10` and `list.pr0`.
    if (round % 7 == 0) content.resize(random() % content.size());
    for (const std::string& name : names) test::write_file(node.data() / name, content);

    maintain(MaintenanceFunction::verify, table_name);
    OpenQueue keyed(self.name(), table_name), plain(self.name(), list_name);
    std::string element(element_size, '\0');
    // The results are ignored, as damaged files may well refuse these calls. Keys 1000 to 1002 are
    // replaced, 1003 to 1005 removed, and 1030 to 1032 are new.
    for (std::size_t key = 0; key < 3; ++key) {
      const std::string other = element_of(key, '*');
      keyed.read_for_update(text_bytes(key_of(other)), writable(element));
      keyed.write(text_bytes(other));
      keyed.remove(text_bytes(key_of(element_of(key + 3, ' '))));
      keyed.add(text_bytes(element_of(key + 30, '+')));
      plain.take_first(writable(element));
      plain.append(text_bytes(other));
    }
    for (const Result opened : {keyed.result(), plain.result()}) {
      EXPECT_TRUE(opened == rc::ok || opened == rc::queue_files_unusable) << opened;
    }
    ASSERT_EQ(test::process_of(system_name::queue_server), server) << "round " << round;
  }
}

}  // namespace
}  // namespace qel::queues
