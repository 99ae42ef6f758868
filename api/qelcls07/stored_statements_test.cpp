// Statements run at the database server of another node as transactions: a query's rows come back in the
// result file that the input names, a change is committed, and a failure brings the database's text.
#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "api/qelcls07/listing_server.h"
#include "qel/messaging.h"
#include "qel/resource.h"
#include "qel/sql/msg.h"
#include "qel/transaction.h"
#include "tests/network/network.h"

namespace qel::transaction {
namespace {

using test::patience;

// A stored-statement server that names its response file as the client's input names the result file:
// each request is answered with C:\SAME.TXT of its node; procedure QUIT ends it.
void name_the_result_file() {
  // The pair is the response file list and the number of files in it. An entry is "!F", the name
  // and a closing blank, the form that fill_output_list also writes.
  test_server::serve_until_quit("SAMENAME", [](const TransactionHeader&) {
    return std::pair(std::string("!FSAME.TXT "), std::uint16_t{1});
  });
}

// Two nodes that know each other as partners: `node` (NODEA) makes the calls, `other` (NODEB) runs
// the servers. Both data directories lie in the test's reach, so a test can look at the files on
// either side.
class StoredStatements : public test::NodeTest {
 protected:
  void prepare() override {
    test::put_on_network(node, test::partner("NODEB"));
    test::put_on_network(other, test::partner("NODEA"));
    other.start();
    std::filesystem::create_directories(node.data() / "app");
  }

  // Runs the input at QELDBR00.NODEB; the block is checked to come back as it went.
  Result execute(const std::string& input, const char* server = "QELDBR00.NODEB") {
    Call call = self.call(server, patience);
    TransactionBlock block{};
    block.input = input.c_str();
    block.input_length = static_cast<std::uint32_t>(input.size());
    block.output = output;
    block.output_size = sizeof output;
    block.output_files = responses;
    block.output_file_slots = 9;
    // With this flag the response files at NODEB are deleted once they are fetched, which
    // served_files() makes visible.
    block.flags = flag::delete_responses;
    block.process = Text<9>::terminated("ANY");
    block.procedure = Text<32>::terminated("ANY");
    block.priority = 'L';
    block.option_80 = 'N';
    block.option_81 = 'N';
    block.local_directory = Text<32>::terminated("C:\\APP\\");
    block.remote_directory = Text<32>::terminated("C:\\");
    // An earlier call's text would otherwise show up in the failure message of this one.
    std::fill(std::begin(output), std::end(output), '\0');
    const Result result = TXEEXECUTESQL(&call, &block);
    // The address is compared, not the text: the caller must get back its own pointer, length,
    // process and procedure even if the call used other values on the way.
    EXPECT_EQ(static_cast<const void*>(block.input.get()), input.c_str());
    EXPECT_EQ(block.input_length, input.size());
    EXPECT_EQ(block.process.view(), "ANY");
    EXPECT_EQ(block.procedure.view(), "ANY");
    // The return value is only the error category. The number stays in the parameter block, which
    // ends with this function, so it is saved for the test.
    last_result = call.result;
    return result;
  }

  std::set<std::string> local_files() const {
    std::set<std::string> found;
    for (const auto& file : std::filesystem::directory_iterator(node.data() / "app"))
      found.insert(file.path().filename().string());
    return found;
  }
  // Only names that begin with the server's name count, so other files in the node's data
  // directory do not disturb the checks.
  std::set<std::string> served_files() const {
    std::set<std::string> found;
    for (const auto& file : std::filesystem::directory_iterator(other.data()))
      if (file.path().filename().string().starts_with("qeldbr00."))
        found.insert(file.path().filename().string());
    return found;
  }

