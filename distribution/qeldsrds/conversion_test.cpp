// Text sent by the server of a node with double-byte characters to a requester whose node holds text in
// another representation: the test, on NODEA, stands in for the requester of NODEB's server.
#include <algorithm>
#include <cstring>
#include <fstream>

#include "distribution/support/clm_messages.h"
#include "platform/national/national.h"
#include "qel/distribution/msg.h"
#include "tests/network/network.h"

namespace qel::distribution {
namespace {

constexpr std::string_view japanese =
    "COUNTRY=81\r\nPCCODE=932\r\nHOSTCODE=930\r\nAETBL=AE932930.TBL\r\nDBCSCNVTBL=DB932930.TBL\r\n";

class Conversions : public test::NodeTest {
 protected:
  void prepare() override {
    test::put_on_network(node, test::partner("NODEB"));
    test::put_on_network(other, test::partner("NODEA", "representation = 1"));
    test::write_file(other.data() / "qelnls.cfg", japanese);
    other.start();
  }

  struct Block {
    std::uint16_t length = 0;  // of the whole message
    std::uint16_t status = 0;
    std::string data;
  };

  // Asks NODEB's server for `file` in blocks of at most `largest` bytes, answering each block as a requester
  // does, and gives the blocks up to the last.
  std::vector<Block> blocks_of(std::string_view file, std::uint16_t largest) const {
    TransferRequest request;
    std::memset(static_cast<void*>(&request), ' ', sizeof request);
    request.header.code = code::file_transfer;
    request.header.length = sizeof request;
    request.header.transfer = 1;
    request.header.kind = RequestKind::file;
    request.header.file = FileField(file);
    request.largest_message = largest;
    request.answer_to = ResourceName(self.name());
    request.block_timeout = static_cast<std::int32_t>(test::patience);
    std::vector<Block> blocks;
    if (self.send("QELDSRDS.NODEB", bytes_of(request)) != rc::ok) return blocks;
    for (;;) {
      const Message message = self.take(test::patience).message;
      const auto* header = message ? message->body<BlockHeader>() : nullptr;
      if (!header || header->header.code != code::file_block) {
        ADD_FAILURE() << "no block " << blocks.size() + 1;
        return blocks;
      }
      const ByteView data = message->data().subspan(sizeof(BlockHeader));
      blocks.push_back({header->header.length, header->status, std::string(as_text(data))});
      if (header->status != msg::more_blocks) return blocks;
      Call call = self.call(message->MSGSRC.view(), test::patience);
      call.sequence = message->sequence;
      const ReplyBlock reply{msg::more_blocks, 0, nullptr};
      EXPECT_EQ(QEL_REPLY(&call, &reply), rc::ok);
    }
  }

  template <class Record>
  static ByteView bytes_of(const Record& record) {
    return {reinterpret_cast<const std::byte*>(&record), sizeof record};
  }

  test::Node other{"NODEB"};
};

TEST_F(Conversions, TextGoesInWholeCharactersTranslatedForTheRequestersNode) {
  // Single-byte and double-byte characters mixed, so that block ends fall on lead bytes.
  std::string text;
  for (int line = 0; text.size() < 3000; ++line) {
    text += "Line " + std::to_string(line) + " \x93\xfa\x96\x7b\x82\x60" + std::string(line % 3, 'x') +
            "\x8c\xea\r\n";
  }
  std::ofstream(other.data() / "jp.txt", std::ios::binary) << text;
  const platform::Converter to_pc("CP930", "CP932");

  constexpr std::uint16_t largest = sizeof(BlockHeader) + 40;
  const std::vector<Block> blocks = blocks_of("C:\\ JP.TXT /T", largest);
  ASSERT_FALSE(blocks.empty());
  EXPECT_EQ(blocks.back().status, msg::done);
  std::string received;
  bool held_back = false;
  for (const Block& block : blocks) {
    EXPECT_LE(block.data.size(), largest - sizeof(BlockHeader));
    // Each block is whole by itself: no character is split between two.
    const auto back = to_pc(block.data);
    ASSERT_TRUE(back) << "block " << received.size();
    EXPECT_LE(back->size(), 20U) << "half a block is read, since its text may grow to twice its length";
    held_back = held_back || (back->size() == 19 && &block != &blocks.back());
    received += *back;
  }
  EXPECT_TRUE(received == text);
  EXPECT_TRUE(held_back) << "some block ended before a lead byte";

  // A large block for such a node stays below the limit; a binary transfer is not translated.
  text.resize(100'000, 'y');
  std::ofstream(other.data() / "jp.txt", std::ios::binary) << text;
  const std::vector<Block> large = blocks_of("C:\\ JP.TXT /T", 60'000);
  ASSERT_GE(large.size(), 2U);
  EXPECT_LE(large.front().length, 59'950);
  EXPECT_EQ(to_pc(large.front().data).value_or("").size(), (59'950 - sizeof(BlockHeader)) / 2);
  std::string bytes;
  for (const Block& block : blocks_of("C:\\ JP.TXT", 60'000)) bytes += block.data;
  EXPECT_TRUE(bytes == text);
}

}  // namespace
}  // namespace qel::distribution
