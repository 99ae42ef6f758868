// The transfer form of requests and answers, and a server's decoding of a request.
#include <gmock/gmock.h>

#include <cstring>

#include "api/qelcls04/transfer.h"
#include "qel/sql/msg.h"
#include "tests/node/node.h"

namespace qel::sql {
namespace {

// Builds requests in the transfer form, has the server's conversion call turn them into the local
// form, and compares the result with the parts they were built from. The fixture covers both
// directions: request_of() writes the parts and sets the form flag, and decode() hands the message
// over by pointer and takes back the pointer that results. Graphics supplies the host variables,
// one of which must change on the way. The last test needs no message and checks the template
// element lists on their own.
class Transfer : public test::NodeTest {
 protected:
  // A request of `code` whose data part holds the parts in the transfer form.
  Message request_of(MessageType code, const transfer::Parts& parts) {
    std::vector<std::byte> written;
    EXPECT_EQ(transfer::write_parts(parts, transfer::Kind::request, true, 0, written), rc::ok);
    // write_parts() puts the length word first, but new_message() is given only what follows it,
    // so the word is cut off here.
    Message message =
        new_message(code, self.name(), "QELDBR00.QELNODE", ByteView(written).subspan(sizeof(DataPartLength)));
    message->form.set(FormFlag::transfer);
    return message;
  }

  // Decodes the request in place, as the server does.
  Result decode(Message& message) {
    // The call may put another message in place of this one, so ownership is given up before it
    // and taken back after it, whatever the result.
    MessageHeader* raw = message.release();
    ConversionArea area{};
    const Result result = QEL_DBDT_NEWRWA(&raw, &area, nullptr);
    message.reset(raw);
    return result;
  }
};

// Three host variables: a graphic value that begins with a shift-out, one that does not, and a decimal of
// an even precision.
struct Graphics {
  static constexpr std::uint16_t used = 3;
  transfer::Parts parts;

  Graphics() {
    parts.text = "INSERT INTO G VALUES (?, ?, ?)";
    parts.descriptor.resize(descriptor_size(used));
    auto& descriptor = *reinterpret_cast<SqlDescriptor*>(parts.descriptor.data());
    descriptor.used = descriptor.provided = used;
    descriptor.entries()[0] = {.type = type::vargraphic, .length = 2};
    descriptor.entries()[1] = {.type = type::fixed_graphic + type::nullable, .length = 2};
    // The low byte is the precision, the high byte the scale: 6 | 2 << 8 is 518, six digits with
    // two after the point. With the sign that makes seven half-bytes, rounded up to the four bytes
    // put below.
    descriptor.entries()[2] = {.type = type::decimal, .length = 6 | 2 << 8};
    // Types and lengths must stand before this call, since the offsets and the layout after it
    // follow from them.
    QEL_DB_SETVAR(&descriptor, 0, sizeof(DescriptorEntry));
    const RowLayout layout = lay_out(descriptor);
    parts.data.resize(layout.length);
    const auto put = [&](int variable, std::string_view bytes) {
      std::memcpy(parts.data.data() + layout.variables[variable].data, bytes.data(), bytes.size());
    };
    // The count 2 comes first, low byte first, then four bytes for two characters. The size is
    // given because a view made from the bare literal would stop at its zero byte.
    put(0, std::string_view("\x02\x00\x0E\x81\x40\x82", 6));
    put(1, "\x81\x40\x82\x41");
    put(2, std::string_view("\x01\x23\x45\x6D", 4));
  }

