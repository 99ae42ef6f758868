// Both alert-table utilities, run from a shell.
#include "qel/resource.h"
#include "tests/node/node.h"

namespace qel::alerts {
namespace {

class FromAShell : public test::NodeTest {};

// An argument does not name the utility: it still becomes its own resource, which the node runs already.
TEST_F(FromAShell, AUtilityThatCannotBecomeItsOwnResourceSaysSoAndEndsWithTheResult) {
  struct Utility {
    std::string_view program, resource;
  };
  for (const Utility utility : {Utility{"qelnmu01", "QELNMU01"}, Utility{"qelnmu00", "QELNMU00"}}) {
    const test::CommandResult started = node.qel({"start", std::string(utility.resource)});
    ASSERT_EQ(started.exit_code, 0) << started.output;
    ASSERT_TRUE(test::wait_until_started(utility.resource));
    const pid_t running = test::process_of(utility.resource);

    const test::CommandResult run = test::run_command({std::string(utility.program), "OTHER"});
    EXPECT_EQ(run.output, "Unknown error initializing, rc = " + std::to_string(rc::start_refused) + "\n")
        << utility.program;
    EXPECT_EQ(run.exit_code, exit_code_of(rc::start_refused)) << utility.program;
    EXPECT_EQ(test::find_resource("OTHER"), nullptr) << utility.program;
    EXPECT_EQ(test::process_of(utility.resource), running) << utility.program;
  }
}

}  // namespace
}  // namespace qel::alerts
