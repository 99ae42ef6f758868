/*
 * Tests the control-block resource on a running node, mostly by sending it utility requests and
 * then looking at the result, the returned record and the directory. The shared helper passes one
 * record as both input and output, so the steps of a test build on each other and their order
 * matters. The list test instead sends a raw request and takes the blocks from its own queue. One
 * test runs the same service in a child process as a co-processor's resource.
 */
#include "qel/record_files.h"
#include "runtime/system/configuration/definitions.h"
#include "runtime/system/control_blocks/kinds.h"
#include "runtime/system/control_blocks/service.h"
#include "tests/node/node.h"

namespace qel {
namespace {

using enum UtilityCommand;
using enum UtilitySource;

class ControlBlocks : public test::NodeTest {
 protected:
  // The kind is a plain number in the request, so a Kind, a SegmentId or a bare code can be given.
  // A read overwrites the record that the caller passes.
  template <class Record>
  Result ask(auto kind, UtilityCommand command, UtilitySource source, const char* name, Record& record,
             std::string_view server = system_name::control_blocks) {
    Call block = self.call(server, test::patience);
    UtilityRequest request{.kind = static_cast<std::uint16_t>(kind),
                           .command = command,
                           .source = source,
                           .name = name,
                           .record = &record,
                           .record_size = sizeof record};
    return QEL_UTIL(&block, &request);
  }

