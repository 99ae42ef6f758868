// A client on one node and the example transaction server TXSERVER on another, of the same representation
// and of another, so that header and data cross in the transfer form both ways.
#include <gmock/gmock.h>

#include <string>

#include "qel/transaction.h"
#include "tests/network/network.h"

namespace qel::transaction {
namespace {

using test::patience;
using testing::HasSubstr;

class TwoNodes : public test::NodeTest, public testing::WithParamInterface<const char*> {
 protected:
  void prepare() override {
    test::put_on_network(node, test::partner("NODEB", GetParam()));
    test::put_on_network(other, test::partner("NODEA", GetParam()) + server_definition);
    other.start();
  }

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

  static constexpr const char* server_definition =
      "[[program]]\nname = 'TXSERVER'\nprogram = 'transaction_server'\non_demand = true\n";
  test::Node other{"NODEB"};
};

TEST_P(TwoNodes, TheDataCrossAndComeBackEqual) {
  std::string data;
  for (int i = 0; i < 160; ++i) data += static_cast<char>('A' + i % 26);
  char output[200] = {};
  Call call = self.call("TXSERVER.NODEB", patience);
  TransactionBlock block = block_for("COPY", data, output, sizeof output);
  ASSERT_EQ(QEL_TRANSACT(&call, &block), rc::ok) << call.result << ": " << output;
  EXPECT_EQ(call.length, data.size());
  EXPECT_EQ(std::string(output, data.size()), data);
  EXPECT_EQ(block.value, 7);

  // 100 bytes too long for the buffer: kept, and delivered whole to a larger one.
  block = block_for("COPY", data, output, 60);
  EXPECT_EQ(QEL_TRANSACT(&call, &block), static_cast<Result>(Category::core));
  EXPECT_EQ(call.result, rc::buffer_too_small);
  EXPECT_EQ(std::string(output, 60), data.substr(0, 60));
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
  const std::string wait = "3000";
  TransactionBlock block = block_for("WAIT", wait, output, sizeof output);
  EXPECT_EQ(QEL_TRANSACT(&call, &block), static_cast<Result>(Category::core));
  EXPECT_EQ(call.result, rc::timed_out);

  Call patient = self.call("TXSERVER.NODEB", patience);
  const std::string song = "x";
  block = block_for("SING", song, output, sizeof output);
  EXPECT_EQ(QEL_TRANSACT(&patient, &block), static_cast<Result>(Category::core));
  EXPECT_EQ(patient.result, rc::not_served);
  EXPECT_THAT(std::string(output), HasSubstr("transaction server"));
}

INSTANTIATE_TEST_SUITE_P(Representations, TwoNodes, testing::Values("", "representation = 4"),
                         [](const auto& info) { return std::string(info.index == 0 ? "Like" : "Unlike"); });

}  // namespace
}  // namespace qel::transaction
