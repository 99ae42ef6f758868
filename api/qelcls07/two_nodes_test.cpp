// A client on one node and the example transaction server TXSERVER on another, of the same representation
// and of another, so that header and data cross in the transfer form both ways.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "qel/messaging.h"
#include "qel/transaction.h"
#include "qel/transaction/msg.h"
#include "tests/network/network.h"

namespace qel::transaction {
namespace {

using test::patience;
using testing::HasSubstr;

// Sets up two nodes that name each other as partners; the parameter is a line added to both
// partner definitions. Tests act as a program on node, and the server runs on other.
class TwoNodes : public test::NodeTest, public testing::WithParamInterface<const char*> {
 protected:
  // The definitions have to be in place before other starts. Only other gets the server's
  // definition, so TXSERVER can be reached from node only across the network.
  void prepare() override {
    test::put_on_network(node, test::partner("NODEB", GetParam()));
    test::put_on_network(other, test::partner("NODEA", GetParam()) + server_definition);
    other.start();
  }

  // The block stores the addresses of data and output, so both must live until the last call that
  // uses it, a later collection included.
  TransactionBlock block_for(std::string_view procedure, const std::string& data, char* output,
                             std::uint32_t size) const {
    TransactionBlock block{};
    block.value = 7;
    block.input = data.data();
    block.input_length = static_cast<std::uint32_t>(data.size());
    block.output = output;
    block.output_size = size;
    block.process = Text<9>::terminated("EXAMPLE");
    block.procedure = Text<32>::terminated(procedure);
    block.priority = 'L';
    block.option_80 = 'N';
    block.option_81 = 'Y';
    block.local_directory = Text<32>::terminated("C:\\");
    block.remote_directory = Text<32>::terminated("C:\\");
    return block;
  }
  // The block keeps the address of the data: a temporary would be gone before the call.
  TransactionBlock block_for(std::string_view, std::string&&, char*, std::uint32_t) const = delete;

  // Directories are left out, and files inside them are not looked at. Tests compare the set
  // before and after a transaction to see what it left.
  static std::set<std::string> files_in(const std::filesystem::path& directory) {
    std::set<std::string> found;
    for (const auto& file : std::filesystem::directory_iterator(directory)) {
      if (file.is_regular_file()) found.insert(file.path().filename().string());
    }
    return found;
  }
  static std::string lower_case(std::string_view text) {
    std::string lowered(text);
    // The file lists give names in capitals while the files on disk are in small letters. The cast
    // keeps characters above 127 from reaching tolower as negative numbers, for which it is
    // undefined.
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered;
  }