  static constexpr const char* group_name = "CREW.QELNODE";
  // The stored definition names an owner and the wanted entry below does not, which shows later
  // where the directory entry got its owner from.
  OwnedDefinition group_{.id = {{Kind::group}, {}, group_name}, .owner = "QELIRR10.QELNODE"};
  DirectoryEntry wanted_{.kind = Kind::group, .name = group_name};
};

TEST_F(ControlBlocks, SystemTemplatesHaveTheSizesOfTheirRecords) {
  for (const system::KindEntry& kind : system::kind_table()) {
    for (const UtilitySource source : {live, file}) {
      const SystemTemplate* layout = nullptr;
      // The template must exist for either source, even for a kind whose size there is 0; only the
      // size comparison is skipped for those.
      ASSERT_EQ(QEL_GSTP(kind.template_number(source), &layout), rc::ok);
      if (kind.size(source) == 0) continue;
      EXPECT_EQ(layout->internal_size, kind.size(source)) << kind.code;
      // Equal internal and transfer sizes are what allows convert_record to work in place.
      EXPECT_EQ(layout->transfer_size, kind.size(source)) << kind.code;
    }
  }
}

TEST_F(ControlBlocks, EntryIsBuiltFromItsStoredDefinitionOnly) {
  DirectoryEntry found;
  EXPECT_EQ(ask(kind_code::directory, UtilityCommand::read, live, group_name, found), rc::no_further_entry);
  // A live define needs a stored definition, so the same request fails here and succeeds once the
  // file has the group.
  EXPECT_EQ(ask(kind_code::directory, define, live, group_name, wanted_), rc::key_not_found);
  EXPECT_EQ(ask(Kind::group, define, file, group_name, group_), rc::ok);
  // The name is in the file, but with the tag of a group, so asking for a plain queue does not
  // give key_not_found.
  EXPECT_EQ(ask(Kind::plain_queue, UtilityCommand::read, file, group_name, group_), rc::name_has_other_kind);
  EXPECT_EQ(ask(kind_code::directory, define, live, group_name, wanted_), rc::ok);
  // The owner can only come from the stored definition, since the request left it out.
  EXPECT_EQ(test::find_resource("CREW")->owner, test::find_resource("QELIRR10"));

  restart();
  // Removing the definition leaves the running entry in place and only marks it. The mark goes
  // away when the entry is redefined from a new definition, and the entry itself goes only with
  // the live remove.
  EXPECT_EQ(ask(Kind::group, UtilityCommand::remove, file, group_name, group_), rc::ok);
  EXPECT_TRUE(test::find_resource("CREW")->status.has(Status::definition_removed));
  EXPECT_EQ(ask(Kind::group, define, file, group_name, group_), rc::ok);
  EXPECT_EQ(ask(kind_code::directory, redefine, live, group_name, wanted_), rc::ok);
  EXPECT_FALSE(test::find_resource("CREW")->status.has(Status::definition_removed));
  EXPECT_EQ(ask(kind_code::directory, UtilityCommand::remove, live, group_name, wanted_), rc::ok);
  EXPECT_EQ(test::find_resource("CREW"), nullptr);
}

TEST_F(ControlBlocks, RunningEntrySurvivesRedefinitionAndIsUpdatedInPart) {
  const char* const name = "QELFSR00.QELNODE";
  DirectoryEntry values{.kind = Kind::program, .name = name};
  // A running program's entry can be redefined but not removed.
  EXPECT_EQ(ask(kind_code::directory, redefine, live, name, values), rc::ok);
  EXPECT_EQ(ask(kind_code::directory, UtilityCommand::remove, live, name, values), rc::entry_in_use);
  // The values still have their initial priority, which an update refuses; 99 is accepted below.
  EXPECT_EQ(ask(kind_code::directory, update, live, name, values), rc::bad_priority);
  values.priority = 99;
  values.status.set(Status::definition_option);
  EXPECT_EQ(ask(kind_code::directory, update, live, name, values), rc::ok);
  ProgramRecord record;
  EXPECT_EQ(ask(Kind::program, UtilityCommand::read, live, name, record), rc::ok);
  // The update sets the option without ending the started state, which belongs to the running
  // program.
  EXPECT_TRUE(record.status.has(Status::started) && record.status.has(Status::definition_option));

  NodeSegment segment;
  EXPECT_EQ(ask(SegmentId::node, read_next, live, nullptr, segment), rc::ok);
  // A printer name has two parts at most, so three are refused. The accepted one is stored in
  // capitals.
  segment.default_printer = "a.b.c";
  EXPECT_EQ(ask(SegmentId::node, update, live, nullptr, segment), rc::bad_printer_name);
  segment.default_printer = "prn2.nodeb";
  segment.top_node = "OTHER";
  EXPECT_EQ(ask(SegmentId::node, update, live, nullptr, segment), rc::ok);
  EXPECT_EQ(locate_segment<NodeSegment>()->default_printer, "PRN2.NODEB");
  // The update succeeds although it also carries another top node, but that field is not taken
  // over.
  EXPECT_EQ(locate_segment<NodeSegment>()->top_node, "NODEA");
}

TEST_F(ControlBlocks, ResourceCommandsStartAndStopThroughTheCore) {
  const char* const name = "BOX.QELNODE";
  // The entry is looked up again on each call, because BOX may not be in the directory yet when
  // polling starts.
  const auto started = [] {
    const DirectoryEntry* box = test::find_resource("BOX");
    return box && box->started();
  };
  MessageQueueRecord stored{.head = {Kind::message_queue}, .name = name, .priority = 50};
  EXPECT_EQ(ask(Kind::message_queue, define, file, name, stored), rc::ok);
  DirectoryEntry wanted{.kind = Kind::message_queue, .name = name};
  EXPECT_EQ(ask(kind_code::directory, start, live, name, wanted), rc::ok);
  // The command returns before the queue has to be started, so the state is polled; the same goes
  // for the stop.
  EXPECT_TRUE(test::eventually(started));
  EXPECT_EQ(ask(kind_code::directory, stop, live, name, wanted), rc::ok);
  EXPECT_TRUE(test::eventually([&] { return !started(); }));
  EXPECT_EQ(ask(kind_code::directory, stop, live, "NOBODY.QELNODE", wanted), rc::unknown_destination);
  // QELCBR00 is the resource that answers this very request, so it is already running and cannot
  // be started.
  EXPECT_EQ(ask(kind_code::directory, initialize, live, "QELCBR00.QELNODE", wanted), rc::start_refused);
}

TEST_F(ControlBlocks, WalksEndWithTheirOwnResultsAndNeverShowAPassword) {
  node.define(
      "[[adapter]]\nname='NET'\nowner='QELIRR10'\n[[partner]]\nname='B'\nadapter='NET'\npassword='SECRET'\n"
      "[[node_table]]\ntable=70\nnode='QELNODE'\n");
  // The partner must be started first, or there would be no live record for the walk to find.
  ASSERT_EQ(QEL_START_CB(test::find_resource("B"), nullptr), rc::ok);
  NetworkNameRecord running{.id = {.name = ""}};
  // The name passed is the one inside the record that the answer overwrites, so the next call
  // continues from the entry just read.
  EXPECT_EQ(ask(Kind::network_name, read_next, live, running.id.name.data(), running), rc::ok);
  EXPECT_EQ(running.id.name, "B.NODEA");
  EXPECT_EQ(running.password, "");
  // A live walk ends with block_missing, while the walk through the file below ends with
  // end_of_file.
  EXPECT_EQ(ask(Kind::network_name, read_next, live, running.id.name.data(), running), rc::block_missing);
  NetworkNameDefinition stored;
  EXPECT_EQ(ask(Kind::network_name, read_next, file, nullptr, stored), rc::ok);
  EXPECT_EQ(stored.password, "");
  EXPECT_EQ(ask(Kind::network_name, read_next, file, "B.QELNODE", stored), rc::end_of_file);
  NodeTableEntry member;
  for (const UtilitySource source : {live, file})
    EXPECT_EQ(ask(kind_code::first_node_table, UtilityCommand::read, source, "QELNODE", member), rc::ok);
  // The entry was defined for QELNODE, the alias of this node, and is returned with the node's
  // real name.
  EXPECT_EQ(member.name, "NODEA");
  EXPECT_EQ(ask(16, UtilityCommand::read, live, "B.QELNODE", member), rc::kind_not_served);
  EXPECT_EQ(ask(Kind::alias, UtilityCommand::read, live, "B", member), rc::command_not_for_kind);
  EXPECT_EQ(ask(Kind::group, define, file, group_name, member), rc::bad_argument);
}

TEST_F(ControlBlocks, CoprocessorsResourceKeepsItsRefusals) {
  const test::Child task = node.run([] {
    Resource own;
    ASSERT_EQ(own.open("TASK"), rc::ok);
    // The parent waits for this mark before it sends anything to TASK.
    own.mark_started();
    for (;;)
      system::serve_control_block_message(own, system::ServiceHost::coprocessor, own.take(forever).message);
  });
  ASSERT_TRUE(test::wait_until_started("TASK"));
  // The refusals differ by cause: the file source is not served at all, a live define is barred to
  // this sender, and node tables are not a kind that this host serves.
  EXPECT_EQ(ask(Kind::group, define, file, group_name, group_, "TASK.QELNODE"), rc::source_not_served);
  EXPECT_EQ(ask(kind_code::directory, define, live, group_name, group_, "TASK.QELNODE"),
            rc::sender_may_not_define);
  EXPECT_EQ(ask(kind_code::first_node_table, UtilityCommand::read, live, "B", group_, "TASK.QELNODE"),
            rc::kind_not_served);
}

TEST_F(ControlBlocks, ListComesSortedInBlocks) {
  std::string queues;
  for (const char* name : {"ABE", "ABA", "XYZ", "ABD", "ACB", "ABB"})
    queues += "[[message_queue]]\nname='" + std::string(name) + "'\n";
  node.define(queues);
  // The pattern drops XYZ and leaves five names, so two per block give three blocks. Bit 3 selects
  // kind 4, the message queue, and the list name in small letters shows that case is ignored.
  ListRequest request{.command = {.command = list, .source = live_list, .name = "A??*"},
                      .kinds = 1U << 3,
                      .options = ListOption::sorted,
                      .entries_per_block = 2,
                      .name = "qelcblst"};
  ASSERT_EQ(self.send(system_name::control_blocks, bytes_of(request)), rc::ok);
  std::string listed;
  // The separator is added after each block, before the loop tests for the last one, so the final
  // block ends with it too.
  for (bool last = false; !last; listed += "| ") {
    const Message block = self.take(test::patience).message;
    const ListHeader& header = *block->body<ListHeader>();
    // Two records of equal size follow each head, so the next entry lies one head and two records
    // further on.
    constexpr std::size_t stride = sizeof(ListEntryHead) + 2 * sizeof(MessageQueueRecord);
    for (std::size_t i = 0; i < header.entries; ++i) {
      listed +=
          std::string(resource_part(
              record_in<ListEntryHead>(block->data().subspan(sizeof header + i * stride))->entry.name)) +
          " ";
    }
    last = header.last;
  }
  EXPECT_EQ(listed, "ABA ABB | ABD ABE | ACB | ");

  request.command.name = "NONE*";
  self.send(system_name::control_blocks, bytes_of(request));
  // An empty selection is still answered with a list block, whereas a request without kinds gets a
  // plain reply whose result is in MSGRC.
  EXPECT_EQ(self.take(test::patience).message->body<ListHeader>()->note, ListHeader::nothing_selected);
  request.kinds = 0;
  self.send(system_name::control_blocks, bytes_of(request));
  EXPECT_EQ(self.take(test::patience).message->MSGRC, rc::no_kinds_selected);
}

}  // namespace
}  // namespace qel
