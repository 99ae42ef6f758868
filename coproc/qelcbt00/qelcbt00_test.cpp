/*
 * Exercises the control-block task QELCBT01 on a test node, from its start on demand to walks,
 * updates, definitions, lists and a report. Most requests go through QEL_UTIL by way of the
 * fixture's `ask`, while lists are requested by a plain message and come back as several. Child
 * processes play the peer that may define entries, the receiver of notices and the process that
 * gets killed. Signals and waits keep these processes in step, since a notice sent before its
 * receiver is ready would spoil a test.
 */
#include <gmock/gmock.h>

#include "qel/control_block_utility.h"
#include "qel/directory_notice.h"
#include "qel/exceptions.h"
#include "runtime/system/configuration/definitions.h"
#include "spool/testing/printers.h"

namespace qel {
namespace {

using enum UtilityCommand;
using enum UtilitySource;
using testing::HasSubstr;
using testing::Not;

constexpr std::string_view task = "QELCBT01.QELNODE";

std::size_t count_entries() {
  std::size_t count = 0;
  // A null entry begins the walk, and each entry found is where the next step starts. The first
  // result other than ok ends it.
  for (DirectoryEntry* entry = nullptr; QEL_GETNEXT_RD(&entry, entry, nullptr, Kind::any) == rc::ok;) ++count;
  return count;
}

// The sender, the event and the entry of the next notice.
std::string next_notice(const Resource& receiver) {
  const Message message = receiver.take(test::patience).message;
  const auto* notice = message ? message->body<DirectoryNotice>() : nullptr;
  // A missing notice becomes text too, so that it fails the caller's comparison instead of being
  // read through a null pointer.
  if (!notice) return "no notice";
  return std::string(resource_part(message->MSGSRC.view())) + " " +
         std::to_string(static_cast<int>(notice->event.get())) + " " +
         std::string(resource_part(notice->name.view()));
}

class ControlBlockTask : public test::NodeTest {
 protected:
  // Takes the sender as a parameter, because the task's answer to a definition depends on who
  // asks. `kind` is auto so that directory kinds, segment numbers and kind codes all fit, and the
  // record's size follows from its type.
  template <class Record>
  static Result ask(const Resource& from, auto kind, UtilityCommand command, const char* name, Record& record,
                    UtilitySource source = live) {
    Call block = from.call(task, test::patience);
    UtilityRequest request{.kind = static_cast<std::uint16_t>(kind),
                           .command = command,
                           .source = source,
                           .name = name,
                           .record = &record,
                           .record_size = sizeof record};
    return QEL_UTIL(&block, &request);
  }
  // The same request, sent in the name of the test's own resource.
  template <class Record>
  Result ask(auto kind, UtilityCommand command, const char* name, Record& record,
             UtilitySource source = live) {
    return ask(self, kind, command, name, record, source);
  }
};

TEST_F(ControlBlockTask, StartsOnDemandOnItsCoprocessorAndServesRequests) {
  DirectoryEntry entry;
  // With no name the walk begins at the first entry. This is also the test's first request to the
  // task, so an ok here shows that it was started to answer.
  EXPECT_EQ(ask(kind_code::directory, read_next, nullptr, entry), rc::ok);
  const DirectoryEntry* task_entry = test::find_resource("QELCBT01");
  ASSERT_NE(task_entry, nullptr);
  EXPECT_TRUE(task_entry->started());
  EXPECT_EQ(task_entry->place, Place::coprocessor);
  EXPECT_EQ(task_entry->coprocessor, 1);

  // A walk of the whole directory ends with its own result.
  std::size_t walked = 1;
  // The count begins at 1 for the entry read above. Each answer overwrites `entry`, whose name
  // then tells the task where to go on.
  Result result = rc::ok;
  while ((result = ask(kind_code::directory, read_next, entry.name.data(), entry)) == rc::ok) ++walked;
  EXPECT_EQ(result, rc::no_further_entry);
  EXPECT_GT(walked, 10U);

  ProgramRecord record;
  ASSERT_EQ(ask(Kind::program, read, "QELCBT01.QELNODE", record), rc::ok);
  EXPECT_EQ(sizeof record, 80U);
  EXPECT_TRUE(record.status.has(Status::started));

  NodeSegment segment;
  ASSERT_EQ(ask(SegmentId::node, read, nullptr, segment), rc::ok);
  segment.default_printer = "prn7.nodea";
  EXPECT_EQ(ask(SegmentId::node, update, nullptr, segment), rc::ok);
  // A separate process looks at the segment, so the update must have reached shared memory and not
  // just this process. The name was given in lower case and is stored in upper case.
  test::Child other([] { EXPECT_EQ(locate_segment<NodeSegment>()->default_printer, "PRN7.NODEA"); });
  EXPECT_TRUE(other.passed());

  // The same read succeeded above from the live source, so it is the source alone that is refused
  // here.
  EXPECT_EQ(ask(Kind::program, read, "QELCBT01.QELNODE", record, file), rc::source_not_served);
  EXPECT_EQ(ask(kind_code::first_node_table, read, "QELNODE", record), rc::kind_not_served);
  // Counted before the refused definition, to show that the refusal leaves no entry behind.
  const std::size_t entries_before = count_entries();
  EXPECT_EQ(ask(kind_code::directory, define, "NEW.QELNODE", entry), rc::sender_may_not_define);
  EXPECT_EQ(count_entries(), entries_before);
}

// Notices go to QELECR00, which a child stands in for here.
TEST_F(ControlBlockTask, DefinesAndDeletesOnlyForItsPeersWithNoticesInItsOwnName) {
  // The running QELECR00 has to give up its name before the child can open it.
  ASSERT_EQ(self.stop_resource(system_name::exceptions, test::patience), rc::ok);
  test::Signal opened;
  test::Child follower = node.run([&] {
    Resource stand_in;
    ASSERT_EQ(stand_in.open(system_name::exceptions), rc::ok);
    opened.post();
    // In the expected text, 1 is the event of the definition and 3 that of the removal. The sender
    // is the task, not the peer that asked.
    EXPECT_EQ(next_notice(stand_in), "QELCBT01 1 BOX");
    EXPECT_EQ(next_notice(stand_in), "QELCBT01 3 BOX");
  });
  ASSERT_TRUE(opened.wait());
  test::Child peer = node.run([] {
    Resource own;
    // The name makes the difference: a definition from the test's own resource is refused with
    // sender_may_not_define, while one from QELCBR00 is carried out.
    ASSERT_EQ(own.open("QELCBR00"), rc::ok);
    MessageQueueRecord box{.head = {Kind::message_queue}, .name = "BOX.QELNODE", .priority = 50};
    EXPECT_EQ(ask(own, kind_code::directory, define, "BOX.QELNODE", box), rc::ok);
    const DirectoryEntry* entry = test::find_resource("BOX");
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->status.has(Status::defined_at_run_time));
    EXPECT_EQ(ask(own, kind_code::directory, UtilityCommand::remove, "BOX.QELNODE", box), rc::ok);
    EXPECT_EQ(test::find_resource("BOX"), nullptr);
  });
  // The peer is awaited first, since its two requests cause the notices that the follower waits
  // for.
  EXPECT_TRUE(peer.passed());
  EXPECT_TRUE(follower.passed());
}

// Defined from the record that comes with the start, where that says, and started.
TEST_F(ControlBlockTask, StartsAndStopsAResourceThatItDefines) {
  ProgramDefinition watch{.id = {{Kind::program}, Status::wants_process_exceptions, "WATCH.QELNODE"},
                          .coprocessor = 1,
                          .place = Place::coprocessor,
                          .program = "puppet",
                          .priority = ordinary_priority};
  // WATCH has not been defined before, so the start must make the entry from the record, with its
  // status and place, which the checks below find again.
  ASSERT_EQ(ask(kind_code::directory, start, "WATCH.QELNODE", watch), rc::ok);
  // An ok says that the start was accepted; the program may still need time to open its resource.
  ASSERT_TRUE(test::wait_until_started("WATCH"));
  const DirectoryEntry* watcher = test::find_resource("WATCH");
  EXPECT_TRUE(watcher->status.has(Status::defined_at_run_time));
  EXPECT_TRUE(watcher->status.has(Status::wants_process_exceptions));
  EXPECT_EQ(watcher->place, Place::coprocessor);
  EXPECT_EQ(watcher->coprocessor, 1);
  // A copy serves as the request's record, so that the directory entry itself is not handed over
  // as a buffer.
  DirectoryEntry values = *watcher;
  EXPECT_EQ(ask(kind_code::directory, stop, "WATCH.QELNODE", values), rc::ok);
  EXPECT_TRUE(test::wait_until_ended("WATCH"));
}

// QELECR00 follows an entry that a co-processor's task has made from the task's first update of it on.
TEST_F(ControlBlockTask, ExceptionsReachAnEntryOnceTheTaskHasUpdatedIt) {
  // Starts a process that opens `name`, and kills it only after the signal says that the resource
  // is open. A kill before that would leave no resource whose loss could be reported.
  const auto kill_one = [this](const char* name) {
    test::Signal opened;
    test::Child victim = node.run([&] {
      Resource resource;
      ASSERT_EQ(resource.open(name), rc::ok);
      opened.post();
      test::wait_to_be_killed();
    });
    ASSERT_TRUE(opened.wait());
    victim.kill();
  };
  // It reads the directory when it starts.
  ASSERT_TRUE(test::wait_until_started("QELECR00"));
  MessageQueueRecord watch{.head = {Kind::message_queue},
                           .status = Status::wants_process_exceptions,
                           .name = "WATCH.QELNODE",
                           .coprocessor = 1,
                           .place = Place::coprocessor,
                           .priority = 50};
  // The queue asks for process exceptions from the start, yet none may reach it until the update
  // below.
  ASSERT_EQ(ask(kind_code::directory, start, "WATCH.QELNODE", watch), rc::ok);
  DirectoryEntry* watcher = test::find_resource("WATCH");
  ASSERT_TRUE(test::eventually([&] { return watcher->started(); }));
  // Told before the update, which follows it on QELECR00's queue.
  ASSERT_EQ(report_exception(self.name(), ExceptionClass::process, ExceptionEvent::failed, "EARLY.NODEA"),
            rc::ok);
  // The values are the entry's own and change nothing in it; what counts is that an update takes
  // place.
  DirectoryEntry values = *watcher;
  EXPECT_EQ(ask(kind_code::directory, update, "WATCH.QELNODE", values), rc::ok);
  kill_one("LATE");
  // The first message on the queue must be about LATE. Had EARLY been passed on, it would have
  // come first and failed both text checks.
  const Message told = take_from(*watcher, test::patience).message;
  ASSERT_TRUE(told);
  EXPECT_EQ(told->MSGTYPE, MessageType::notification);
  EXPECT_THAT(as_text(told->data()), HasSubstr("LATE"));
  EXPECT_THAT(as_text(told->data()), Not(HasSubstr("EARLY")));
}

TEST_F(ControlBlockTask, ListsComeInNumberedBlocksWithoutPasswords) {
  // Gives the partner a password, so that there is something the list must leave out.
  node.define(
      "[[adapter]]\nname='NET'\nowner='QELIRR10'\n[[partner]]\nname='QELPEER'\nadapter='NET'\npassword='"
      "SECRET'\n");
  ASSERT_EQ(QEL_START_CB(test::find_resource("QELPEER"), nullptr), rc::ok);
  // Two entries to a block force the answer to spread over several messages.
  ListRequest request{.command = {.command = list, .source = live_list, .name = "QEL*"},
                      .kinds = 0xFFFFFFFF,
                      .options = ListOption::sorted,
                      .entries_per_block = 2,
                      .name = "QELCBLST"};
  ASSERT_EQ(self.send(task, bytes_of(request)), rc::ok);
  std::string everything;
  std::uint32_t blocks = 0;
  // Blocks are numbered from 1, and ++blocks gives the number expected of each. The loop ends at
  // the block marked last, not at a count known beforehand.
  for (bool last = false; !last;) {
    const Message block = self.take(test::patience).message;
    ASSERT_TRUE(block);
    const ListHeader& header = *block->body<ListHeader>();
    EXPECT_EQ(header.block_number, ++blocks);
    last = header.last != 0;
    // Every block but the last must be full; the last holds what remains.
    if (!last) {
      EXPECT_EQ(header.entries, 2);
    }
    everything += as_text(block->data());
  }
  // At least four blocks, the first three with two entries each, so the numbering is tested over
  // more than one step.
  EXPECT_GT(blocks, 3U);
  EXPECT_THAT(everything, HasSubstr("QELPEER"));
  EXPECT_THAT(everything, Not(HasSubstr("SECRET")));

  // A pattern that matches nothing still brings one block, marked last and carrying a note, so a
  // reader that waits for the last block also ends here.
  request.command.name = "NONE*";
  ASSERT_EQ(self.send(task, bytes_of(request)), rc::ok);
  const Message none = self.take(test::patience).message;
  ASSERT_TRUE(none);
  EXPECT_EQ(none->body<ListHeader>()->note, ListHeader::nothing_selected);
  EXPECT_NE(none->body<ListHeader>()->last, 0);
}

class CoprocessorReport : public test::PrintersTest {};

// The node's report server walks the co-processor's directory through its task.
TEST_F(CoprocessorReport, ListsTheResourcesWalkedThroughTheTask) {
  UtilityRequest request{.command = UtilityCommand(10),
                         .source = live,
                         .filter = NameFilter::all,
                         .from_report_task = 1,
                         .report_task = 1,
                         .printer = "FIRST.QELNODE"};
  // This request goes to the node's own control-block server, not to the task as in the tests
  // above.
  Call call = self.call(system_name::control_blocks, test::patience);
  ASSERT_EQ(QEL_UTIL(&call, &request), rc::ok);
  // The request returns before the report is complete, so the test polls the printed text for its
  // summary before it looks for the names.
  EXPECT_TRUE(test::eventually([this] { return printed().find("Summary") != std::string::npos; }));
  EXPECT_THAT(printed(), HasSubstr("QELCBT01.NODEA"));
  EXPECT_THAT(printed(), HasSubstr("QELECR00.NODEA"));
  EXPECT_TRUE(test::find_resource("QELCBT01")->started());
}

}  // namespace
}  // namespace qel
