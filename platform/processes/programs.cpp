/*
 * Finds programs and shared libraries by bare name, runs the programs and opens the libraries.
 * Both searches go through find_installed(), which differs for them in the subdirectory and the
 * access it asks for. A program that is not found there is still left to the system's search path,
 * while a library is not.
 */
#include "platform/processes/programs.h"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/core/node.h"
#include "platform/files/paths.h"

namespace qel::platform {
namespace {

constexpr int signal_exit_base = 128;

std::optional<std::string> find_installed(const std::string& file, const char* subdirectory,
                                          int needed_access) {
  if (file.empty() || file.find('/') != std::string::npos) return std::nullopt;
  std::vector<std::string> directories;
  for (const Setting& entry : settings(section::programs)) directories.push_back(entry.value);
  directories.push_back(installation_directory() + "/" + subdirectory);
  // The configured directories come first and the installation last. In each, the name as given is
  // tried before its lower-case form.
  for (const std::string& directory : directories) {
    for (const std::string& spelling : {file, lower_case(file)}) {
      if (std::string path = directory + "/" + spelling; access(path.c_str(), needed_access) == 0)
        return path;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> find_program(std::string_view name) {
  constexpr std::string_view ending = ".exe";
  if (lower_case(name).ends_with(ending)) name.remove_suffix(ending.size());
  return find_installed(std::string(name), "bin", X_OK);
}

std::optional<int> run_program(const std::vector<std::string>& arguments) {
  std::vector<char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);
  const std::string path = find_program(arguments.at(0)).value_or(arguments[0]);
  pid_t child = 0;
  // posix_spawnp returns its error number instead of setting errno, and 0 means that the child was
  // started.
  errno = posix_spawnp(&child, path.c_str(), nullptr, nullptr, pointers.data(), environ);
  if (errno != 0) return std::nullopt;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A program ended by signal 9 gives 128 + 9 = 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : signal_exit_base + WTERMSIG(status);
}

void wait_through_hang_up() {
  // A handler, unlike SIG_IGN, does not pass on to the programs that this process runs.
  struct sigaction action {};
  action.sa_handler = [](int) {};
  // With this flag a waitpid that the signal interrupts is taken up again by the system.
  action.sa_flags = SA_RESTART;
  sigaction(SIGHUP, &action, nullptr);
}

std::optional<Module> Module::load(std::string_view name) {
  const auto path = find_installed("lib" + lower_case(name) + ".so", "lib", R_OK);
  // Resolving every function now makes a library with a missing one fail here and not at a later
  // call.
  void* handle = path ? dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
  return handle ? std::optional(Module(handle)) : std::nullopt;
}

void* Module::address_of(const char* name) const { return dlsym(handle_, name); }

}  // namespace qel::platform