  // No test starts TXSERVER itself: on_demand leaves that to the node, so a test's first request
  // may have to wait for the program to start.
  static constexpr const char* server_definition =
      "[[program]]\nname = 'TXSERVER'\nprogram = 'transaction_server'\non_demand = true\n";
  test::Node other{"NODEB"};
};

TEST_P(TwoNodes, TheDataCrossAndComeBackEqual) {
  std::string data;
  // The letters repeat only after 26, so data that arrive shifted or cut would not compare equal.
  for (int i = 0; i < 160; ++i) data += static_cast<char>('A' + i % 26);
  char output[200] = {};
  Call call = self.call("TXSERVER.NODEB", patience);
  TransactionBlock block = block_for("COPY", data, output, sizeof output);
  ASSERT_EQ(QEL_TRANSACT(&call, &block), rc::ok) << call.result << ": " << output;
  EXPECT_EQ(call.length, data.size());
  EXPECT_EQ(std::string(output, data.size()), data);
  // This server hands the value back as it came, across both conversions of the header.
  EXPECT_EQ(block.value, 7);

  // 100 bytes too long for the buffer: kept, and delivered whole to a larger one.
  block = block_for("COPY", data, output, 60);
  EXPECT_EQ(QEL_TRANSACT(&call, &block), static_cast<Result>(Category::core));
  EXPECT_EQ(call.result, rc::buffer_too_small);
  EXPECT_EQ(std::string(output, 60), data.substr(0, 60));
  // Zeroed and larger than the 160 bytes of data, so the text read from it ends where the reply
  // ends.
  char larger[400] = {};
  block.output = larger;
  block.output_size = sizeof larger;
  block.reply_handling = 3;
  ASSERT_EQ(QEL_TRANSACT(&call, &block), rc::ok) << call.result;
  EXPECT_EQ(std::string(larger), data);
}

TEST_P(TwoNodes, AServerTooSlowOrUnwillingEndsTheTransaction) {
  char output[100] = {};
  Call call = self.call("TXSERVER.NODEB", 300);
  // WAIT takes its time from the data: 3000 against the call's limit of 300, so the limit runs out
  // first. The text has a name because the block keeps its address.
  const std::string wait = "3000";
  TransactionBlock block = block_for("WAIT", wait, output, sizeof output);
  EXPECT_EQ(QEL_TRANSACT(&call, &block), static_cast<Result>(Category::core));
  EXPECT_EQ(call.result, rc::timed_out);

  // The server may still be busy with the wait when this request arrives, so the call needs the
  // longer limit.
  Call patient = self.call("TXSERVER.NODEB", patience);
  const std::string song = "x";
  block = block_for("SING", song, output, sizeof output);
  EXPECT_EQ(QEL_TRANSACT(&patient, &block), static_cast<Result>(Category::core));
  EXPECT_EQ(patient.result, rc::not_served);
  EXPECT_THAT(std::string(output), HasSubstr("transaction server"));
}

TEST_P(TwoNodes, InputFilesGoAndTheResponseFileComesBack) {
  std::filesystem::create_directories(node.data() / "app");
  const std::string text = "line one\nline two\n";
  std::string binary;
  // 600 bytes go through all 256 values twice and then some, line ends and zero included, so any
  // change to the content in transit would show.
  for (int i = 0; i < 600; ++i) binary += static_cast<char>(i % 256);
  std::ofstream(node.data() / "app" / "in.txt", std::ios::binary) << text;
  std::ofstream(node.data() / "app" / "data.bin", std::ios::binary) << binary;
  // Other files may already lie there; only what the transaction adds is to be counted.
  const std::set<std::string> served_before = files_in(other.data());

  const std::string data = "the data";
  // Nine places of 128 bytes, to match the 9 slots given in the block.
  char output[100] = {}, responses[9 * 128] = {};
  Call call = self.call("TXSERVER.NODEB", patience);
  TransactionBlock block = block_for("COPY", data, output, sizeof output);
  block.local_directory = Text<32>::terminated("C:\\APP\\");
  // One full path and one name alone, in different letter cases. Each entry ends with a blank, the
  // last one too.
  const std::string inputs = "!FC:\\APP\\IN.TXT !Fdata.bin ";
  block.input_files = inputs.c_str();
  block.input_file_count = 2;
  block.output_files = responses;
  block.output_file_slots = 9;
  // Two deletions on two nodes: delete_input removes the files sent from the client's side,
  // delete_responses the response file on the server's side.
  block.flags = flag::binary | flag::delete_input | flag::delete_responses;
  // A relative name lies in the current directory, C:.
  std::filesystem::rename(node.data() / "app" / "data.bin", node.data() / "data.bin");
  ASSERT_EQ(QEL_TRANSACT(&call, &block), rc::ok) << call.result << ": " << output;
  EXPECT_EQ(std::string(output, call.length), data);
  ASSERT_EQ(block.response_files, 1);
  char name[50] = {};
  ASSERT_EQ(TXEGETFILENAME(1, responses, name), rc::ok);
  // The response file arrives in the block's local directory, under a name that starts with the
  // server's.
  EXPECT_THAT(std::string(responses), testing::StartsWith("!FC:\\APP\\TXSERVER."));
  // The server's response is both input files, one after the other in the order of the list: 18
  // bytes of text and 600 of binary data.
  EXPECT_EQ(test::read_file(node.data() / "app" / lower_case(name)), text + binary);
  EXPECT_FALSE(std::filesystem::exists(node.data() / "app" / "in.txt"));
  EXPECT_FALSE(std::filesystem::exists(node.data() / "data.bin"));
  // On the server's node the response file is gone; the input files stay under names of their own.
  std::set<std::string> served = files_in(other.data());
  for (const std::string& before : served_before) served.erase(before);
  ASSERT_EQ(served.size(), 2u) << testing::PrintToString(served);
  for (const std::string& file : served) EXPECT_THAT(file, testing::StartsWith("nodea."));
}

TEST_P(TwoNodes, AHeldServerAnswersLaterAndWhatElseIsQueuedStaysQueued) {
  std::ofstream(node.data() / "in.txt", std::ios::binary) << "held input";
  const std::string data = "later";
  char output[100] = {}, responses[9 * 128] = {};
  Call call = self.call("TXSERVER.NODEB", patience);
  TransactionBlock block = block_for("COPY", data, output, sizeof output);
  // This first transaction gets the server started; before it there might be no running program to
  // suspend.
  ASSERT_EQ(QEL_TRANSACT(&call, &block), rc::ok) << "the server runs";
  ASSERT_TRUE(other.run([] { test::suspend_resource("TXSERVER"); }).passed());

  // A message that reaches the client while its input file travels is no answer of the distribution programs.
  const std::string note = "not an answer";
  // The client sends this to itself, so it waits in the same queue in which answers about the
  // files arrive.
  ASSERT_EQ(self.send(self.name(), ByteView(reinterpret_cast<const std::byte*>(note.data()), note.size())),
            rc::ok);
  const std::string inputs = "!FC:\\IN.TXT ";
  block.input_files = inputs.c_str();
  block.input_file_count = 1;
  block.output_files = responses;
  block.output_file_slots = 9;
  block.flags = flag::delete_responses;
  Call later = self.call("TXSERVER.NODEB", no_wait);
  // The files travel and the request is sent although the server stands still, so success here
  // says nothing about an answer.
  ASSERT_EQ(QEL_TRANSACT(&later, &block), rc::ok) << later.result << ": " << output;
  EXPECT_EQ(later.result, rc::sent_without_waiting);
  block.reply_handling = 3;
  EXPECT_EQ(QEL_TRANSACT(&later, &block), static_cast<Result>(Category::core));
  EXPECT_EQ(later.result, rc::not_answered_yet);
  // Taken only now, after a transaction with files and an attempt to collect: had either of them
  // removed the note from the queue, nothing would be here.
  const Message queued = self.take(no_wait).message;
  ASSERT_TRUE(queued);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(queued->data().data()), queued->data().size()), note);

