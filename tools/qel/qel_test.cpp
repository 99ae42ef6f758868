#include <gmock/gmock.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <csignal>
#include <future>

#include "operator/definitions/records.h"
#include "platform/core/node_host.h"
#include "qel/queue_setup.h"
#include "qel/queues.h"
#include "tests/node/node.h"

namespace qel {
namespace {

using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

constexpr std::string_view echo = "[[program]]\nname = 'ECHO'\nprogram = 'echo_server'\non_demand = true\n";

std::vector<pid_t> processes_of(test::Node& node) {
  node.join();
  std::vector<pid_t> processes;
  for (DirectoryEntry* entry = nullptr; QEL_GETNEXT_RD(&entry, entry, nullptr, Kind::program) == rc::ok;) {
    if (const pid_t process = test::process_of(entry->name.view())) processes.push_back(process);
  }
  platform::detach();
  return processes;
}

bool all_gone(const std::vector<pid_t>& processes) {
  return std::ranges::all_of(processes, [](pid_t process) {
    const std::string status = test::read_file("/proc/" + std::to_string(process) + "/stat");
    return status.empty() || status.find(") Z ") != std::string::npos;
  });
}

void run_two_nodes() {
  test::Node first("FIRST"), second("SECOND");
  EXPECT_THAT(first.qel({"init"}).output, HasSubstr("exists already"));
  EXPECT_NE(first.qel({"status"}).exit_code, 0);
  first.start();
  second.start();
  EXPECT_THAT(first.qel({"start"}).output, HasSubstr("running already"));
  EXPECT_THAT(second.qel({"status"}).output, ContainsRegex("QELIRR00.SECOND +program +running"));

  const std::vector<pid_t> processes = processes_of(first);
  first.stop();
  EXPECT_TRUE(all_gone(processes));
  EXPECT_FALSE(std::filesystem::exists(platform::run_directory(first.directory())));
  EXPECT_THAT(first.qel({"status"}).output, HasSubstr("VOM1024"));
  EXPECT_EQ(second.qel({"status"}).exit_code, 0);
  EXPECT_EQ(first.console(), "");
}

TEST(Qel, RunsTwoNodesSideBySideAsAnOrdinaryUser) {
  test::Child user([] {
    constexpr uid_t nobody = 65534;
    // Root becomes an ordinary user, unless the build lies where only root can reach it.
    if (geteuid() == 0 && seteuid(nobody) == 0) {
      const bool reachable = eaccess(test::program_path("qel").c_str(), X_OK) == 0;
      ASSERT_EQ(seteuid(0), 0);
      ASSERT_TRUE(!reachable || (setgid(nobody) == 0 && setuid(nobody) == 0));
    }
    run_two_nodes();
  });
  EXPECT_TRUE(user.passed());
}

TEST(Qel, MistakesOnTheCommandLineExitWithTwoAndAStoppedNodeWithOne) {
  const test::Node node;
  const struct {
    std::vector<std::string> arguments;
    int exit_code;
    std::string said;
  } cases[] = {
      {{"frobnicate"}, 2, "There is no verb frobnicate."},
      {{"--frobnicate"}, 2, "There is no option --frobnicate."},
      {{}, 2, "A verb is required."},
      {{"start", "ECHO", "TEXT", "MORE"}, 2, "MORE"},
      {{"define"}, 2, "FILE is required"},
      {{"start", "--foreground", "ECHO"}, 2, "excludes"},
      {{"--version"}, 0, "qel " QEL_VERSION "\n"},
      {{"--help"}, 0, "Exit codes:"},
      {{"stop"}, 1, "VOM1024"},
      {{"stop", "ECHO"}, 1, "VOM1024"},
  };
  for (const auto& [arguments, exit_code, said] : cases) {
    const test::CommandResult result = node.qel(arguments);
    EXPECT_EQ(result.exit_code, exit_code) << testing::PrintToString(arguments) << result.output;
    EXPECT_THAT(result.output, HasSubstr(said));
  }
}

TEST(Qel, DefinitionIsLiveAtOnceAndOutlivesAKilledNode) {
  test::Node node;
  node.start();
  node.define(std::string(echo) + "[[alias]]\nname = 'SHOUT'\ntarget = 'ECHO'\n[node]\ntop_node = 'TOP'\n");
  setenv(platform::node_variable, node.directory().c_str(), 1);
  EXPECT_EQ(test::run_command({"echo_client", "hello", "SHOUT"}).output, "HELLO\n");

  const std::vector<pid_t> processes = processes_of(node);
  node.crash();
  EXPECT_TRUE(test::eventually([&] { return all_gone(processes); }));
  node.start();
  EXPECT_EQ(test::run_command({"echo_client", "again", "SHOUT"}).output, "AGAIN\n");
  EXPECT_TRUE(node.run([] { EXPECT_EQ(locate_segment<NodeSegment>()->top_node, "TOP"); }).passed());

  EXPECT_THAT(node.qel({"start", "echo"}).output, HasSubstr("VOM0152"));
  EXPECT_EQ(node.qel({"stop", "shout"}).exit_code, 0);
  EXPECT_THAT(node.qel({"start", "echo", "IDLE=soon"}).output, HasSubstr("VOM1029"));
  EXPECT_THAT(node.qel({"undefine", "echo"}).output, HasSubstr("VOM1744"));
  for (const char* verb : {"stop", "undefine"}) {
    const test::CommandResult refused = node.qel({verb, "qelirr00"});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_THAT(refused.output, HasSubstr("is the node's supervisor")) << verb;
  }
  node.stop();
  for (const char* name : {"shout", "echo"}) EXPECT_EQ(node.qel({"undefine", name}).exit_code, 0);
  node.start();
  EXPECT_THAT(node.qel({"status"}).output, Not(HasSubstr("ECHO")));
}

TEST(Qel, BadFileNamesItsLineAndChangesNothing) {
  test::Node node;
  node.define(
      "[[alias]]\nname = 'FIRST.QELNODE'\ntarget = 'QELIRR10'\n[[alias]]\nname = 'SECOND.QELNODE'\ntarget = "
      "'FIRST'\n");
  const std::pair<std::string, std::string> cases[] = {
      {"[[program]\n", ":5: "},
      {"[[program]]\nname = 'B'\nondemand = true\nprogram = 'echo_server'\n",
       ":7: \"ondemand\" is not known"},
      {"[[program]]\nname = 'B'\npriority = 5\nprogram = 'echo_server'\n",
       ":7: \"priority\" must be between 10 and 127"},
      {"[[program]]\nname = 'ECHO'\non_demand = true\n", ":5: \"program\" is missing"},
      {"[[program]]\nname = 'MUCHTOOLONG'\n", ":6: \"name\" must be NAME or NAME.NODE"},
      {"[[alias]]\nname = 'A'\ntarget = 'NOBODY'\n", ":5: NOBODY.NODEA is not defined"},
      {"[[alias]]\nname = 'FIRST.QELNODE'\ntarget = 'SECOND'\n", ":7: \"target\" leads back to this alias"},
      {"[[message_queue]]\nname = 'QELIRR10'\n", ":6: \"name\" belongs to a resource of another kind"},
      {"[logger]\nlog_level = 'X'\n", ":6: \"log_level\" must be one of"},
      {"[[ui_definition]]\nname = 'U'\nset_a = ['C:\\A.PAN', 'MUCHTOOLONG.PAN']\n",
       ":7: \"set_a\" must name files"},
      {"[windows]\nfiles = ['A', 'B', 'C', 'D']\n", ":6: \"files\" names at most three files"},
      {"[screens]\ndirectory = 'nowhere'\n", ":6: \"directory\" holds no qeloipan.lib"},
  };
  const std::filesystem::path file = node.directory() / "bad.toml";
  for (const auto& [text, complaint] : cases) {
    test::write_file(file, std::string(echo) + text);
    const test::CommandResult result = node.qel({"define", file});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_THAT(result.output, HasSubstr("bad.toml" + complaint));
  }
  node.start();
  EXPECT_THAT(node.qel({"status"}).output, Not(HasSubstr("ECHO")));
}

TEST(Qel, AProgramThatIsNowhereToBeFoundIsDefinedWithAWarning) {
  const test::Node node;
  const std::filesystem::path programs = node.directory() / "programs";
  std::filesystem::create_directory(programs);
  test::write_file(programs / "own_program", "#!/bin/sh\n");
  std::filesystem::permissions(programs / "own_program", std::filesystem::perms::owner_all);
  node.configure("", "program_directories", "['programs']");
  const std::filesystem::path file = node.directory() / "programs.toml";
  for (const bool running : {false, true}) {
    if (running) node.start();
    test::write_file(file,
                     "[[program]]\nname = 'OWN'\nprogram = 'own_program'\n[[program]]\nname = 'GHOST'\n"
                     "program = 'no_such_program'\n");
    const test::CommandResult result = node.qel({"define", file});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_THAT(result.output, HasSubstr("Warning: " + file.string() +
                                         ":6: \"program\" names no_such_program, which is neither"));
    EXPECT_THAT(result.output, HasSubstr("GHOST.NODEA cannot start until it is"));
    EXPECT_THAT(result.output, Not(HasSubstr("OWN")));
  }
  EXPECT_THAT(node.qel({"status"}).output, HasSubstr("GHOST.NODEA"));
}

TEST(Qel, ARedefinitionWithoutItsProgramIsRefusedAndTheOldOneStays) {
  test::Node node;
  node.define(echo);
  const std::filesystem::path file = node.directory() / "changed.toml";
  test::write_file(file, "[[alias]]\nname = 'SHOUT'\ntarget = 'ECHO'\n[[program]]\nname = 'ECHO'\n");
  const test::CommandResult refused = node.qel({"define", file});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_THAT(refused.output, HasSubstr("changed.toml:4: \"program\" is missing"));
  node.start();
  setenv(platform::node_variable, node.directory().c_str(), 1);
  EXPECT_EQ(test::run_command({"echo_client", "still"}).output, "STILL\n");
  EXPECT_THAT(node.qel({"status"}).output, Not(HasSubstr("SHOUT")));
}

// A socket of this test's that holds a loopback port.
class TakenPort {
 public:
  TakenPort() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    socklen_t length = sizeof address;
    EXPECT_EQ(bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
    EXPECT_EQ(listen(socket_.get(), 1), 0);
    getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  void release() { socket_ = {}; }

 private:
  platform::FileDescriptor socket_;
  int port_ = 0;
};

TEST(Qel, AStartThatCannotListenSaysWhereAndWhyAndFails) {
  test::Node node;
  TakenPort taken;
  node.configure("addresses", "NODEA", "'" + taken.address() + "'");
  node.define("[[adapter]]\nname = 'LAN0'\n[[local_name]]\nname = 'NODEA.LAN0'\nadapter = 'LAN0'\n");
  const test::CommandResult started = node.qel({"start"});
  EXPECT_EQ(started.exit_code, 1);
  EXPECT_THAT(started.output, HasSubstr("cannot listen at " + taken.address() + ": Address already in use."));
  EXPECT_THAT(started.output, HasSubstr("The node runs without NODEA.LAN0, which could not start"));
  ASSERT_EQ(node.qel({"stop"}).exit_code, 0);

  taken.release();
  const test::CommandResult again = node.qel({"start"});
  EXPECT_EQ(again.exit_code, 0) << again.output;
  EXPECT_THAT(node.qel({"status"}).output, ContainsRegex("NODEA.LAN0 +network name +running"));
}

TEST(Qel, AnAddressWithoutAPortIsRefusedAsABadSetting) {
  for (const std::string section : {"addresses", "mms"}) {
    const test::Node node;
    for (const std::string address : {"0", "65536", "127.0.0.1:", "127.0.0.1:port", "13901x"}) {
      node.configure(section, "NODEA", "'" + address + "'");
      const test::CommandResult refused = node.qel({"start"});
      EXPECT_EQ(refused.exit_code, 1) << section << " " << address;
      EXPECT_THAT(refused.output,
                  ContainsRegex("node.toml:[0-9]+: \"NODEA\" must be \"PORT\" or \"HOST:PORT\""))
          << section << " " << address;
      EXPECT_THAT(node.console(), Not(HasSubstr("must be"))) << address;
    }
    node.configure(section, "NODEA", "'[::1]:65535'");
    EXPECT_EQ(node.qel({"start"}).exit_code, 0) << section;
  }
}

TEST(Qel, ADecnetEntryNeedsAnAddressAndAPort) {
  const test::Node node;
  for (const std::string entry : {"13901", "0 13901", "1024 13901", "12 13901x", "x 13901"}) {
    node.configure("decnet", "NODEA", "'" + entry + "'");
    const test::CommandResult refused = node.qel({"start"});
    EXPECT_EQ(refused.exit_code, 1) << entry;
    EXPECT_THAT(refused.output, HasSubstr("\"NODEA\" must be \"ADDRESS PORT\" or \"ADDRESS HOST:PORT\""))
        << entry;
  }
  node.configure("decnet", "NODEA", "'1023 127.0.0.1:13901'");
  EXPECT_EQ(node.qel({"start"}).exit_code, 0);
}

// Each start's supervisor tries to hold the node, and the later one fails to.
TEST(Qel, OfTwoStartsAtOnceOnlyTheLoserSaysSo) {
  for (int round = 0; round < 3; ++round) {
    test::Node node;
    std::future<test::CommandResult> other =
        std::async(std::launch::async, [&] { return node.qel({"start"}); });
    const test::CommandResult mine = node.qel({"start"});
    const test::CommandResult theirs = other.get();
    EXPECT_NE(mine.exit_code == 0, theirs.exit_code == 0) << mine.output << theirs.output;
    for (const test::CommandResult* result : {&mine, &theirs}) {
      EXPECT_EQ(result->output.find("running already") == std::string::npos, result->exit_code == 0)
          << result->output;
    }
    EXPECT_THAT(node.console(), Not(HasSubstr("running already")));
  }
}

// Queues are made last, by the queue server, and the last one here is refused there.
TEST(Qel, FileThatAServerRefusesChangesNothing) {
  test::Node node;
  const std::string line = "[[queue]]\nname = 'LINE'\nelements = 10\nelement_size = 8\n";
  const auto parts = [](std::string_view text) {
    return "[[queue]]\nname = 'PARTS'\nelements = 10\nelement_size = 8\nkey = { length = 4, text = '" +
           std::string(text) + "' }\n";
  };
  node.define(line + parts("Part"));
  const std::filesystem::path file = node.directory() / "refused.toml";
  test::write_file(file, std::string(echo) +
                             "[node]\ntop_node = 'TOP'\n[[node_table]]\ntable = 70\nnode = 'FAR'\n"
                             "[[record_file]]\nname = 'spare.vqf'\nslots = 5\nlargest_record = 10\n"
                             "[[queue]]\nname = 'SPARE'\nelements = 5\nelement_size = 8\n" +
                             parts("Article") + line + "alternate_copy = true\n");
  const auto nothing_changed = [&] {
    EXPECT_THAT(node.qel({"status"}).output, Not(ContainsRegex("ECHO|SPARE")));
    for (const auto& path : std::filesystem::directory_iterator(node.data()))
      EXPECT_NE(path.path().stem(), "spare") << path.path();
    EXPECT_TRUE(node.run([] {
                      EXPECT_EQ(locate_segment<NodeSegment>()->top_node, "NODEA");
                      EXPECT_FALSE(locate_segment<RelaySegment>()->tables[0]);
                      Resource self;
                      ASSERT_EQ(self.open("LOOKER"), rc::ok);
                      Call call = self.call(system_name::queue_setup);
                      TableDescription stored{{.function = SetupFunction::describe, .name = "PARTS.QELNODE"}};
                      EXPECT_EQ(QEL_TABLE_INIT(&call, &stored), rc::ok);
                      EXPECT_EQ(stored.key.text, "Part");
                    })
                    .passed());
  };
  for (const bool running : {false, true}) {
    if (running) node.start();
    const test::CommandResult refused = node.qel({"define", file});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_THAT(refused.output, HasSubstr("1528"));
    EXPECT_THAT(refused.output, Not(HasSubstr("not undone")));
  }
  nothing_changed();
  node.stop();
  node.start();
  nothing_changed();
}

// The screens fill their queues one after the other; the last is missing here.
TEST(Qel, ScreensThatCannotAllBeLoadedChangeNothing) {
  test::Node node;
  node.start();
  const std::filesystem::path library = node.data() / "qeloipan.lib";
  constexpr std::string_view mark = "CHANGED";
  test::write_file(library, test::read_file(library) + std::string(mark));
  // The first record of the data definitions, which ends in blanks as installed.
  const auto with_first_record = [](const std::function<void(OpenQueue&, std::string&)>& use) {
    using definitions::data_queue;
    Resource self;
    ASSERT_EQ(self.open("CHANGER"), rc::ok);
    OpenQueue data(self.name(), make_name(data_queue.name).view());
    std::string key(data_queue.key_length, ' '), record(data_queue.record_length, ' ');
    ASSERT_EQ(data.read_next(std::as_writable_bytes(std::span(key)),
                             std::as_writable_bytes(std::span(record)), true, {.hold = true}),
              rc::ok);
    use(data, record);
  };
  EXPECT_TRUE(node.run([&] {
                    with_first_record([&](OpenQueue& data, std::string& record) {
                      ASSERT_TRUE(record.ends_with(std::string(mark.size(), ' ')));
                      record.replace(record.size() - mark.size(), mark.size(), mark);
                      EXPECT_EQ(data.write(text_bytes(record)), rc::ok);
                    });
                  })
                  .passed());
  ASSERT_EQ(node.qel({"undefine", "QELOIFV0"}).exit_code, 0);

  test::write_file(node.directory() / "screens.toml", "[screens]\nreplace = true\n");
  const test::CommandResult refused = node.qel({"define", node.directory() / "screens.toml"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_THAT(refused.output, HasSubstr("QELOIFV0"));
  EXPECT_THAT(refused.output, Not(HasSubstr("undone")));
  EXPECT_TRUE(test::read_file(library).ends_with(mark));
  EXPECT_TRUE(node.run([&] {
                    with_first_record([&](OpenQueue& data, std::string& record) {
                      EXPECT_TRUE(record.ends_with(mark));
                      data.release();
                    });
                  })
                  .passed());
}

}  // namespace
}  // namespace qel
