// The administrator's command: `qel [-C DIR] VERB`.
#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <filesystem>

#include "platform/core/node.h"
#include "tools/qel/report.h"
#include "tools/qel/verbs.h"

namespace {

// Must agree with the text of the exit codes below.
constexpr int usage_error = 2;

constexpr std::string_view exit_codes = R"(
Exit codes:
  0  done
  1  not done, and the reason is on standard error: for instance qel stop or qel status of a node that is
     not running, a refused definition, a node that has ended under qel session, or a local name of the
     network that qel start could not start
  2  a mistake on the command line, such as an unknown verb or a missing argument)";

}  // namespace

int main(int argc, char** argv) {
  using namespace qel::tool;
  CLI::App app("Makes, runs and inspects a QEL node.", "qel");
  // Accepts no verb at all, so that the missing one is reported further down, after any leftover
  // words.
  app.require_subcommand(0, 1);
  app.footer(std::string(exit_codes));
  app.set_version_flag("--version", "qel " QEL_VERSION);
  // Shared by the verbs: at most one is given, so two of them cannot write to the same variable in
  // one run.
  std::string directory = ".", name, text, node_name = "NODE1";
  std::vector<std::string> files;
  bool foreground = false;
  std::function<int()> action;
  // Parsing only notes what to do; the action runs after the whole line has been accepted and the
  // environment is set. run is captured by copy, since the parameter is gone by then.
  const auto verb = [&](const char* word, const char* help, std::function<int()> run) {
    return app.add_subcommand(word, help)->callback([&action, run] { action = run; });
  };
  app.add_option("-C", directory, "The node's directory (default: QEL_NODE, then the current one)")
      ->envname(qel::platform::node_variable);

  verb("init", "Make a node with the default definitions", [&] { return init_node(node_name); })
      ->add_option("--name", node_name, "The node's name")
      ->capture_default_str();

  CLI::App* start = verb("start", "Start the node, or one resource",
                         [&] { return name.empty() ? start_node(foreground) : start_resource(name, text); });
  CLI::Option* resource = start->add_option("NAME", name, "The resource");
  start->add_option("TEXT", text, "Its start parameters, in place of the defined ones");
  // A resource together with --foreground is refused by the parser.
  start->add_flag("--foreground", foreground, "Stay until the node stops; SIGTERM stops it")
      ->excludes(resource);

  verb("stop", "Stop the node, or one resource", [&] {
    return name.empty() ? stop_node() : stop_resource(name);
  })->add_option("NAME", name, "The resource");

  verb("status", "Show every resource, and the core memory in use", show_status);

  verb("session", "Work at the node's screens in this terminal", [&] {
    return open_session(name);
  })->add_option("NAME", name, "The session; one that runs in a window of its own is attached to");

  verb("define", "Make or change definitions and settings", [&] { return define(files); })
      ->add_option("FILE", files, "A TOML file of definitions")
      ->required();

  verb("undefine", "Remove a definition", [&] { return undefine(name); })
      ->add_option("NAME", name, "The resource, or a node of the node tables")
      ->required();

  // The options keep references to this, so it has to live until the action has run.
  ReportOptions report;
  add_report_options(
      *verb("report", "Print a report on control blocks", [&] { return print_report(report); }), report);

  // A word that is no verb is left over, since the command itself takes no positional argument.
  app.allow_extras();
  try {
    app.parse(argc, argv);
    // Tested before the missing verb: "qel strat" is told that there is no verb strat, and not
    // that a verb is required.
    if (!app.remaining().empty()) {
      const std::string word = app.remaining().front();
      throw CLI::ParseError(
          "There is no " + std::string(word.starts_with('-') ? "option " : "verb ") + word + ".",
          usage_error);
    }
    if (!action) throw CLI::ParseError("A verb is required.", usage_error);
  } catch (const CLI::ParseError& mistake) {
    // Help and the version also arrive here as exceptions, with code 0. The parser's various other
    // codes all become 2.
    return app.exit(mistake) == 0 ? 0 : usage_error;
  }
  try {
    // Files made from here on are closed to group and others, also those of a supervisor started
    // by this process, which inherits the mask.
    umask(S_IRWXG | S_IRWXO);
    // node_directory reads the variable, and child processes inherit it. The absolute path holds
    // whatever directory they work in.
    setenv(qel::platform::node_variable, std::filesystem::absolute(directory).lexically_normal().c_str(), 1);
    return action();
  } catch (const std::exception& failure) {
    std::cerr << "qel: " << failure.what() << '\n';
    return 1;
  }
}