  ASSERT_TRUE(other.run([] { test::resume_resource("TXSERVER"); }).passed());
  // The buffer has been used since the block was made, and the first reply was the same "later";
  // without clearing, the comparison below could pass on old content.
  std::fill(std::begin(output), std::end(output), '\0');
  // Polls until the result is something other than "not answered yet", so that another error ends
  // the wait too and is reported by the next check.
  EXPECT_TRUE(test::eventually([&] {
    return QEL_TRANSACT(&later, &block) != static_cast<Result>(Category::core) ||
           later.result != rc::not_answered_yet;
  }));
  EXPECT_EQ(later.result, rc::ok) << output;
  EXPECT_EQ(std::string(output), data);
  char name[50] = {};
  ASSERT_EQ(TXEGETFILENAME(1, responses, name), rc::ok);
  EXPECT_EQ(test::read_file(node.data() / lower_case(name)), "held input");
}

TEST_P(TwoNodes, AStopThatComesWhileTheFilesTravelIsStillQueuedAfterTheCall) {
  std::ofstream(node.data() / "in.txt", std::ios::binary) << "input";
  // Shared between this process and the child: it holds the client back until the stop request
  // lies in its queue.
  test::Signal stop_queued;
  test::Child client = node.run([&] {
    ASSERT_EQ(TXEINITCOMM("CLIENT", "QELNODE"), rc::ok);
    ASSERT_TRUE(stop_queued.wait());
    const std::string data = "data", inputs = "!FC:\\IN.TXT ";
    char output[100] = {}, responses[9 * 128] = {};
    TransactionBlock block = block_for("COPY", data, output, sizeof output);
    block.input_files = inputs.c_str();
    block.input_file_count = 1;
    block.output_files = responses;
    block.output_file_slots = 9;
    // The sender is the name this child has registered, so that the answers come to the queue that
    // holds the stop request.
    Call call("CLIENT.QELNODE", "TXSERVER.NODEB", patience);
    ASSERT_EQ(QEL_TRANSACT(&call, &block), rc::ok) << call.result << ": " << output;
    MessageHeader* queued = nullptr;
    // Does not wait: the stop was queued before the transaction began and has to be there still.
    // Had the transaction used it up, this would fail.
    ASSERT_EQ(QEL_DELMSG(&queued, test::find_resource("CLIENT"), nullptr, no_wait), rc::ok);
    const Message stop(queued);
    EXPECT_EQ(stop->MSGTYPE, MessageType::stop);
    TXEENDCOMM("CLIENT", "QELNODE");
  });
  // The stop can only be sent to a resource that exists, and the child registers in its own time.
  ASSERT_TRUE(test::eventually([] { return test::process_of("CLIENT") != 0; }));
  ASSERT_EQ(self.request_stop("CLIENT.QELNODE"), rc::ok);
  // Posted only after the stop has been accepted; the other way round the transaction could be
  // over before the stop arrived.
  stop_queued.post();
  EXPECT_TRUE(client.passed());
}

