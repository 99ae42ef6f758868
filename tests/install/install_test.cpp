// A fresh installation, to a prefix of its own, serves what is built outside the tree against it: an example
// program from its own CMakeLists.txt, and an application's screens.
#include <gmock/gmock.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "tests/node/node.h"
#include "tests/terminal/terminal.h"

namespace qel::test {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

constexpr std::string_view application_lists = R"(cmake_minimum_required(VERSION 3.25)
project(plant LANGUAGES CXX)
find_package(QEL 1.0 REQUIRED)
qel_screens(plant_screens plant.screens)
)";

void must(const std::vector<std::string>& arguments) {
  const CommandResult result = run_command(arguments);
  ASSERT_EQ(result.exit_code, 0) << arguments[0] << ' ' << arguments[1] << ":\n" << result.output;
}

// Configures and builds a project outside the tree against the installation.
void build(const fs::path& source, const fs::path& binary, const fs::path& prefix) {
  std::vector<std::string> configure{CMAKE,  "-S", source,  "-B",
                                     binary, "-G", "Ninja", "-DCMAKE_PREFIX_PATH=" + prefix.string()};
  // An instrumented installation needs instrumented programs.
  if (const std::string sanitize = SANITIZE; !sanitize.empty()) {
    for (const char* flags : {"-DCMAKE_CXX_FLAGS=", "-DCMAKE_EXE_LINKER_FLAGS="})
      configure.push_back(flags + ("-fsanitize=" + sanitize));
  }
  ASSERT_NO_FATAL_FAILURE(must(configure));
  ASSERT_NO_FATAL_FAILURE(must({CMAKE, "--build", binary}));
}

// Stops the node however the test ends.
struct RunningNode {
  fs::path qel;
  ~RunningNode() { run_command({qel, "stop"}); }
};

fs::path program_of(pid_t process) { return fs::read_symlink("/proc/" + std::to_string(process) + "/exe"); }

TEST(Installation, BuildsAndRunsAnExampleAndAnApplicationsScreensOutsideTheTree) {
  const TemporaryDirectory scratch;
  const fs::path prefix = scratch.path() / "prefix", qel = prefix / "bin" / "qel";
  ASSERT_NO_FATAL_FAILURE(must({CMAKE, "--install", BUILD, "--prefix", prefix}));

  const fs::path echo = scratch.path() / "echo_server";
  ASSERT_NO_FATAL_FAILURE(build(SOURCES "/examples/echo_server", echo, prefix));
  const fs::path plant = scratch.path() / "plant", plant_build = scratch.path() / "plant-build";
  fs::create_directories(plant);
  write_file(plant / "CMakeLists.txt", application_lists);
  fs::copy_file(SOURCES "/tests/install/plant.screens", plant / "plant.screens");
  ASSERT_NO_FATAL_FAILURE(build(plant, plant_build, prefix));
  // A mistake in an application's screens fails its build, with file and line.
  write_file(plant / "plant.screens", read_file(plant / "plant.screens") + "panel BROKEN\n|{a_}\n");
  // File times move in clock ticks, so an edit right after the build can seem as old as what it built.
  const fs::path library = plant_build / "plant_screens" / "qeloipan.lib";
  fs::last_write_time(plant / "plant.screens", fs::last_write_time(library) + std::chrono::seconds(1));
  const CommandResult broken = run_command({CMAKE, "--build", plant_build});
  EXPECT_NE(broken.exit_code, 0);
  EXPECT_THAT(broken.output, HasSubstr("plant.screens:20: field a is not described"));

  // A node of the installation, whose programs come first from the example's build.
  const fs::path node = scratch.path() / "node";
  ASSERT_EQ(setenv("QEL_NODE", node.c_str(), 1), 0);
  ASSERT_NO_FATAL_FAILURE(must({qel, "init"}));
  std::string settings = read_file(node / "node.toml");
  const std::string no_directories = "program_directories = []";
  ASSERT_NE(settings.find(no_directories), std::string::npos);
  settings.replace(settings.find(no_directories), no_directories.size(),
                   "program_directories = [\"" + echo.string() + "\"]");
  write_file(node / "node.toml", settings);
  write_file(plant_build / "screens.toml", "[screens]\ndirectory = \"plant_screens\"\n");
  const RunningNode running{qel};
  ASSERT_NO_FATAL_FAILURE(must({qel, "start"}));
  ASSERT_NO_FATAL_FAILURE(must({qel, "define", SOURCES "/examples/echo.toml", plant_build / "screens.toml"}));

  const CommandResult echoed = run_command({prefix / "bin" / "echo_client", "hello"});
  ASSERT_EQ(echoed.output, "HELLO\n");
  const CommandResult status = run_command({qel, "status"});
  std::istringstream lines(status.output);
  std::string name, kind, state;
  pid_t process = 0;
  while (lines >> name && !name.starts_with("ECHO.")) lines.ignore(1 << 10, '\n');
  ASSERT_TRUE(lines >> kind >> state >> process) << status.output;
  EXPECT_EQ(program_of(process), echo / "echo_server");

  Terminal terminal({qel, "session"});
  ASSERT_TRUE(terminal.shows("Press Enter to begin"));
  terminal.press({"Enter"});
  ASSERT_TRUE(terminal.shows("Plant tools"));
  EXPECT_TRUE(terminal.shows("Screen definitions"));
  terminal.command("PRESSES");
  ASSERT_TRUE(terminal.shows("Presses of the plant"));
  EXPECT_TRUE(terminal.shows("Strokes . . ."));
}

}  // namespace
}  // namespace qel::test
