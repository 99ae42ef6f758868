// Answered adds to a large keyed queue with two disk copies, while the server or the whole node is killed:
// during the adds, right after an answer, or while it opens the queue again and writes it anew. Every
// answered element must be there afterwards. The queue has the soak's shape; ADD_STRESS_ROUNDS=N runs N
// rounds.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "queues/testing/queue_fixture.h"

namespace qel::queues {
namespace {

constexpr std::string_view queue_name = "LARGE.QELNODE";
// An element's first 16 bytes are its key, so 48 bytes of filling follow.
constexpr std::size_t element_size = 64, key_length = 16;

// The name, padded with zero bytes, is the key. The filling depends on the position and the name's
// length alone, so that the element can be worked out again after a kill: for "r0-5", byte 16 is
// 'a' + (112 + 4) % 26, which is 'm'.
std::string element_of(const std::string& name) {
  std::string element = name;
  element.resize(key_length, '\0');
  for (std::size_t i = key_length; i < element_size; ++i)
    element += static_cast<char>('a' + (i * 7 + name.size()) % 26);
  return element;
}

class AddStress : public test::QueueTest {
 protected:
  void prepare() override {
    node.define(R"(
      [[queue]]
      name = "LARGE"
      elements = 200000
      element_size = 64
      alternate_copy = true
      key = {length = 16})");
  }

  std::map<std::string, std::string> stored() const {
    OpenQueue queue(self.name(), queue_name, test::patience);
    EXPECT_EQ(queue.result(), rc::ok);
    std::map<std::string, std::string> all;
    std::string key(key_length, '\0'), element(element_size, '\0');
    const auto writable = [](std::string& text) { return std::as_writable_bytes(std::span(text)); };
    // Reading starts at the first element while `all` is still empty and goes on from there
    // afterwards.
    while (queue.read_next(writable(key), writable(element), all.empty()) == rc::ok)
      all[key.substr(0, key.find('\0'))] = element;
    return all;
  }

  std::mt19937 random{std::random_device()()};
};

// What a round kills, and when.
enum class Kill { server_later, server_after_answer, node_after_answer, server_while_opening, kinds };

// The queue is not emptied between rounds, so each round also checks what the earlier ones had
// added.
TEST_F(AddStress, EveryAnsweredAddOutlivesKills) {
  const int rounds = std::getenv("ADD_STRESS_ROUNDS") ? std::atoi(std::getenv("ADD_STRESS_ROUNDS")) : 4;
  std::set<std::string> answered, unanswered;
  std::size_t kills = 0, node_kills = 0, opens_cut = 0;
  for (int round = 0; round < rounds; ++round) {
    const auto how = Kill(random() % static_cast<unsigned>(Kill::kinds));
    {
      // Declared before the queue and joined at the end of this block, so that a late kill cannot
      // hit the server that is started for the check.
      std::jthread killer;
      if (how == Kill::server_while_opening) {
        const auto delay = std::chrono::microseconds(random() % 30000);
        killer = std::jthread([=] {
          pid_t server = 0;
          // The delay counts from when the server's process is seen, so the kill can come before,
          // during or after the opening.
          if (!test::eventually([&] { return (server = test::process_of(system_name::queue_server)) != 0; }))
            return;
          std::this_thread::sleep_for(delay);
          kill(server, SIGKILL);
        });
      }
      OpenQueue queue(self.name(), queue_name, test::patience);
      ASSERT_TRUE(how == Kill::server_while_opening || queue.result() == rc::ok) << "round " << round;
      opens_cut += queue.result() != rc::ok;
      const pid_t server = test::process_of(system_name::queue_server);
      // -1 matches no count: the adds then go on until the kill makes one fail. Otherwise it is 1
      // to 40, and as `count` starts at 0, a value of 1 means the second add.
      const int before_kill = how == Kill::server_while_opening ? -1 : 1 + static_cast<int>(random() % 40);
      for (int count = 0; queue.result() == rc::ok; ++count) {
        const std::string name = "r" + std::to_string(round) + "-" + std::to_string(count);
        if (how == Kill::server_later && count == before_kill) {
          const auto delay = std::chrono::microseconds(random() % 4000);
          killer = std::jthread([=] {
            std::this_thread::sleep_for(delay);
            kill(server, SIGKILL);
          });
        }
        const Result result = queue.add(text_bytes(element_of(name)));
        if (result != rc::ok) {
          // The server may have stored it before it died, so it may be there or not.
          unanswered.insert(name);
          break;
        }
        answered.insert(name);
        if (how != Kill::server_later && count == before_kill) {
          if (how == Kill::server_after_answer) {
            // No break here: the next add is to meet the dead server and end the loop.
            kill(server, SIGKILL);
          } else {
            break;
          }
        }
      }
    }
    ++kills;
    node_kills += how == Kill::node_after_answer;
    // The node would not start again a server that dies in a loop.
    node.crash();
    node.start();
    rejoin();
    const auto all = stored();
    std::size_t missing = 0;
    for (const std::string& name : answered) {
      const auto found = all.find(name);
      if (found == all.end()) {
        ++missing;
        // Does not end the test, so that each lost element is named before the assertion below
        // stops it.
        ADD_FAILURE() << "round " << round << " lost " << name;
      } else {
        EXPECT_EQ(found->second, element_of(name)) << name;
      }
    }
    for (const auto& [name, element] : all) {
      EXPECT_TRUE(answered.contains(name) || unanswered.contains(name))
          << "round " << round << " has " << name;
      // Once seen after a restart, an unanswered element must outlive the later rounds too.
      answered.insert(name);
    }
    ASSERT_EQ(missing, 0U) << "round " << round;
    if (round % 10 == 9) {
      ASSERT_EQ(maintain(MaintenanceFunction::verify, queue_name).result, rc::verified);
    }
  }
  std::printf("rounds %d kills %zu node_kills %zu opens_cut %zu answered %zu\n", rounds, kills, node_kills,
              opens_cut, answered.size());
}

}  // namespace
}  // namespace qel::queues
