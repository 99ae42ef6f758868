// Other programs and loadable modules. They lie outside every drive: in the node's program directories, or
// in the installation. Nothing is ever run through a shell.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qel::platform {

// The Linux path of a program, whose name has no directory. Case and an ending ".EXE" do not matter.
std::optional<std::string> find_program(std::string_view name);

// Runs a program to its end. `arguments` begin with its name, which find_program() resolves, or failing that
// the search path. Gives its exit code, 128 plus the signal that ended it, or nothing when it cannot be run.
std::optional<int> run_program(const std::vector<std::string>& arguments);

// For a process that runs a program in its own terminal and waits for it: a hang-up of the terminal, which
// the program sees for itself, no longer ends this process, so that it still waits while the program ends.
// A session leader that ended first would send the terminal's process group a hang-up and a SIGCONT, and a
// SIGCONT cancels the stop that a sanitizer or a debugger may be bringing the program into, which then
// waits for that stop for ever. The programs that are run keep the default handling of the hang-up.
void wait_through_hang_up();

// A shared library that is loaded by name: "KWXCALLS" is libkwxcalls.so. It stays loaded.
class Module {
 public:
  static std::optional<Module> load(std::string_view name);

  // Null when the module has no such entry.
  template <class Function>
  Function* entry(const char* name) const {
    return reinterpret_cast<Function*>(address_of(name));
  }

 private:
  explicit Module(void* handle) : handle_(handle) {}
  void* address_of(const char* name) const;

  void* handle_;
};

}  // namespace qel::platform
