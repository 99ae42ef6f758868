// The queue-utility requests, and the conversions for a partner of another representation.
#include "qel/queue_utility.h"

#include <future>

#include "core/qelcls01/utility_conversion.h"
#include "tests/node/node.h"

namespace qel {
namespace {

std::string counted(const std::string& text) {
  return std::string(as_text(bytes_of(U32(text.size() + 1)))) + text + '\0';
}

// SERVER takes the requests that name it, and those for the node FAR.
class UtilityStub : public test::NodeTest {
 protected:
  void prepare() override {
    node.define(R"(
      [[queue]]
      name = "PLAIN"
      elements = 1
      element_size = 1
      [[adapter]]
      name = "LINK"
      owner = "QELTQR00"
      automatic = false
      [[partner]]
      name = "FAR"
      adapter = "LINK"
      automatic = false
      representation = 1)");
  }

  void SetUp() override {
    NodeTest::SetUp();
    ASSERT_EQ(server.open("SERVER"), rc::ok);
    DirectoryEntry* partner = test::find_resource("FAR");
    ASSERT_EQ(QEL_START_CB(partner, nullptr), rc::ok);
    partner->live<NetworkNameRecord>()->outbound_entry = &server.entry();

    request.head = {.entries = &entry,
                    .reserved_4 = 4,
                    .entry_count = 1,
                    .kind = QueueUtilityRequest::with_entries,
                    .function = UtilityFunction::to_utility,
                    .detail = -1};
    entry = {{.reserved_0 = 7}, {{0, texts[6].data()}, {0, texts[7].data()}}};
    for (std::size_t i = 0; i < std::size(request.texts); ++i) request.texts[i].text = texts[i].data();
  }

  void TearDown() override {
    server.purge();
    NodeTest::TearDown();
  }

  // Sends the request, and answers it with what `change` makes of it.
  Result utility(std::string_view target, const std::function<void(Message&)>& change) {
    Call call = self.call(target, test::patience);
    const auto asking = std::async(std::launch::async, [&] { QEL_TQ_UTIL(&call, &request); });
    if (Message message = server.take(test::patience).message) {
      change(message);
      answer(std::move(message), rc::ok);
    }
    asking.wait();
    return call.result;
  }

  static void replace_data(Message& message, const std::string& data) {
    message = with_new_data(*message, data.size());
    copy_bytes(message->data(), text_bytes(data));
  }

