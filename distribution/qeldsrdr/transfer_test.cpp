// Files and library members fetched between real nodes: the test, on NODEA, asks the requesters for files
// and members that the servers of their partners send.
#include <cstring>
#include <fstream>
#include <random>
#include <set>

#include "distribution/support/calls.h"
#include "distribution/support/clm_messages.h"
#include "logging/testing/support.h"
#include "qel/alerts.h"
#include "qel/distribution/msg.h"
#include "qel/queues.h"
#include "tests/network/network.h"

namespace qel::distribution {
namespace {

template <class Record>
ByteView bytes_of(const Record& record) {
  return {reinterpret_cast<const std::byte*>(&record), sizeof record};
}

class Transfers : public test::NodeTest {
 protected:
  void prepare() override {
    test::put_on_network(node, test::partner("NODEB"));
    test::put_on_network(other, test::partner("NODEA"));
    other.start();
  }

  static void put(const std::filesystem::path& file, std::string_view bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }

  FileRequest file_request(std::string_view source, std::string_view target, std::int16_t number = 1) const {
    FileRequest request;
    std::memset(static_cast<void*>(&request), ' ', sizeof request);
    request.header.code = code::file_request;
    request.header.request_number = number;
    request.header.function = "FREQ";
    request.header.result = 0;
    request.header.reply_to = ResourceName(self.name());
    request.server = "QELDSRDS.NODEB";
    request.source = FileField(source);
    request.target = FileField(target);
    request.block_timeout = 0;
    return request;
  }

  // Sends the request and gives the result of its FACK.
  Result fetch(const FileRequest& request) const {
    if (self.send("QELDSRDR.QELNODE", bytes_of(request)) != rc::ok) return 0xFFFF;
    const Message answer = self.take(test::patience).message;
    if (!answer) return 0xFFFE;
    const auto* answered = answer->body<FileRequest>();
    if (!answered || answered->header.function != "FACK") return 0xFFFD;
    EXPECT_EQ(answered->header.request_number, request.header.request_number);
    return static_cast<Result>(answered->header.result.get());
  }

  static std::set<std::string> files_in(const std::filesystem::path& directory) {
    std::set<std::string> found;
    for (const auto& file : std::filesystem::directory_iterator(directory)) {
      if (file.is_regular_file()) found.insert(file.path().filename().string());
    }
    return found;
  }

  static TableRecord table_record(std::string_view node, RecordKind kind, std::string_view file) {
    TableRecord record;
    std::memset(static_cast<void*>(&record), ' ', sizeof record);
    record.node = Node9(node);
    record.member = "MEMB";
    record.kind = static_cast<char>(kind);
    record.server = "QELDSRDS.NODEB";
    record.file = FileField(file);
    record.count_1 = record.count_2 = record.count_3 = record.update_number = 0;
    return record;
  }

  // The next answer of the requester, as its function and result.
  std::pair<std::string, Result> move_answer() const {
    const Message answer = self.take(test::patience).message;
    const auto* move = answer ? answer->body<MoveRequest>() : nullptr;
    if (!move) return {"none", 0};
    return {move->header.function.str(), static_cast<Result>(move->header.result.get())};
  }