// Names that do not fit the distribution requests are refused before anything is sent.
TEST_P(TwoNodes, FilesThatTheRequestsCannotNameAreRefusedBeforeAnyIsSent) {
  char output[200] = {};
  Call call = self.call("TXSERVER.NODEB", patience);
  const std::string data = "x";
  // The path is 3 + 40 + 1 + 40 = 84 characters long, though neither of its parts reaches the 50
  // of long_name: the length of the whole counts as well.
  const std::string long_name(50, 'N'),
      long_path = "C:\\" + std::string(40, 'D') + "\\" + std::string(40, 'F');
  // In the second row the first file is fine and only the second is too long, so the whole list
  // has to be checked before a file goes out. The third row promises two files and names one.
  const struct {
    std::string list;
    std::int16_t count;
    std::uint32_t number;
  } cases[] = {
      {"!FC:\\" + long_name + " ", 1, check_error::name_too_long},
      {"!FC:\\A.TXT !F" + long_path + " ", 2, check_error::name_too_long},
      {"!FC:\\A.TXT ", 2, check_error::input_count},
  };
  const std::set<std::string> before = files_in(other.data());
  for (const auto& refused : cases) {
    TransactionBlock block = block_for("COPY", data, output, sizeof output);
    block.input_files = refused.list.c_str();
    block.input_file_count = refused.count;
    EXPECT_EQ(QEL_TRANSACT(&call, &block), static_cast<Result>(Category::check)) << refused.list;
    EXPECT_EQ(block.error_detail, static_cast<std::int32_t>(refused.number)) << refused.list;
    EXPECT_EQ(call.result, msg::transaction_failed);
  }
  // Together with the empty queue below this shows that no file, and no request for one, left the
  // node.
  EXPECT_EQ(files_in(other.data()), before);
  EXPECT_FALSE(self.take(no_wait).message) << "no answer is owed";
}

// The example client, started from the shell, finds its configuration through DPATH.
TEST_P(TwoNodes, TheExampleClientSendsItsFilesAndEnds) {
  std::filesystem::create_directories(node.data() / "app");
  std::filesystem::create_directories(node.data() / "cfg");
  std::ofstream(node.data() / "app" / "a.txt", std::ios::binary) << "text\n";
  // The length is given because the first byte is zero and would otherwise end the string before
  // it began.
  std::ofstream(node.data() / "app" / "b.bin", std::ios::binary) << std::string("\0\1\2", 3);
  std::ofstream(node.data() / "cfg" / "client.cfg")
      << ":TARGET TXSERVER.NODEB\n:PROCEDURE COPY\n:LOCALDIR C:\\APP\\\n:REMOTEDIR C:\\\n"
      << ":INFILES C:\\APP\\A.TXT C:\\APP\\B.BIN\n:FLAGS 134\n";
  // env sets both variables for the client alone and leaves this process as it is. The first
  // directory in DPATH does not exist, so the client must look in the second.
  const test::CommandResult run =
      test::run_command({"/usr/bin/env", "QEL_NODE=" + node.directory().string(), "DPATH=C:\\NONE;C:\\CFG",
                         test::program_path("transaction_client").string(), "hello"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // The client prints the reply data and then the path of the response file it received, and
  // nothing else.
  EXPECT_THAT(run.output, testing::MatchesRegex("hello\nC:\\\\APP\\\\TXSERVER\\.[0-9A-J]{3}\n"));
  // "TXSERVER", the dot and three characters make 12.
  const std::string name = lower_case(run.output.substr(run.output.find("TXSERVER"), 12));
  // 5 bytes of a.txt and 3 of b.bin; the count keeps the zero byte from ending the text early.
  EXPECT_EQ(test::read_file(node.data() / "app" / name), std::string("text\n\0\1\2", 8));
  EXPECT_FALSE(std::filesystem::exists(node.data() / "app" / "a.txt"));
  EXPECT_FALSE(std::filesystem::exists(node.data() / "app" / "b.bin"));
  EXPECT_FALSE(std::filesystem::exists(other.data() / name));
  // The client has to give up its resource before it exits; an entry left in the status would mean
  // that it did not.
  EXPECT_THAT(node.qel({"status"}).output,
              testing::Not(testing::ContainsRegex("CLIENT\\.NODEA +program +running")));
}

// The suffixes come from the index because the parameters, one empty and one with blanks, cannot
// serve as test names.
INSTANTIATE_TEST_SUITE_P(Representations, TwoNodes, testing::Values("", "representation = 4"),
                         [](const auto& info) { return std::string(info.index == 0 ? "Like" : "Unlike"); });

}  // namespace
}  // namespace qel::transaction
