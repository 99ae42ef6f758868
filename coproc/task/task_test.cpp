/*
 * Checks the task frame and the binding to the core's services. Splitting and filling the
 * parameter line are tested directly, whereas run_task() needs a child process because it does not
 * return. The binding tests work on the slot table that the stubs call through: first emptied or
 * partly filled, then without a node, and last against a running node from the fixture.
 */
#include <gmock/gmock.h>

#include "coproc/task/binding.h"
#include "coproc/task/task_frame.h"
#include "tests/node/node.h"

namespace qel::coproc {
namespace {

// The view carries its own length, so a zero byte inside the line reaches the splitter.
std::vector<std::string> arguments_of(std::string_view line) {
  return split_parameter_line({reinterpret_cast<const std::byte*>(line.data()), line.size()});
}

// In the fourth case three backslashes before a quote give one backslash and a quote, the two in
// a\\b stay two, and the two before the closing quote give one. The last line has an explicit
// length of 5, since its zero byte would otherwise end the literal early.
TEST(TaskFrame, ParameterLineSplitsAsACommandLine) {
  const struct {
    std::string_view line;
    std::vector<std::string> arguments;
  } cases[] = {
      {"\r\r\r", {}},
      {"qelrtdos N=QELNODE\r R=B", {"qelrtdos", "N=QELNODE"}},
      {"  a\t\"b c\"d  e", {"a", "b cd", "e"}},
      {R"(x \"y\" a\\\"b a\\b "c\\")", {"x", "\"y\"", "a\\\"b", "a\\\\b", "c\\"}},
      {std::string_view("p q\0r", 5), {"p", "q"}},
  };
  for (const auto& [line, arguments] : cases) EXPECT_EQ(arguments_of(line), arguments) << line;
}

// Covers the arguments that need care on the way: a blank inside, a quote, a backslash at the end
// and an empty string.
TEST(TaskFrame, ArgumentsSurviveTheParameterArea) {
  TaskImage image(small_stack);
  const std::vector<std::string> arguments{"qelrtdos", "N=QEL NODE", "a\"b\\", ""};
  fill_parameter_area(image.data(), arguments);
  EXPECT_EQ(split_parameter_line(image.data().parameter_area.bytes), arguments);

  // Of 300 characters 127 fit, and byte 127 remains the carriage return.
  fill_parameter_area(image.data(), {std::string(300, 'x')});
  const auto& area = image.data().parameter_area.bytes;
  EXPECT_EQ(area[parameter_area_size - 1], std::byte{end_of_line});
  EXPECT_EQ(split_parameter_line(area).at(0).size(), parameter_area_size - 1);
}

TEST(TaskFrame, HeaderIsWhatTheEnvironmentReads) {
  TaskImage image(large_stack);
  const TaskHeader& header = image.data().header;
  EXPECT_EQ(header.signature, task_signature);
  EXPECT_EQ(header.version, header_version);
  EXPECT_EQ(header.stack_size, large_stack);
  EXPECT_NE(header.command_handler.get(), nullptr);
  EXPECT_NE(header.stack_base.get(), nullptr);
  EXPECT_EQ(image.data().parameter_area.bytes[0], std::byte{end_of_line});
}

// The command handler marks the entries it is given once the probe has answered; otherwise it posts.
TEST(TaskFrame, CommandHandlerMarksEntriesOrPostsTheTask) {
  // The image and the entries are static because the main routine must be a lambda without
  // captures to convert to TaskMain.
  test::Child task([] {
    static TaskImage image(small_stack);
    static CommandEntry entries[4];
    run_task(image, 1, std::array<char*, 2>{const_cast<char*>("task"), nullptr}.data(), [](int, char**) {
      TaskImage& self = running_task();
      namespace env = platform::coprocessor;
      EXPECT_TRUE(self.probed());
      // Three of four entries are handed over, so the fourth shows that nothing past the count is
      // written.
      self.command(3, entries);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(entries[i].status, i < 3 ? command_taken : 0) << i;
      EXPECT_EQ(env::take_posts(0xFFFF), 0);
      // No post was pending just before, so the one found now comes from this call with a count of
      // 0.
      self.command(0, entries);
      EXPECT_EQ(env::take_posts(0xFFFF), static_cast<std::uint16_t>(env::PostCode::command));
      TaskAddressBlock addresses;
      get_task_addresses(&addresses);
      EXPECT_EQ(addresses.header.get(), &self.data().header);
      EXPECT_NE(addresses.header->task_number, 0);
      // The number after the task's own belongs to no task that this test started, and the service
      // must answer with an error.
      EXPECT_NE(env_stop_task(addresses.header->task_number + 1), 0);
      // start() makes this value the exit code, which is how a failed expectation in the child
      // reaches the parent.
      return testing::Test::HasFailure() ? 1 : 0;
    });
  });
  EXPECT_TRUE(task.passed());
}

// Stubs that take a block must put the refusal both in their return value and in the block; those
// without one can only return it.
TEST(Binding, UnboundStubsGiveTheirRefusalInBothForms) {
  slot_table().fill(nullptr);
  ParameterBlock block{};
  EXPECT_EQ(core_stop_res(&block), rc::service_not_bound);
  EXPECT_EQ(block.result, rc::service_not_bound);
  // Cleared so that the next check sees what core_start_req() writes and not what the stub before
  // it left.
  block.result = 0;
  EXPECT_EQ(core_start_req(&block, static_cast<const StartBlock*>(nullptr)), rc::service_not_bound);
  EXPECT_EQ(block.result, rc::service_not_bound);
  MessageHeader* message = nullptr;
  EXPECT_EQ(core_delmsg(&message, static_cast<DirectoryEntry*>(nullptr), "", Timeout{0}),
            rc::service_not_bound);
  EXPECT_EQ(core_varn("A.B"), rc::service_not_bound);

  // A core that fills every slot but the first leaves the task unbound.
  std::uint16_t core = 0;
  EXPECT_NE(find_resident_core("KORVANT", 7, core), rc::ok);
  EXPECT_NE(find_resident_core("KORVANTEX", 9, core), rc::ok);
  SlotTable filled{};
  // The other slots hold a real function's address, so a refusal can come only from the empty
  // first one.
  filled.fill(reinterpret_cast<SlotEntry>(&QEL_VARN));
  filled[0] = nullptr;
  slot_table() = filled;
  EXPECT_EQ(core_varn("A.B"), rc::service_not_bound);
}

// The child keeps the changed environment variable away from the other tests.
TEST(Binding, WithoutANodeTheSearchFailsWithACodeInTheBlock) {
  test::Child task([] {
    unsetenv("QEL_NODE");
    ParameterBlock block{};
    const Result result = bind_core_services(&block);
    EXPECT_NE(result, rc::ok);
    // The block holds just the low byte of the result. A code such as 0x0100 would leave 0 there
    // and look like success, hence the separate check below.
    EXPECT_EQ(block.result, result & 0xFF);
    EXPECT_NE(block.result, 0);
    EXPECT_FALSE(core_bound());
  });
  EXPECT_TRUE(task.passed());
}

class BoundTask : public test::NodeTest {};

TEST_F(BoundTask, EverySlotIsFilledAndTheServicesRun) {
  ParameterBlock block{};
  ASSERT_EQ(bind_core_services(&block), rc::ok);
  EXPECT_EQ(block.result, rc::ok);
  EXPECT_TRUE(core_bound());
  for (const SlotEntry entry : slot_table()) EXPECT_NE(entry, nullptr);
  EXPECT_EQ(core_varn("QELCBR00.QELNODE"), QEL_VARN("QELCBR00.QELNODE"));
  DirectoryEntry* entry = nullptr;
  EXPECT_EQ(core_srch_rd("TESTER.QELNODE", Search::own, &entry), rc::ok);
  // The search hands out the address of the entry itself, not of a copy.
  EXPECT_EQ(entry, &self.entry());
  // Slots store untyped entries, so a direct call must cast back to the exact signature of the
  // service.
  EXPECT_EQ(reinterpret_cast<Result (*)(Lock*, std::uint16_t)>(
                slot_table()[static_cast<std::size_t>(Slot::set_up_entry_lock)])(&entry->lock, 1),
            rc::ok);

  // The first slot makes a resource that this process does not become.
  Call call("TESTER", "HELD");
  EXPECT_EQ(reinterpret_cast<Result (*)(ParameterBlock*)>(slot_table()[0])(&call), rc::ok);
  EXPECT_NE(test::find_resource("HELD"), nullptr);
  EXPECT_EQ(resource_part(self.name()), "TESTER");
}

}  // namespace
}  // namespace qel::coproc