  test::Node other{"NODEB"};
};

TEST_F(Transfers, AMemberIsBroughtUpToDateFromTheServerThatHoldsIt) {
  const std::string content(150'000, 'm');
  put(other.data() / "lib" / "memb.dat", content);
  {
    OpenQueue table(self.name(), "QELLMT00.NODEB", test::patience);
    TableRecord central = table_record("NODEB", RecordKind::central, "C:\\LIB MEMB.DAT");
    central.level_1 = "0001";
    central.level_2 = "12/29/26";
    central.level_3 = "08:00:00";
    ASSERT_EQ(table.add(bytes_of(central)), rc::ok);
  }
  OpenQueue table(self.name(), "QELLMT00.QELNODE", test::patience);
  ASSERT_EQ(table.add(bytes_of(table_record("NODEA", RecordKind::definition, "C:\\ MEMB.DAT"))), rc::ok);

  MoveRequest update;
  std::memset(static_cast<void*>(&update), ' ', sizeof update);
  update.header.code = code::move;
  update.header.request_number = 5;
  update.header.function = "UPDT";
  update.header.result = 0;
  update.header.reply_to = ResourceName(self.name());
  update.member = "MEMB";
  update.level_1 = "0000";
  update.update_number = 0;
  ASSERT_EQ(self.send("QELDSRDR.QELNODE", bytes_of(update)), rc::ok);
  EXPECT_EQ(move_answer(), std::make_pair(std::string("UACK"), msg::done));
  EXPECT_EQ(move_answer(), std::make_pair(std::string("TACK"), msg::done));
  EXPECT_TRUE(test::read_file(node.data() / "memb.dat") == content);

  TableRecord definition = table_record("NODEA", RecordKind::definition, "");
  ASSERT_EQ(table.read(bytes_of(definition).subspan(table_key_offset, table_key_length),
                       std::as_writable_bytes(std::span(&definition, 1))),
            rc::ok);
  EXPECT_EQ(definition.level_1.view(), "0001");
  EXPECT_EQ(definition.level_2.view(), "12/29/26");
  EXPECT_FALSE(definition.date.blank());
  TableRecord update_record = table_record("NODEA", RecordKind::transfer, "");
  EXPECT_EQ(table.read(bytes_of(update_record).subspan(table_key_offset, table_key_length),
                       std::as_writable_bytes(std::span(&update_record, 1))),
            rc::no_such_key)
      << "the record of the update is gone";

  update.header.request_number = 6;
  update.level_1 = definition.level_1;
  update.level_2 = definition.level_2;
  update.level_3 = definition.level_3;
  ASSERT_EQ(self.send("QELDSRDR.QELNODE", bytes_of(update)), rc::ok);
  EXPECT_EQ(move_answer(), std::make_pair(std::string("TACK"), msg::levels_match));
}

TEST_F(Transfers, AFileReachesTheOtherNodeWholeOrNotAtAll) {
  std::string content(1 << 20, '\0');
  std::mt19937 random(7);
  for (char& byte : content) byte = static_cast<char>(random());
  put(other.data() / "data" / "in.bin", content);
  put(other.data() / "empty.bin", "");
  put(other.directory() / "secret.txt", "outside every drive");
  put(node.data() / "target.bin", "old");
  const std::set<std::string> before = files_in(node.data());

  EXPECT_EQ(fetch(file_request("C:\\DATA IN.BIN", "C:\\ TARGET.BIN")), msg::done);
  EXPECT_TRUE(test::read_file(node.data() / "target.bin") == content);
  EXPECT_EQ(files_in(node.data()), before) << "no temporary file is left";

  EXPECT_EQ(fetch(file_request("C:\\ EMPTY.BIN", "C:\\ EMPTY.BIN", 2)), msg::done);
  EXPECT_EQ(test::read_file(node.data() / "empty.bin"), "");
  EXPECT_EQ(fetch(file_request("C:\\DATA IN.BIN /T", "C:\\ TEXT.BIN /T", 3)), msg::done);
  EXPECT_TRUE(test::read_file(node.data() / "text.bin") == content);

  put(node.data() / "target.bin", "old");
  EXPECT_EQ(fetch(file_request("C:\\ MISSING.BIN", "C:\\ TARGET.BIN", 4)), msg::source_not_opened);
  EXPECT_EQ(fetch(file_request("C:\\.. SECRET.TXT", "C:\\ TARGET.BIN", 5)), msg::source_not_opened);
  EXPECT_EQ(test::read_file(node.data() / "target.bin"), "old");
  std::set<std::string> received = before;
  received.insert({"empty.bin", "text.bin"});
  EXPECT_EQ(files_in(node.data()), received);
  EXPECT_EQ(fetch(file_request("C:\\ EMPTY.BIN", "", 6)), msg::target_not_placed);
}

TEST_F(Transfers, TheServerDeletesAFileAndDropsWhatIsNoRequest) {
  put(other.data() / "gone.bin", "x");
  TransferRequest request;
  std::memset(static_cast<void*>(&request), ' ', sizeof request);
  request.header.code = code::file_delete;
  request.header.length = sizeof request;
  request.header.transfer = 9;
  request.header.kind = RequestKind::file;
  request.header.file = FileField("C:\\ GONE.BIN");
  request.largest_message = 1000;
  request.answer_to = ResourceName(self.name());
  request.block_timeout = 1000;
  const auto answer_to_delete = [&] {
    EXPECT_EQ(self.send("QELDSRDS.NODEB", bytes_of(request)), rc::ok);
    const Message answer = self.take(test::patience).message;
    const auto* block = answer ? answer->body<BlockHeader>() : nullptr;
    return block && block->header.code == code::delete_answer ? block->status.get() : 0;
  };
  EXPECT_EQ(answer_to_delete(), msg::done);
  EXPECT_FALSE(std::filesystem::exists(other.data() / "gone.bin"));
  EXPECT_EQ(answer_to_delete(), msg::not_deleted);

  // A message coded as a request but shorter than one would be read beyond its end.
  std::array<std::byte, 100> short_request{};
  std::memcpy(short_request.data(), "DSRP", 4);
  EXPECT_EQ(self.send("QELDSRDS.NODEB", short_request), rc::ok);
  std::memcpy(short_request.data(), "DSDR", 4);
  EXPECT_EQ(self.send("QELDSRDS.NODEB", short_request), rc::ok);
  put(other.data() / "gone.bin", "x");
  EXPECT_EQ(answer_to_delete(), msg::done);
}

// The test stands in for the server, so that it decides what the requester receives and when.
class Stream : public Transfers {
 protected:
  // Asks for a file from the test itself, and takes the DSDR that the requester sends for it.
  TransferRequest ask_the_test(std::string_view target) {
    FileRequest request = file_request("C:\\ ANY.BIN", target);
    request.server = ResourceName(self.name());
    EXPECT_EQ(self.send("QELDSRDR.QELNODE", bytes_of(request)), rc::ok);
    const Message asked = self.take(test::patience).message;
    const auto* transfer = asked ? asked->body<TransferRequest>() : nullptr;
    EXPECT_TRUE(transfer && transfer->header.code == code::file_transfer);
    return transfer ? *transfer : TransferRequest{};
  }

  // Sends a block as a server does, waiting for its answer when it is not the last.
  Result send_block(const TransferRequest& request, std::uint16_t number, std::uint16_t status,
                    std::string_view data, bool last = false) {
    std::string block(sizeof(BlockHeader), '\0');
    auto& header = *reinterpret_cast<BlockHeader*>(block.data());
    header.header = request.header;
    header.header.code = code::file_block;
    header.number = number;
    header.status = status;
    block += data;
    if (last) return self.send("QELDSRDR.QELNODE", std::as_bytes(std::span(block)));
    Call call = self.call("QELDSRDR.QELNODE", test::patience);
    SendReceiveBlock exchange{static_cast<std::uint32_t>(block.size()), block.data(), 0, nullptr};
    const Result sent = QEL_SNDREC(&call, &exchange);
    return sent != rc::ok ? sent : exchange.answer_result.get();
  }

  Result file_answer() const {
    const Message answer = self.take(test::patience).message;
    const auto* answered = answer ? answer->body<FileRequest>() : nullptr;
    return answered && answered->header.function == "FACK"
               ? static_cast<Result>(answered->header.result.get())
               : 0xFFFF;
  }
};

TEST_F(Stream, EndsATransferAtTheFirstBlockThatDoesNotFit) {
  put(node.data() / "target.bin", "old");
  const std::set<std::string> before = files_in(node.data());
  struct Case {
    std::uint16_t number;
    std::uint16_t status;
    Result answer;  // to the block
    Result ended;   // the FACK
  };
  const Case cases[] = {
      {2, msg::more_blocks, msg::out_of_sequence, msg::out_of_sequence},
      {1, msg::bad_request_kind, msg::bad_request_kind, msg::bad_request_kind},
      {0, 0, msg::requester_not_ready, msg::requester_not_ready},
  };
  for (const Case& test : cases) {
    const TransferRequest request = ask_the_test("C:\\ TARGET.BIN");
    EXPECT_EQ(send_block(request, test.number, test.status, "new"), test.answer) << test.status;
    EXPECT_EQ(file_answer(), test.ended) << test.status;
    // A block for a transfer that is over is answered as one that is unknown.
    EXPECT_EQ(send_block(request, 1, msg::more_blocks, "new"), msg::ended_by_stop);
  }
  EXPECT_EQ(test::read_file(node.data() / "target.bin"), "old");
  EXPECT_EQ(files_in(node.data()), before);

  const TransferRequest request = ask_the_test("C:\\ TARGET.BIN");
  EXPECT_EQ(send_block(request, 1, msg::more_blocks, "new "), msg::more_blocks);
  EXPECT_EQ(send_block(request, 2, msg::done, "data", true), rc::ok);
  EXPECT_EQ(file_answer(), msg::done);
  EXPECT_EQ(test::read_file(node.data() / "target.bin"), "new data");
}

// A stop in mid-stream ends the transfer: its requester is told, and the old target stays whole.
TEST_F(Stream, AStoppedRequesterLeavesTheOldTarget) {
  put(node.data() / "target.bin", "old");
  const std::set<std::string> before = files_in(node.data());
  const TransferRequest request = ask_the_test("C:\\ TARGET.BIN");
  ASSERT_EQ(send_block(request, 1, msg::more_blocks, "new"), msg::more_blocks);
  EXPECT_EQ(files_in(node.data()).size(), before.size() + 1) << "the temporary file";
  ASSERT_EQ(self.stop_resource("QELDSRDR.QELNODE", test::patience), rc::ok);
  EXPECT_EQ(file_answer(), msg::ended_by_stop);
  EXPECT_EQ(test::read_file(node.data() / "target.bin"), "old");
  EXPECT_EQ(files_in(node.data()), before);
}

// Library members between nodes, by the requests that the move utility sends.
class Moves : public Transfers {
 protected:
  void add(std::string_view queue, const TableRecord& record) const {
    OpenQueue table(self.name(), queue, test::patience);
    ASSERT_EQ(table.add(bytes_of(record)), rc::ok) << queue;
  }

  // Kind C on NODEB, with the member's file there.
  void hold_on_b(std::string_view content) const {
    put(other.data() / "lib" / "memb.dat", content);
    TableRecord central = table_record("NODEB", RecordKind::central, "C:\\LIB MEMB.DAT");
    central.level_1 = "0001";
    add("QELLMT00.NODEB", central);
  }

  // A kind D record of this node that names `server`.
  TableRecord definition(std::string_view server) const {
    TableRecord record = table_record("NODEA", RecordKind::definition, "C:\\ MEMB.DAT");
    record.server = ResourceName(server);
    return record;
  }

  void send_move(std::string_view function, std::int16_t number, std::int16_t update_number = 0) const {
    MoveRequest request;
    std::memset(static_cast<void*>(&request), ' ', sizeof request);
    request.header.code = code::move;
    request.header.request_number = number;
    request.header.function = function;
    request.header.result = 0;
    request.header.reply_to = ResourceName(self.name());
    request.member = "MEMB";
    request.level_1 = "0000";
    request.update_number = update_number;
    ASSERT_EQ(self.send("QELDSRDR.QELNODE", bytes_of(request)), rc::ok);
  }

  // The next message to the test: an answer as its function, request number and result, or an alert as
  // "ALERT" and its identifier.
  std::string next() const {
    const Message message = self.take(test::patience).message;
    if (!message) return "none";
    if (message->MSGTYPE == MessageType::alert) {
      const auto* alert = message->body<AlertData>();
      return alert ? "ALERT " + alert->alert.identifier.str() : "bad alert";
    }
    const auto* answer = message->body<MoveRequest>();
    const auto* file = message->body<FileRequest>();
    if (file && file->header.function == "FACK") return "FACK " + std::to_string(file->header.result.get());
    if (!answer) return "other";
    return answer->header.function.str() + " " + std::to_string(answer->header.request_number.get()) + " " +
           std::to_string(answer->header.result.get());
  }

  std::multiset<std::string> next(int count) const {
    std::multiset<std::string> taken;
    for (int i = 0; i < count; ++i) taken.insert(next());
    return taken;
  }

  static std::string answer(std::string_view function, int number, Result result) {
    return std::string(function) + " " + std::to_string(number) + " " + std::to_string(result);
  }
};

// A definition that names someone to notify: the update is told, not fetched, until a pass with the
// update's number asks for it.
TEST_F(Moves, AnUpdateToBeNotifiedWaitsForItsPass) {
  hold_on_b("member data");
  TableRecord told = definition("QELDSRDS.NODEB");
  told.notify = ResourceName(self.name());
  told.message_identifier = "LMN0001";
  add("QELLMT00.QELNODE", told);

  send_move("UPDT", 7);
  EXPECT_EQ(next(2), (std::multiset<std::string>{"ALERT LMN0001", answer("UACK", 7, msg::done)}));
  EXPECT_FALSE(std::filesystem::exists(node.data() / "memb.dat")) << "no transfer";

  send_move("PREQ", 8, 6);
  EXPECT_EQ(next(), answer("PACK", 8, msg::request_number_differs));
  send_move("PREQ", 9, 7);
  EXPECT_EQ(next(2),
            (std::multiset<std::string>{answer("PACK", 9, msg::done), answer("TACK", 7, msg::done)}));
  EXPECT_EQ(test::read_file(node.data() / "memb.dat"), "member data");
}

// A definition that names its own node's server would be passed to itself for ever.
TEST_F(Moves, ADefinitionThatNamesItsOwnServerIsRefusedOnce) {
  put(node.data() / "memb.dat", "present");
  add("QELLMT00.QELNODE", definition("QELDSRDS.NODEA"));
  send_move("UPDT", 4);
  EXPECT_EQ(next(2), (std::multiset<std::string>{answer("UACK", 4, msg::done),
                                                 answer("TACK", 4, msg::no_member_definition)}));
  // Whatever came next would stand before this answer.
  EXPECT_EQ(fetch(file_request("C:\\ MISSING.BIN", "C:\\ TARGET.BIN", 5)), msg::source_not_opened);
  EXPECT_EQ(test::read_file(node.data() / "memb.dat"), "present");
}

// The request cannot be sent: the update fails at once, and the failed send is reported with its path; on a
// node where no handler serves ALERT.LMDS, in the base log.
TEST_F(Moves, AServerOnAnUnknownNodeEndsTheUpdate) {
  ASSERT_EQ(node.qel({"undefine", std::string(alert_destination)}).exit_code, 0);
  add("QELLMT00.QELNODE", definition("QELDSRDS.NOWHERE"));
  send_move("UPDT", 6);
  EXPECT_EQ(next(), answer("TACK", 6, msg::request_not_sent));
  ASSERT_TRUE(test::gets_logged(self, msg::alert_not_raised));
  const auto records = test::logged(self, msg::alert_not_raised);
  ASSERT_FALSE(records.empty());
  EXPECT_NE(records.back().text.view().find("\\DRPRSP\\TSEND"), std::string_view::npos)
      << records.back().text.view();
}

// Three nodes: the test on NODEA, whose server holds the files, asks the requesters of NODEB and NODEC.
class ThreeNodes : public Moves {
 protected:
  void prepare() override {
    test::put_on_network(node, test::partner("NODEB") + test::partner("NODEC"));
    test::put_on_network(other, test::partner("NODEA") + test::partner("NODEC"));
    test::put_on_network(third, test::partner("NODEA") + test::partner("NODEB"));
    other.start();
    third.start();
  }

  // Asks the requester of `node_name` for `source` of this node, answered to the test.
  void ask(std::string_view node_name, std::string_view source, std::string_view target,
           std::int16_t number) {
    FileRequest request = file_request(source, target, number);
    request.server = "QELDSRDS.NODEA";
    ASSERT_EQ(self.send("QELDSRDR." + std::string(node_name), bytes_of(request)), rc::ok);
  }

  static bool has_temporary_file(const test::Node& receiver, const std::set<std::string>& before) {
    for (const std::string& file : files_in(receiver.data())) {
      if (!before.contains(file) && std::filesystem::file_size(receiver.data() / file) > 0) return true;
    }
    return false;
  }

  test::Node third{"NODEC"};
};

// NODEC's definition names NODEB's server, NODEB's names NODEA's, which holds the member: NODEC's requester
// receives NODEA's blocks.
TEST_F(ThreeNodes, ARequestForAMemberIsPassedOnToTheNodeThatHoldsIt) {
  put(node.data() / "lib" / "memb.dat", "held by NODEA");
  TableRecord central = table_record("NODEA", RecordKind::central, "C:\\LIB MEMB.DAT");
  add("QELLMT00.QELNODE", central);
  TableRecord passing = table_record("NODEB", RecordKind::definition, "C:\\ NOTHERE.DAT");
  passing.server = "QELDSRDS.NODEA";
  add("QELLMT00.NODEB", passing);
  TableRecord wanted = table_record("NODEC", RecordKind::definition, "C:\\ MEMB.DAT");
  wanted.server = "QELDSRDS.NODEB";
  add("QELLMT00.NODEC", wanted);

  MoveRequest request;
  std::memset(static_cast<void*>(&request), ' ', sizeof request);
  request.header.code = code::move;
  request.header.request_number = 11;
  request.header.function = "UPDT";
  request.header.result = 0;
  request.header.reply_to = ResourceName(self.name());
  request.member = "MEMB";
  request.level_1 = "0000";
  request.update_number = 0;
  ASSERT_EQ(self.send("QELDSRDR.NODEC", bytes_of(request)), rc::ok);
  EXPECT_EQ(next(2),
            (std::multiset<std::string>{answer("UACK", 11, msg::done), answer("TACK", 11, msg::done)}));
  EXPECT_EQ(test::read_file(third.data() / "memb.dat"), "held by NODEA");
  EXPECT_FALSE(std::filesystem::exists(other.data() / "nothere.dat"));
}

// Two requesters ask for one file within the server's collection delay and share its stream. One of them
// is stopped in mid-stream: its old target stays and its temporary file goes; the other gets the file.
TEST_F(ThreeNodes, TwoRequestersShareAStreamAndOneOfThemStops) {
  std::string content(20 << 20, '\0');
  std::mt19937 random(11);
  for (char& byte : content) byte = static_cast<char>(random());
  put(node.data() / "big.bin", content);
  put(other.data() / "big.bin", "old of B");
  put(third.data() / "big.bin", "old of C");
  const std::set<std::string> before_c = files_in(third.data());

  ask("NODEB", "C:\\ BIG.BIN", "C:\\ BIG.BIN", 21);
  ask("NODEC", "C:\\ BIG.BIN", "C:\\ BIG.BIN", 22);
  ASSERT_TRUE(test::eventually([&] { return has_temporary_file(third, before_c); }));
  test::Child stopper = third.run([&] {
    Resource own;
    ASSERT_EQ(own.open("STOPPER"), rc::ok);
    EXPECT_EQ(own.stop_resource("QELDSRDR.QELNODE", test::patience), rc::ok);
  });
  EXPECT_TRUE(stopper.passed());
  EXPECT_EQ(next(2), (std::multiset<std::string>{"FACK " + std::to_string(msg::done),
                                                 "FACK " + std::to_string(msg::ended_by_stop)}));
  EXPECT_TRUE(test::read_file(other.data() / "big.bin") == content);
  EXPECT_EQ(test::read_file(third.data() / "big.bin"), "old of C");
  EXPECT_EQ(files_in(third.data()), before_c) << "no temporary file is left";
}

// A server stopped while it streams a file ends within its stop wait.
TEST_F(ThreeNodes, AServerStoppedDuringATransferEnds) {
  put(node.data() / "big.bin", std::string(20 << 20, 'b'));
  const std::set<std::string> before = files_in(other.data());
  ask("NODEB", "C:\\ BIG.BIN", "C:\\ BIG.BIN", 31);
  ASSERT_TRUE(test::eventually([&] { return has_temporary_file(other, before); }));
  EXPECT_EQ(self.stop_resource("QELDSRDS.QELNODE", test::patience), rc::ok);
  EXPECT_FALSE(std::filesystem::exists(other.data() / "big.bin")) << "nothing was moved into place";
}

}  // namespace
}  // namespace qel::distribution
