// What a node knows of a co-processor's resources: their placement, and where messages for them go.
#include <gmock/gmock.h>

#include "qel/control_blocks.h"
#include "tests/node/node.h"

namespace qel {
namespace {

// Defines a program on co-processor 2, a line that it owns and a device on that line. The device
// names only its line, so its owner and placement have to come through the line.
class Placement : public test::NodeTest {
 protected:
  void prepare() override {
    node.define(R"(
      program = [{name = "GATE", program = "puppet", coprocessor = 2}]
      [[line]]
      name = "LINE1"
      owner = "GATE"
      mailbox = "PARTNER"
      automatic = true
      settings = [1, 2, 3, 4, 5, 6, 7, 8]
      parameters = "LINE-PARMS"
      [[device]]
      name = "DEV1"
      line = "LINE1"
      number = 3
      address = "AT-3"
      automatic = true)");
  }
};

TEST_F(Placement, LinesAndDevicesLieWhereTheirOwnerDoes) {
  const DirectoryEntry* gate = test::find_resource("GATE");
  const DirectoryEntry* line = test::find_resource("LINE1");
  const DirectoryEntry* device = test::find_resource("DEV1");
  ASSERT_TRUE(gate && line && device);
  EXPECT_EQ(gate->place, Place::coprocessor);
  EXPECT_EQ(gate->coprocessor, 2);
  for (const DirectoryEntry* entry : {line, device}) {
    EXPECT_EQ(entry->owner.get(), gate);
    EXPECT_EQ(entry->place, Place::coprocessor);
    EXPECT_EQ(entry->coprocessor, 2);
    EXPECT_TRUE(entry->status.has(Status::automatic));
  }
  EXPECT_EQ(device->related.get(), line);

  ASSERT_EQ(QEL_START_CB(const_cast<DirectoryEntry*>(line), nullptr), rc::ok);
  const auto* record = line->live<LineRecord>();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->mailbox, "PARTNER");
  // The eight settings are spread over three fields: 1 to 5, then 6 and 7, then 8. Checking 5, 7
  // and 8 fixes where each part ends.
  EXPECT_EQ(record->settings[4], 5);
  EXPECT_EQ(record->further_settings[1], 7);
  EXPECT_EQ(record->last_setting, 8);
  // Only the ten characters that were defined are compared, as the field may be longer.
  EXPECT_EQ(as_text(bytes_of(record->parameters)).substr(0, 10), "LINE-PARMS");
}

// A device has a queue, but its data and requests are its line owner's to serve.
TEST_F(Placement, MessagesForADeviceGoToItsLinesOwner) {
  test::Signal opened;
  test::Child gate = node.run([&] {
    Resource own;
    ASSERT_EQ(own.open("GATE"), rc::ok);
    opened.post();
    // The order matches the sends below, first the plain message and then the request.
    for (const MessageType type : {MessageType::data, MessageType::request}) {
      Message message = own.take(test::patience).message;
      ASSERT_TRUE(message);
      EXPECT_EQ(message->MSGTYPE, type);
      // The message still names the device as its destination, although GATE is the one that takes
      // it.
      EXPECT_EQ(resource_part(message->MSGDST.view()), "DEV1");
      EXPECT_EQ(message->MSGDSTCB.get(), test::find_resource("DEV1"));
      // The sender waits for this answer in QEL_SNDREC; the plain message needs none.
      if (type == MessageType::request) answer(std::move(message), rc::ok);
    }
  });
  // Nothing may be sent before GATE has opened, or there would be no owner to take the messages.
  ASSERT_TRUE(opened.wait());
  const std::string device = "DEV1.QELNODE";
  EXPECT_EQ(self.send(device, text_bytes("to the device")), rc::ok);
  Call call = self.call(device, test::patience);
  char answer[8];
  SendReceiveBlock exchange{.length = 4, .data = "asks", .buffer_size = sizeof answer, .buffer = answer};
  EXPECT_EQ(QEL_SNDREC(&call, &exchange), rc::ok);
  // Brings in the checks made inside the child, which would otherwise go unnoticed.
  EXPECT_TRUE(gate.passed());
}

}  // namespace
}  // namespace qel
