// TRVRUN, the dialog manager's run-time program: checks a configuration and a profile, and becomes the
// application that is to use them.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "platform/dialog/formats/settings.h"
#include "platform/dialog/formats/source.h"
#include "platform/files/file.h"
#include "platform/files/paths.h"
#include "platform/processes/programs.h"

namespace {

using namespace qel;

constexpr std::string_view profile_option = "/A:";

// The parser is called for the exception it throws on faulty text; its result is dropped. The text
// itself goes into the environment, which the application inherits through execv.
template <class Parser>
void check_and_pass_on(const std::string& path, Parser parse, const char* variable) {
  const std::optional<std::string> text = platform::read_whole_file(path);
  if (!text) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
  parse(path, *text);
  setenv(variable, text->c_str(), true);
}

// Programs lie outside every drive, so a directory before the name means nothing.
[[noreturn]] void become(char** arguments) {
  // Still refers to the original word after arguments[0] is replaced, so the error names what the
  // user typed.
  const std::string_view path = arguments[0];
  std::optional<std::string> program = platform::find_program(platform::file_name(path));
  if (program) {
    arguments[0] = program->data();
    // Returns only on failure, and then the throw below reports it.
    execv(program->c_str(), arguments);
  }
  throw std::runtime_error("cannot run " + std::string(path));
}

}  // namespace

int main(int count, char** arguments) try {
  // The least is four: trvrun itself, the configuration, the profile and the program.
  if (count < 4 || !platform::upper_case(arguments[2]).starts_with(profile_option)) {
    std::cerr << "usage: trvrun CONFIGURATION.CNF /A:PROFILE PROGRAM [ARGUMENT...]\n";
    return 2;
  }
  check_and_pass_on(arguments[1], dialog::parse_configuration, dialog::configuration_variable);
  // "/A:QELOI" becomes "QELOI.PRO".
  check_and_pass_on(std::string(arguments[2] + profile_option.size()) + ".PRO", dialog::parse_profile,
                    dialog::profile_variable);
  // Comes after both files, so their faults are reported even without a terminal.
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) throw std::runtime_error("a terminal is needed");
  become(arguments + 3);
} catch (const std::exception& error) {
  std::cerr << "trvrun: " << error.what() << '\n';
  return 1;
}
