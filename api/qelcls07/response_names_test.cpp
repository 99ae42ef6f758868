// Response files named by a server whose node writes paths with "/": a name is fetched into the local
// directory under its last part, whatever separator comes before it, and a name that would leave the local
// directory is not fetched at all.
#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "api/qelcls07/listing_server.h"
#include "qel/messaging.h"
#include "qel/resource.h"
#include "qel/transaction.h"
#include "tests/network/network.h"

namespace qel::transaction {
namespace {

using test::patience;

// Answers each request with its data as the reply's file list and its value as the number of response
// files; procedure QUIT ends it.
void name_files() {
  // The request carries the reply's content: ask(2, "!FX\\R.TXT !F.. ") makes the server name
  // those two entries and claim two files.
  test_server::serve_until_quit("NAMER", [](const TransactionHeader& header) {
    return std::pair(
        std::string(reinterpret_cast<const char*>(&header) + header.data_offset, header.request_length),
        static_cast<std::uint16_t>(header.value));
  });
}

class ResponseNames : public test::NodeTest {
 protected:
  void prepare() override {
    test::put_on_network(node, test::partner("NODEB", "representation = 2"));
    test::put_on_network(other, test::partner("NODEA"));
    other.start();
    std::filesystem::create_directories(node.data() / "app");
    std::filesystem::create_directories(other.data() / "x");
    // Two files named r.txt with different text show which one was fetched: this one only if the
    // server's name was used with its directory part.
    std::ofstream(other.data() / "x" / "r.txt") << "named with a backslash";
    std::ofstream(other.data() / "r.txt") << "the wrong one";
  }

  // Sends one request and keeps its error detail. A negative count stands for QUIT, any other
  // count travels as the block's value.
  Result ask(std::int32_t count, const std::string& list) {
    TransactionBlock block{};
    block.value = count;
    block.input = list.c_str();
    block.input_length = static_cast<std::uint32_t>(list.size());
    block.output = output;
    block.output_size = sizeof output;
    block.output_files = responses;
    block.output_file_slots = 9;
    block.process = Text<9>::terminated("NAMES");
    block.procedure = Text<32>::terminated(count < 0 ? "QUIT" : "ANY");
    block.priority = 'L';
    block.option_80 = 'N';
    block.option_81 = 'N';
    block.local_directory = Text<32>::terminated("C:\\APP\\");
    block.remote_directory = Text<32>::terminated("C:/");
    Call call = self.call("NAMER.NODEB", patience);
    if (count < 0) {
      // The server returns on QUIT without a reply, so this request goes one way and waits for
      // none.
      block.flags = flag::one_way;
      call.answer_wanted = 0;
    }
    const Result result = QEL_TRANSACT(&call, &block);
    // The block ends with this call, so the detail is copied out for the checks.
    detail = block.error_detail;
    return result;
  }

  // Paths relative to the directory, subdirectories included, so comparing two snapshots shows a
  // stray file at any depth.
  static std::set<std::string> tree_of(const std::filesystem::path& directory) {
    std::set<std::string> found;
    for (const auto& file : std::filesystem::recursive_directory_iterator(directory))
      found.insert(std::filesystem::relative(file.path(), directory).string());
    return found;
  }

  test::Node other{"NODEB"};
  char output[200] = {};
  char responses[9 * 128] = {};
  std::int32_t detail = 0;
};

TEST_F(ResponseNames, ANameIsCutAtAnySeparatorAndNoneLeavesTheLocalDirectory) {
  test::Child server = other.run(name_files);
  // The server runs in a child process. Waiting until its resource is found keeps the first
  // request from arriving before anyone serves it.
  ASSERT_TRUE(
      other.run([] { EXPECT_TRUE(test::eventually([] { return test::find_resource("NAMER") != nullptr; })); })
          .passed());
  const std::set<std::string> before = tree_of(node.data());

  // "X\R.TXT" is cut to R.TXT and fetched. ".." leaves no name, so only one of the two claimed
  // files is listed and the call fails, with the first file already in place.
  EXPECT_EQ(ask(2, "!FX\\R.TXT !F.. "), static_cast<Result>(Category::check)) << output;
  EXPECT_EQ(detail, static_cast<std::int32_t>(check_error::response_not_listed));
  EXPECT_EQ(test::read_file(node.data() / "app" / "r.txt"), "named with a backslash");
  std::set<std::string> expected = before;
  expected.insert("app/r.txt");
  EXPECT_EQ(tree_of(node.data()), expected) << "nothing under X, nothing above the local directory";
  // The caller's list holds the local path of the one fetched file, not the name the server gave.
  EXPECT_STREQ(responses, "!FC:\\APP\\R.TXT ");

  // 65535 is far above the nine files allowed. The unchanged tree shows that nothing was fetched,
  // although R.TXT exists on the server.
  EXPECT_EQ(ask(65535, "!FR.TXT "), static_cast<Result>(Category::check));
  EXPECT_EQ(detail, static_cast<std::int32_t>(check_error::too_many_responses));
  EXPECT_EQ(tree_of(node.data()), expected);

  // QUIT lets the child leave its loop, which passed() needs to see it finish.
  EXPECT_EQ(ask(-1, ""), rc::ok);
  EXPECT_TRUE(server.passed());
}

}  // namespace
}  // namespace qel::transaction
