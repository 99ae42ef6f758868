// The trace of the server's node, between nodes of unlike representation: the request and the reply cross in
// the transfer form, and the scrambled field reaches no trace record.
#include <gmock/gmock.h>

#include <cstring>
#include <map>
#include <string>

#include "logging/trace_file/trace_file.h"
#include "qel/log_utilities.h"
#include "qel/transaction.h"
#include "tests/network/network.h"

namespace qel::transaction {
namespace {

using test::patience;

// Each node describes the other with representation 4, which makes the messages between them cross
// in the transfer form.
class Traced : public test::NodeTest {
 protected:
  void prepare() override {
    test::put_on_network(node, test::partner("NODEB", "representation = 4"));
    test::put_on_network(other, test::partner("NODEA", "representation = 4"));
    // The program is traced at two points, when the request is queued and when it is answered,
    // which gives one record for each direction. Started on demand, it needs no wait before the
    // first call.
    other.define(R"(
      record_file = [{name = "first.vqf", slots = 50, largest_record = 1024, kind = 6},
                     {name = "second.vqf", slots = 50, largest_record = 1024, kind = 6}]
      trace = {files = ["first.vqf", "second.vqf"]}
      [[program]]
      name = "TXSERVER"
      program = "transaction_server"
      on_demand = true
      trace = ["queued", "answered"]
    )");
    other.start();
  }
  test::Node other{"NODEB"};
};

TEST_F(Traced, TheTraceShowsBothWaysInTheTransferFormAndNoScrambledField) {
  const std::string data = "traced";
  char output[100] = {};
  const char secret[9] = "PASSWORD";
  TransactionBlock block{};
  block.input = data.data();
  block.input_length = static_cast<std::uint32_t>(data.size());
  block.output = output;
  block.output_size = sizeof output;
  block.scrambled_field = secret;
  block.process = Text<9>::terminated("EXAMPLE");
  block.procedure = Text<32>::terminated("COPY");
  block.priority = 'L';
  block.option_80 = 'N';
  block.option_81 = 'N';
  block.local_directory = Text<32>::terminated("C:\\");
  block.remote_directory = Text<32>::terminated("C:\\");
  Call call = self.call("TXSERVER.NODEB", patience);
  ASSERT_EQ(QEL_TRANSACT(&call, &block), rc::ok) << output;
  EXPECT_EQ(std::string(output, call.length), data);

  // The trace files belong to NODEB, so they are read by a process of that node with a resource of
  // its own.
  test::Child reader = other.run([&] {
    Resource reading;
    ASSERT_EQ(reading.open("READER"), rc::ok);
    const auto traced = [&] { return logging::records_of("C:\\FIRST.VQF", reading); };
    std::map<TracePoint, int> points;
    // The client may have its reply before the trace record is written, so the file is read again
    // until both are there. Each round counts from zero, or records seen earlier would count
    // twice.
    ASSERT_TRUE(test::eventually([&] {
      points.clear();
      for (const StoredRecord& record : traced()) {
        if (request_of(record.as<TraceRecordHeader>().type) == transaction_request)
          ++points[record.as<TraceRecordHeader>().point];
      }
      // A point without a record yet is created here with count 0, so the comparison fails and the
      // wait goes on.
      return points[TracePoint::queued] == 1 && points[TracePoint::answered] == 1;
    }));
    for (const StoredRecord& record : traced()) {
      const auto head = record.as<TraceRecordHeader>();
      if (request_of(head.type) != transaction_request) continue;
      const std::string_view captured = std::string_view(record.data).substr(sizeof head);
      // The captured bytes need not be aligned for a header, so they are copied into one.
      MessageHeader message;
      ASSERT_GE(captured.size(), sizeof message);
      std::memcpy(&message, captured.data(), sizeof message);
      EXPECT_TRUE(message.form.has(FormFlag::transfer)) << static_cast<int>(head.point.get());
      // The transaction header starts at the message's data offset, so the field lies at that
      // offset plus its place in the header.
      const std::size_t at = message.MSGDATAOFF + offsetof(TransactionHeader, scrambled_field);
      ASSERT_GE(captured.size(), at + 9);
      // Nine blanks must stand in place of the field in the request's record and in the reply's
      // alike.
      EXPECT_EQ(captured.substr(at, 9), std::string(9, ' ')) << static_cast<int>(head.point.get());
    }
  });
  EXPECT_TRUE(reader.passed());
}

}  // namespace
}  // namespace qel::transaction