  test::Node other{"NODEB"};
  char output[200] = {};
  char responses[9 * 128] = {};
  Result last_result = 0;
};

// The order of the steps matters: each one works on the rows that the steps before it left in
// table T.
TEST_F(StoredStatements, AQueryFillsTheResultFileAndAChangeIsCommitted) {
  ASSERT_EQ(execute("CREATE TABLE T (I INTEGER, S CHAR(5), V VARCHAR(20))"), rc::ok) << output;
  // Any ";" of the input ends a result file's name: the value gets its own from the database.
  ASSERT_EQ(execute("INSERT INTO T VALUES (1, 'ab', 'x' || char(59) || '\"y'), (2, NULL, 'z')"), rc::ok)
      << output;

  ASSERT_EQ(execute("OUT.TXT;SELECT * FROM T ORDER BY I"), rc::ok) << last_result << ": " << output;
  // The value x;"y holds a separator and a quote, so it is quoted and its quote doubled, giving
  // "x;""y". NULL becomes an empty field, and CHAR(5) 'ab' comes without its padding.
  EXPECT_EQ(test::read_file(node.data() / "app" / "out.txt"), "1;ab;\"x;\"\"y\"\n2;;z\n");
  EXPECT_EQ(local_files(), std::set<std::string>{"out.txt"}) << "the fetched file is gone";
  EXPECT_TRUE(served_files().empty()) << "and the server's, once fetched";

  // Leading blanks, lower case and no ";" at all: this is a change without a result file. It
  // touches both rows, hence 7 twice below.
  ASSERT_EQ(execute("  update T set I = 7"), rc::ok) << output;
  ASSERT_EQ(execute("C:\\APP\\SEEN.TXT;select I from T"), rc::ok) << output;
  EXPECT_EQ(test::read_file(node.data() / "app" / "seen.txt"), "7\n7\n");

  // A failing query returns the category, with the number in the call's result, and leaves neither
  // a result file here nor a response file at the server.
  EXPECT_EQ(execute("NONE.TXT;SELECT * FROM MISSING"), static_cast<Result>(Category::core));
  EXPECT_EQ(last_result, sql::msg::sql_error);
  EXPECT_FALSE(std::filesystem::exists(node.data() / "app" / "none.txt"));
  EXPECT_TRUE(served_files().empty());
}

// The fetched file and the result file are both C:\APP\SAME.TXT here, so clearing away the fetched
// file after the copy would delete the result itself.
TEST_F(StoredStatements, AResultFileNamedAsTheResponseFileKeepsThatFile) {
  test::Child server = other.run(name_the_result_file);
  // The call must not start before the server has its name, so NODEB is asked until SAMENAME can
  // be found there.
  ASSERT_TRUE(other
                  .run([] {
                    EXPECT_TRUE(test::eventually([] { return test::find_resource("SAMENAME") != nullptr; }));
                  })
                  .passed());
  // The server only names this file and does not write it. The test puts it where C:\SAME.TXT of
  // NODEB lies.
  std::ofstream(other.data() / "same.txt") << "1;ab\n";

  ASSERT_EQ(execute("same.txt;SELECT * FROM T", "SAMENAME.NODEB"), rc::ok) << last_result << ": " << output;
  EXPECT_EQ(test::read_file(node.data() / "app" / "same.txt"), "1;ab\n");
  EXPECT_EQ(local_files(), std::set<std::string>{"same.txt"});

  Call quit = self.call("SAMENAME.NODEB", patience);
  TransactionBlock block{};
  const std::string nothing;
  // An empty input still needs a pointer: TXEXACTAUDIT refuses a null one, while a length of zero
  // passes.
  block.input = nothing.c_str();
  block.output = output;
  block.output_size = sizeof output;
  block.output_files = responses;
  block.output_file_slots = 9;
  block.process = Text<9>::terminated("ANY");
  block.procedure = Text<32>::terminated("QUIT");
  block.priority = 'L';
  block.option_80 = 'N';
  block.option_81 = 'N';
  block.flags = flag::one_way;
  block.local_directory = Text<32>::terminated("C:\\APP\\");
  block.remote_directory = Text<32>::terminated("C:\\");
  // The one-way flag alone is not enough. Only together with no wanted answer does the call return
  // without waiting for a reply.
  quit.answer_wanted = 0;
  ASSERT_EQ(QEL_TRANSACT(&quit, &block), rc::ok) << block.error_detail << ": " << output;
  EXPECT_TRUE(server.passed());
}

// Only the input is set, so an audit of the block would stop at another field, such as the missing
// output. The expected code shows that the empty statement is noticed first.
TEST_F(StoredStatements, AnInputWithoutStatementIsRefusedHere) {
  const std::string empty;
  Call call = self.call("QELDBR00.NODEB", patience);
  TransactionBlock block{};
  block.input = empty.c_str();
  EXPECT_EQ(TXEEXECUTESQL(&call, &block), 1);
  std::uint16_t category = 0;
  std::uint32_t code = 0;
  char text[256] = {};
  TXEGETLASTERROR(&category, &code, text);
  EXPECT_EQ(code, local_error::empty_statement);
  EXPECT_STREQ(text, "Error in the input message in TxeExecuteSql");
}

}  // namespace
}  // namespace qel::transaction