  Resource server;
  std::string texts[8] = {"PLAIN.QELNODE", "two", "", "four", "five", "six", "left", "right"};
  UtilityEntry entry;
  QueueUtilityRequest request;
};

TEST_F(UtilityStub, AnAnswerStaysWithinTheCallersRecordWhateverItClaims) {
  const Result result = utility("SERVER.QELNODE", [&](Message& message) {
    EXPECT_EQ(message->MSGTYPE, MessageType::tq_utility_last);
    const std::string data(as_text(message->data()));
    EXPECT_TRUE(data.ends_with(counted("left") + counted("right")));
    EXPECT_EQ(data.find(counted("PLAIN.QELNODE") + counted("two") + counted("")), sizeof(QueueUtilityBody));

    QueueUtilityBody body = *message->body<QueueUtilityBody>();
    body.text_count = 7;
    body.head.entries = Far<UtilityEntry>::from_value(0x1234);
    body.head.entry_count = 2;
    body.head.detail = 9;
    std::string reply(as_text(bytes_of(body)));
    for (const char* text : {"short", "far too long", "x", "4", "5", "6", "seventh"}) reply += counted(text);
    for (const int number : {70, 71}) {
      reply.append(as_text(bytes_of(U32(3)))).append(as_text(bytes_of(UtilityEntry::Data{number})));
      reply += counted("LEFTMOST") + counted("R") + counted("third");
    }
    replace_data(message, reply);
  });
  EXPECT_EQ(result, rc::ok);
  EXPECT_EQ(request.head.entries, &entry);
  EXPECT_EQ(request.head.entry_count, 1);
  EXPECT_EQ(request.head.detail, 9);
  EXPECT_EQ(entry.data.reserved_0, 70);
  const char* const expected[] = {"short", "far", "", "4", "5", "6", "LEFT", "R"};
  for (std::size_t i = 0; i < std::size(texts); ++i) EXPECT_STREQ(texts[i].c_str(), expected[i]);

  EXPECT_EQ(utility("SERVER.QELNODE",
                    [](Message& message) { message->set_data_length(message->data().size() - 1); }),
            rc::bad_argument);
  EXPECT_EQ(utility("SERVER.QELNODE", [](Message& message) { message->drop_data(); }), rc::ok);
  EXPECT_EQ(request.head.detail, 0);
}

TEST_F(UtilityStub, AnAnswerCollectedLaterFillsTheRecordAsAnAwaitedOneDoes) {
  Call call = self.call("SERVER.QELNODE", no_wait);
  QEL_TQ_UTIL(&call, &request);
  ASSERT_EQ(call.result, rc::sent_without_waiting);
  Message message = server.take(test::patience).message;
  ASSERT_TRUE(message);
  QueueUtilityBody body = *message->body<QueueUtilityBody>();
  body.text_count = 1;
  body.head.entry_count = 0;
  body.head.detail = 9;
  replace_data(message, std::string(as_text(bytes_of(body))) + counted("answered"));
  answer(std::move(message), rc::ok);

  call.answer_wanted = 0;
  call.timeout = test::patience;
  EXPECT_EQ(QEL_QUERY(&call), rc::ok);
  EXPECT_EQ(request.head.detail, 9);
  EXPECT_STREQ(texts[0].c_str(), "answered");
  EXPECT_EQ(QEL_QUERY(&call), rc::no_such_request);
}

TEST_F(UtilityStub, TheOtherFunctionsGoToTheQueueThatTheFirstTextNames) {
  for (const auto& [function, result] : {std::pair{0, rc::bad_argument},
                                         {2, rc::not_served},
                                         {3, rc::not_served},
                                         {4, rc::not_served},
                                         {5, rc::bad_argument}}) {
    Call call = self.call("NOBODY");
    request.head.function = UtilityFunction(function);
    QEL_TQ_UTIL(&call, &request);
    EXPECT_EQ(call.result, result) << function;
  }
}

TEST_F(UtilityStub, AForeignPartnerGetsTheTransferFormWithOrWithoutEntries) {
  UtilityEntry entries[] = {entry, {{.reserved_0 = 8}, {{0, texts[0].data()}, {0, texts[2].data()}}}};
  request.head.entries = entries;
  for (const std::uint16_t count : {2, 0}) {
    request.head.entry_count = count;
    request.head.reserved_4 = 4;
    const Result result = utility("UTILITY.FAR", [](Message& message) {
      EXPECT_TRUE(message->form.has(FormFlag::descriptors));
      MessageHeader* raw = message.release();
      EXPECT_EQ(queues::decode_utility_body(&raw), rc::ok);
      raw->body<QueueUtilityBody>()->head.reserved_4 += 1;
      EXPECT_EQ(queues::encode_utility_body(&raw), rc::ok);
      message.reset(raw);
      message->MSGARCH = 1;
    });
    EXPECT_EQ(result, rc::ok);
    EXPECT_EQ(request.head.reserved_4, 5);
    EXPECT_EQ(entries[1].data.reserved_0, 8);
    EXPECT_EQ(texts[0] + texts[6] + texts[7], "PLAIN.QELNODEleftright");
  }

  const Result undecodable = utility("UTILITY.FAR", [](Message& message) {
    replace_data(message, std::string(60, '\xFF'));
    message->MSGARCH = 1;
  });
  EXPECT_NE(undecodable, rc::ok);
  EXPECT_EQ(request.head.reserved_4, 5);

  Call call = self.call("UTILITY.FAR");
  const auto failing = [](MessageHeader**) { return rc::no_memory; };
  EXPECT_EQ(
      QEL_TQ_API(&call, &request, nullptr, nullptr, nullptr, failing, nullptr, MessageType::tq_utility_last),
      rc::no_memory);
  EXPECT_FALSE(server.take(no_wait).message);
}

}  // namespace
}  // namespace qel
