/*
 * The tests run a node with the exception resource, cause failures or deliver handmade messages,
 * and read the next notification as one string of class name, subject and aliases. Several first
 * send something that must stay silent and then something that must be told: notifications are
 * read in order, so the expected second one also proves the silence of the first. The definitions
 * made in prepare decide who is told and which alias appears.
 */
#include <gmock/gmock.h>

#include "logging/testing/support.h"
#include "qel/directory_notice.h"
#include "qel/exceptions.h"
#include "tests/node/node.h"

namespace qel {
namespace {

class Exceptions : public test::NodeTest {
 protected:
  void prepare() override {
    // TESTER asks for process and node exceptions but not for coprocessor ones. The three aliases
    // have different targets, so the alias in a notification shows which target was matched.
    node.define(R"(
      program = [{name = "TESTER", program = "puppet", exceptions = ["process", "node"]},
                 {name = "VICTIM", program = "puppet"}]
      remote = [{name = "APP.FAR"}, {name = "APP.BEYOND"}]
      alias = [{name = "HERE", target = "VICTIM"}, {name = "THERE", target = "APP.FAR"},
               {name = "YONDER", target = "APP.BEYOND"}])");
  }

  // Class name, subject and aliases of the next notification.
  static std::string next_notification(DirectoryEntry& queue) {
    // Failures come back as text, because the ASSERT macros of GoogleTest cannot be used in a
    // function that returns a value.
    const Message message = take_from(queue, test::patience).message;
    if (!message || message->MSGTYPE != MessageType::notification) return "no notification";
    if (QEL_UNPACK_NOTIFY(message->data().data(), message->data().size()) != rc::ok) return "not unpacked";
    const ExceptionRecord& record = *message->body<ExceptionRecord>();
    return record.class_name.str() + " " + record.subject.get() + " " +
           std::string(significant(record.aliases.get()));
  }
  std::string next_notification() { return next_notification(self.entry()); }

  void report(ExceptionClass what, std::string_view subject) {
    ASSERT_EQ(report_exception(self.name(), what, ExceptionEvent::failed, subject), rc::ok);
  }
};

TEST_F(Exceptions, ADeathIsToldOnceToThoseWhoAskedForIt) {
  test::Signal opened;
  test::Child victim = node.run([&] {
    Resource resource;
    ASSERT_EQ(resource.open("VICTIM"), rc::ok);
    opened.post();
    test::wait_to_be_killed();
  });
  // The child must have opened VICTIM before it is killed, or there would be no resource whose
  // death could be told.
  ASSERT_TRUE(opened.wait());
  victim.kill();
  EXPECT_EQ(next_notification(), "QEL_PROCESS_EXCP VICTIM.NODEA HERE");
  // TESTER has not asked for this class. Were it told, or the death told twice, the next
  // notification would not be the one about FAR.
  report(ExceptionClass::coprocessor, "1");
  report(ExceptionClass::node, "FAR");
  EXPECT_EQ(next_notification(), "QEL_NODE_EXCP FAR THERE");
}

TEST_F(Exceptions, OnlyAStartParameterWithinItsBoundsIsTakenAndLogged) {
  ASSERT_EQ(self.stop_resource(system_name::exceptions, test::patience), rc::ok);
  // PPTY is above 4 and PDLT below -31, so NPTY alone leaves a record.
  ASSERT_EQ(self.start_resource(system_name::exceptions, "PPTY=5 PDLT=-40 NPTY=10", test::patience), rc::ok);
  const std::vector<LogRecord> taken = test::logged(self, 1978);
  ASSERT_EQ(taken.size(), 1U);
  EXPECT_EQ(taken[0].log_class, 'I');
  EXPECT_THAT(taken[0].text.str(), testing::HasSubstr("NPTY is 10."));
}

TEST_F(Exceptions, RequestsByClassNameWithFurtherNodesAndCutOnes) {
  const ExceptionRequest request{.tag = Text<4>::terminated("XCP"),
                                 .class_name = Text<18>::terminated("QEL_NODE_EXCP")};
  // The length is given because the text holds NULs, at which the constructor would otherwise
  // stop: 4 + 2 + 5 + 3 + 6 = 20. LOST becomes the subject, and the further node BEYOND brings in
  // the alias YONDER.
  const std::string data =
      std::string(as_text(bytes_of(request))) + std::string("LOST\0\0OTHER   BEYOND", 20);
  ASSERT_EQ(self.send(system_name::exceptions, text_bytes(data)), rc::ok);
  EXPECT_EQ(next_notification(), "QEL_NODE_EXCP LOST YONDER");

  // 99 bytes are less than the fixed part of a request, so the message is refused and no exception
  // is read from it.
  ASSERT_EQ(self.send(system_name::exceptions, bytes_of(request).first(99)), rc::ok);
  const Message refusal = self.take(test::patience).message;
  ASSERT_TRUE(refusal && refusal->MSGTYPE == MessageType::refusal);
  EXPECT_EQ(refusal->body<RefusalData>()->reason, rc::not_served);
}

TEST_F(Exceptions, RecordsFromOtherNodes) {
  const auto arrive = [](ExceptionClass what, const char* subject) {
    const std::string flat = flat_form({.tag = Text<4>::terminated("XNT"),
                                        .exception_class = what,
                                        .class_name = "CLASS",
                                        .subject = subject});
    Message copy =
        new_message(MessageType::broadcast_copy, "QELECR00.FAR", system_name::exceptions, text_bytes(flat));
    ASSERT_EQ(deliver(copy), rc::ok);
  };
  // NODEA is the node under test. A record from elsewhere about this node is dropped, so the first
  // notification is the one about APP.FAR.
  arrive(ExceptionClass::node, "NODEA");
  arrive(ExceptionClass::process, "APP.FAR");
  EXPECT_EQ(next_notification(), "CLASS APP.FAR THERE");
}

TEST_F(Exceptions, RegistrationsFollowTheDefinitions) {
  node.define(R"(
    message_queue = [{name = "WATCH", exceptions = ["coprocessor"]}]
    program = [{name = "TESTER", program = "puppet", exceptions = ["node"]}])");
  // A notice that points at no entry.
  const DirectoryNotice forged{.tag = Text<4>::terminated("RDU"),
                               .entry = reinterpret_cast<DirectoryEntry*>(shared_data()),
                               .event = DirectoryEvent::defined,
                               .status = exception_bits};
  Message notice =
      new_message(MessageType::data, system_name::control_blocks, system_name::exceptions, bytes_of(forged));
  ASSERT_EQ(deliver(notice), rc::ok);

  // TESTER has lost its process bit through the new definition, so this report reaches nobody. The
  // next goes to WATCH alone and the last to TESTER alone.
  report(ExceptionClass::process, "VICTIM.NODEA");
  report(ExceptionClass::coprocessor, "2");
  report(ExceptionClass::node, "FAR");
  EXPECT_EQ(next_notification(*test::find_resource("WATCH")), "QEL_COPROC_EXCP 2 ");
  EXPECT_EQ(next_notification(), "QEL_NODE_EXCP FAR THERE");
}

}  // namespace
}  // namespace qel