  const SqlDescriptor& descriptor() const {
    return *reinterpret_cast<const SqlDescriptor*>(parts.descriptor.data());
  }
};

TEST_F(Transfer, ARequestBecomesLocalWithItsOffsetsFromTheMessageStart) {
  Graphics graphics;
  Message message = request_of(request::insert, graphics.parts);
  ASSERT_EQ(decode(message), rc::ok);
  EXPECT_FALSE(message->form.has(FormFlag::transfer));
  const auto* start = reinterpret_cast<const std::byte*>(message.get());
  const auto& header = *reinterpret_cast<const SqlHeader*>(start + message->MSGDATAOFF);
  EXPECT_EQ(header.length, message->data().size() + sizeof(DataPartLength));
  ASSERT_GT(header.text, message->MSGDATAOFF);
  // This view ends at the first zero byte, so the comparison also proves that the text is
  // terminated. The length checked next counts that zero: 31 for 30 characters.
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(start) + header.text),
            "INSERT INTO G VALUES (?, ?, ?)");
  EXPECT_EQ(header.text_length, graphics.parts.text.size() + 1);
  const auto& descriptor = *reinterpret_cast<const SqlDescriptor*>(start + header.descriptor);
  ASSERT_EQ(descriptor.used, Graphics::used);
  EXPECT_EQ(descriptor.entries()[2].length, 6 | 2 << 8);
  const RowLayout layout = lay_out(descriptor);
  EXPECT_EQ((header.data - message->MSGDATAOFF) % layout.boundary, 0u);
  const auto value = [&](int variable, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(start) + header.data + layout.variables[variable].data,
                       size);
  };
  // 0E goes, the three bytes behind it move up and a zero fills the last place, while the count
  // stays 2.
  EXPECT_EQ(value(0, 6), std::string("\x02\x00\x81\x40\x82\x00", 6)) << "the shift-out is gone";
  EXPECT_EQ(value(1, 4), "\x81\x40\x82\x41") << "a value without one stays as it is";
  EXPECT_EQ(value(2, 4), std::string("\x01\x23\x45\x6D", 4)) << "an even precision crosses";
}

TEST_F(Transfer, OnlyTransferFormRequestsChange) {
  Graphics graphics;
  Message local = request_of(request::insert, graphics.parts);
  // The data are still laid out for transfer; clearing the flag alone must be enough to have the
  // message left as it is.
  local->form.clear(FormFlag::transfer);
  const MessageHeader* before = local.get();
  EXPECT_EQ(decode(local), rc::ok);
  EXPECT_EQ(local.get(), before);

  Message other = request_of(MessageType(60), graphics.parts);
  before = other.get();
  EXPECT_EQ(decode(other), rc::not_served);
  EXPECT_EQ(other.get(), before);
  EXPECT_TRUE(other->form.has(FormFlag::transfer));

  transfer::Parts select;
  select.text = "SELECT 1";
  select.control.emplace();
  Message query = request_of(request::select, select);
  ASSERT_EQ(decode(query), rc::ok);
  const auto& header = *reinterpret_cast<const SqlHeader*>(reinterpret_cast<const std::byte*>(query.get()) +
                                                           query->MSGDATAOFF);
  EXPECT_EQ(header.descriptor, 0u);
  EXPECT_EQ(header.data, 0u);
  EXPECT_NE(header.result_control, 0u);
}

TEST_F(Transfer, RepeatsAreSetInCopiesAndNoneIsZero) {
  transfer::Elements none, two;
  ASSERT_EQ(transfer::status_elements(0, none), rc::ok);
  ASSERT_EQ(transfer::status_elements(2, two), rc::ok);
  EXPECT_EQ(none.size() + 1, two.size()) << "no names, no element for them";
  // The names' element is the last but one. Two names of 8 characters make its repeat 16.
  EXPECT_EQ(two[two.size() - 2].repeat, 2 * status_name_size);
  const SystemTemplate* shared = nullptr;
  ASSERT_EQ(QEL_GSTP(system_template::sql_status_request, &shared), rc::ok);
  EXPECT_EQ(shared->elements()[7].repeat, status_name_size) << "the node's own template is untouched";
  for (const transfer::Elements& elements :
       {none, two, transfer::connection_rows_elements(0), transfer::connection_rows_elements(3)}) {
    EXPECT_EQ(QEL_VT(elements.data()), rc::ok);
  }
  std::uint32_t size = 0;
  ASSERT_EQ(transfer::internal_size(transfer::connection_rows_elements(3), size), rc::ok);
  EXPECT_EQ(size, sizeof(StatusAnswerHead) + 3 * sizeof(ConnectionRow));
}

}  // namespace
}  // namespace qel::sql
