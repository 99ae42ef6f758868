// Files fetched between two real nodes: the test, on NODEA, asks NODEA's requester for files of NODEB,
// whose server sends them.
#include <cstring>
#include <fstream>
#include <random>
#include <set>

#include "distribution/support/clm_messages.h"
#include "logging/testing/support.h"
#include "qel/distribution/msg.h"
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

  test::Node other{"NODEB"};
};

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

}  // namespace
}  // namespace qel::distribution
