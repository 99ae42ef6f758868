// Transaction requests and replies converted for a node of another representation and back.
#include <gmock/gmock.h>

#include <cstring>

#include "qel/messaging.h"
#include "qel/record_template.h"
#include "qel/transaction.h"
#include "tests/node/node.h"

namespace qel::transaction {
namespace {

// The fixture builds messages in the local form and sends them through both conversions, so that a
// test can compare the bytes before and after and look at the form in between.
class Conversions : public test::NodeTest {
 protected:
  // A reply with that file list and data, as a server on this node builds it.
  Message reply_of(std::string_view list, std::string_view data) {
    TransactionHeader header{};
    header.header_length = sizeof header;
    header.file_list_length = static_cast<std::uint32_t>(list.size());
    header.data_offset = static_cast<std::uint32_t>(sizeof header + list.size());
    header.reply_length = static_cast<std::uint32_t>(data.size());
    // A negative number, so that the sign has to survive the conversion too.
    header.value = -7;
    header.process = "EXAMPLE";
    header.local_directory = "C:\\APP\\";
    header.kind = 1;
    header.total = static_cast<std::uint32_t>(sizeof header + list.size() + data.size());
    std::string part(as_text(bytes_of(header)));
    part.append(list).append(data);
    // The first bytes of the header coincide with the length word of the message's data part, so
    // the text handed over begins after them.
    Message message = new_message(transaction_request, "TXSERVER", self.name(),
                                  text_bytes(std::string_view(part).substr(sizeof(DataPartLength))));
    return message;
  }

  static std::string data_part_of(const MessageHeader& message) {
    // Starts at the length word, so a comparison of two data parts also covers the total length.
    return std::string(reinterpret_cast<const char*>(&message) + message.MSGDATAOFF,
                       message.data().size() + sizeof(DataPartLength));
  }

  // Encodes and decodes the message in place; false when either failed.
  static bool round_trip(ParameterBlock* block, Message& message, Conversion direction, std::string* sent) {
    // Ownership is given up for the two calls, for each may free the message and put another in
    // its place; whatever pointer they leave is taken back at the end, also after a failure.
    MessageHeader* raw = message.release();
    const auto way = static_cast<std::uint16_t>(direction);
    const bool encoded = TXEENCODERWA(block, &raw, way) == rc::ok;
    // The transferred bytes and the flag are read between the calls, as decoding replaces the
    // message. The flag is part of the result, so an encoder that converts nothing makes the round
    // trip fail.
    if (sent) *sent = data_part_of(*raw);
    const bool in_transfer_form = raw->form.has(FormFlag::transfer);
    const bool decoded = TXEDECODERWA(&raw, way) == rc::ok;
    message.reset(raw);
    return encoded && decoded && in_transfer_form;
  }
};

TEST_F(Conversions, AReplyToANodeOfAnotherRepresentationCrossesAndComesBackEqual) {
  // The explicit length keeps the zero bytes: 15 characters, the written zero and the literal's
  // own terminator make 17.
  const std::string list("!F C:\\APP\\R.TXT\0", 17), data = "the reply's data";
  Message reply = reply_of(list, data);
  const std::string local = data_part_of(*reply);
  // As the router marks a request from such a partner, whose header the reply keeps.
  reply->MSGARCH = 4;
  std::string sent;
  ASSERT_TRUE(round_trip(nullptr, reply, Conversion::reply, &sent));
  TransactionHeader header;
  std::memcpy(&header, sent.data(), sizeof header);
  EXPECT_EQ(header.total, sent.size());
  EXPECT_EQ(header.header_length, sizeof header);
  EXPECT_GT(header.file_list_length, list.size()) << "the list goes with its descriptors";
  EXPECT_EQ(header.data_offset, sizeof header + header.file_list_length);
  EXPECT_FALSE(reply->form.has(FormFlag::transfer)) << "decoded, it is never decoded again";
  EXPECT_EQ(data_part_of(*reply), local);
}

TEST_F(Conversions, TheCallersTemplateDescribesTheData) {
  struct Reading {
    U16 count;
    // -70000 does not fit 16 bits, so all of the field's width and its sign must cross correctly.
    I32 value;
  } reading{3, -70'000};
  Message reply = reply_of("", as_text(bytes_of(reading)));
  const std::string local = data_part_of(*reply);
  reply->MSGARCH = 4;
  const Template layout = Template().add<U16>().add<I32>();
  TemplateOptions options = layout.options();
  Call call(self.name(), "TXSERVER");
  // The work area is where the encoder looks for a template. The decoder gets none and still has
  // to restore the same bytes, from the descriptors alone.
  call.work_area = &options;
  std::string sent;
  ASSERT_TRUE(round_trip(&call, reply, Conversion::reply, &sent));
  TransactionHeader header;
  std::memcpy(&header, sent.data(), sizeof header);
  EXPECT_EQ(header.file_list_length, 0u) << "no list, nothing for it";
  EXPECT_NE(header.reply_length, sizeof reading);
  EXPECT_EQ(data_part_of(*reply), local);
}

TEST_F(Conversions, NothingChangesBetweenNodesOfOneRepresentation) {
  Message reply = reply_of("", "data");
  // Set on purpose, to show that the encoder clears the flag when the representations agree.
  reply->form.set(FormFlag::transfer);
  const MessageHeader* before = reply.get();
  MessageHeader* raw = reply.release();
  EXPECT_EQ(TXEENCODERWA(nullptr, &raw, static_cast<std::uint16_t>(Conversion::reply)), rc::ok);
  // The same pointer proves that the message was neither converted nor replaced.
  EXPECT_EQ(raw, before);
  EXPECT_FALSE(raw->form.has(FormFlag::transfer));
  EXPECT_EQ(TXEDECODERWA(&raw, static_cast<std::uint16_t>(Conversion::reply)), rc::ok);
  EXPECT_EQ(raw, before) << "a message in the local form is kept";
  // For a request the call's target decides, not the destination entry of the message.
  Call call(self.name(), "TXSERVER.QELNODE");
  EXPECT_EQ(TXEENCODERWA(&call, &raw, static_cast<std::uint16_t>(Conversion::request)), rc::ok);
  EXPECT_EQ(raw, before) << "a server on this node";
  reply.reset(raw);

  Message cut = reply_of("", "data");
  cut->MSGARCH = 4;
  // Leaves exactly the header in the data part. Its reply_length still says 4, so the encoder
  // finds 4 bytes more claimed than held and refuses.
  cut->set_data_length(sizeof(TransactionHeader) - sizeof(DataPartLength));
  raw = cut.release();
  EXPECT_EQ(TXEENCODERWA(nullptr, &raw, static_cast<std::uint16_t>(Conversion::reply)), rc::bad_argument)
      << "data that the message does not hold";
  cut.reset(raw);
}

}  // namespace
}  // namespace qel::transaction
