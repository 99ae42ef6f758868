/*
 * Serves the calls that load modules and find their entries, keep exit routines, lock semaphores
 * between threads, and handle the process's numbers and file limit. A load request is first tried
 * as a panel file, and otherwise cut to its name part and looked up in one process-wide table,
 * whose positions become the handles that later calls pass back. Exit routines wait in a separate
 * list until the C library's exit handling runs them. The module table, the exit list and the
 * semaphores are guarded by three separate mutexes.
 */
#include "platform/processes/modules.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files/paths.h"
#include "platform/processes/programs.h"
#include "qel/dos_rc.h"

namespace qel {
namespace {

// `module` is set for code and empty for resources alone, which is how module() and resources()
// tell the two kinds apart. `name` is compared exactly, so the callers bring it to upper case
// first.
struct Loaded {
  std::string name;
  std::optional<platform::Module> module;
  // A panel file's system path, for a module of resources alone.
  std::string resources;
};

// The modules of this process, numbered from 1 in the order they were loaded.
class Modules {
 public:
  std::optional<ModuleHandle> find(const std::string& name) {
    std::scoped_lock hold(mutex_);
    return find_held(name);
  }
  // `start_failed` tells a library whose start-up failed from one that is not there.
  std::optional<ModuleHandle> load(const std::string& name, bool& start_failed) {
    std::scoped_lock hold(mutex_);
    start_failed = false;
    // The search and the append happen under one hold of the lock, so two threads that ask for the
    // same name get one entry and its start-up runs once.
    if (const std::optional<ModuleHandle> handle = find_held(name)) return handle;
    const std::optional<platform::Module> module = platform::Module::load(name);
    if (!module) return std::nullopt;
    // A library's start-up runs when it is first loaded; one that fails leaves it unloaded for the caller.
    if (auto* start = module->entry<ModuleStart>(module_start_entry); start && start() == 0) {
      start_failed = true;
      return std::nullopt;
    }
    loaded_.push_back({name, *module, {}});
    // The new last position is the handle, 1 for the first module. Nothing removes an entry, so a
    // handle keeps its meaning.
    return static_cast<ModuleHandle>(loaded_.size());
  }
  ModuleHandle load_resources(const std::string& system_path) {
    std::scoped_lock hold(mutex_);
    if (const std::optional<ModuleHandle> handle = find_held(system_path)) return *handle;
    loaded_.push_back({system_path, std::nullopt, system_path});
    return static_cast<ModuleHandle>(loaded_.size());
  }
  const platform::Module* module(ModuleHandle handle) {
    std::scoped_lock hold(mutex_);
    if (handle == 0 || handle > loaded_.size() || !loaded_[handle - 1].module) return nullptr;
    return &*loaded_[handle - 1].module;
  }
  std::optional<std::string> resources(ModuleHandle handle) {
    std::scoped_lock hold(mutex_);
    if (handle == 0 || handle > loaded_.size() || loaded_[handle - 1].module) return std::nullopt;
    return loaded_[handle - 1].resources;
  }
  // Tells an unknown handle from a module of resources alone, since module() gives null for both.
  bool known(ModuleHandle handle) {
    std::scoped_lock hold(mutex_);
    return handle != 0 && handle <= loaded_.size();
  }

 private:
  std::optional<ModuleHandle> find_held(const std::string& name) const {
    for (std::size_t index = 0; index < loaded_.size(); ++index) {
      if (loaded_[index].name == name) return static_cast<ModuleHandle>(index + 1);
    }
    return std::nullopt;
  }

  std::mutex mutex_;
  std::vector<Loaded> loaded_;
};

Modules& modules() {
  static Modules all;
  return all;
}

// A name with a directory or a drive that leads to a file holding one object, a panel file.
bool is_panel_file(std::string_view name) {
  if (name.find_first_of("\\:") == std::string_view::npos) return false;
  const std::optional<std::string> path = platform::linux_path(name);
  if (!path) return false;
  std::ifstream file(*path);
  char first = 0;
  // The stream skips white space, so blank lines before the "{" do no harm. A file that is empty
  // or cannot be opened is no panel file.
  return file >> first && first == '{';
}

std::string name_part(std::string_view name) {
  std::string_view part = platform::file_name(name);
  // The cut is at the first point: "UDEFDEMO.OLD.DLL" gives UDEFDEMO, and a file name that begins
  // with a point gives an empty part.
  part = part.substr(0, part.find('.'));
  return platform::upper_case(part);
}

// The list behind DosExitList(). instance() finishes building the object before change() registers
// run() with atexit, so at exit run() comes before the object's destructor and still finds the
// list.
class ExitRoutines {
 public:
  static ExitRoutines& instance() {
    static ExitRoutines routines;
    return routines;
  }
  Result change(std::uint16_t action, ExitRoutine routine) {
    std::scoped_lock hold(mutex_);
    // Tested before the null check, since a routine that reports itself done may pass a null
    // pointer.
    if (action == exit_list::done) return rc::ok;
    if (!routine) return dos_rc::invalid_parameter;
    if (action == exit_list::add) {
      if (!registered_) registered_ = std::atexit(run) == 0;
      routines_.push_back(routine);
      return rc::ok;
    }
    // Removing takes out every copy of a routine that was added more than once.
    if (action == exit_list::remove)
      return std::erase(routines_, routine) > 0 ? rc::ok : dos_rc::invalid_parameter;
    return dos_rc::invalid_parameter;
  }

 private:
  static void run() {
    std::vector<ExitRoutine> routines;
    {
      // The list is taken out under the lock but run without it, so a routine may itself call
      // DosExitList() without blocking on the mutex.
      std::scoped_lock hold(instance().mutex_);
      routines.swap(instance().routines_);
    }
    for (const ExitRoutine routine : routines) routine(0);
  }

  std::mutex mutex_;
  std::vector<ExitRoutine> routines_;
  bool registered_ = false;
};

// One lock and one wake-up serve the few such semaphores of a process.
std::mutex semaphore_mutex;
std::condition_variable semaphore_released;

std::uint16_t this_thread() { return static_cast<std::uint16_t>(syscall(SYS_gettid)); }

}  // namespace

extern "C" {

Result DosLoadModule(char* failure, std::uint16_t size, const char* name, ModuleHandle* handle) noexcept {
  if (!name || !handle) return dos_rc::invalid_parameter;
  if (is_panel_file(name)) {
    *handle = modules().load_resources(platform::upper_case(name));
    return rc::ok;
  }
  const std::string part = name_part(name);
  bool start_failed = false;
  if (const std::optional<ModuleHandle> loaded =
          part.empty() ? std::nullopt : modules().load(part, start_failed)) {
    *handle = *loaded;
    return rc::ok;
  }
  if (failure && size > 0) {
    // One byte is kept for the terminator: with a size of 8, NOSUCHMODULE is left as NOSUCHM.
    const std::size_t length = std::min<std::size_t>(part.size(), size - 1u);
    std::memcpy(failure, part.data(), length);
    failure[length] = '\0';
  }
  return start_failed ? dos_rc::start_up_failed : dos_rc::file_not_found;
}

Result DosGetProcAddr(ModuleHandle handle, const char* name, void** address) noexcept {
  if (!modules().known(handle)) return dos_rc::invalid_handle;
  if (!name || !address) return dos_rc::invalid_parameter;
  const platform::Module* module = modules().module(handle);
  *address = module ? module->entry<void>(name) : nullptr;
  return *address ? rc::ok : dos_rc::procedure_not_found;
}

Result DosGetModHandle(const char* name, ModuleHandle* handle) noexcept {
  if (!name || !handle) return dos_rc::invalid_parameter;
  const std::optional<ModuleHandle> found = modules().find(name_part(name));
  if (!found) return dos_rc::module_not_found;
  *handle = *found;
  return rc::ok;
}

Result DosExitList(std::uint16_t action, ExitRoutine routine) noexcept {
  return ExitRoutines::instance().change(action, routine);
}

Result DosGetPID(ProcessIds* ids) noexcept {
  if (!ids) return dos_rc::invalid_parameter;
  ids->process = static_cast<std::uint16_t>(getpid());
  ids->thread = this_thread();
  ids->parent = static_cast<std::uint16_t>(getppid());
  return rc::ok;
}

Result DosSetMaxFH(std::uint16_t count) noexcept {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return dos_rc::invalid_parameter;
  if (limit.rlim_cur >= count) return rc::ok;
  // The soft limit can rise no further than the hard one: with a hard limit of 4096, a count of
  // 2000 can be set and 5000 is refused.
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < count) return dos_rc::not_enough_memory;
  limit.rlim_cur = count;
  return setrlimit(RLIMIT_NOFILE, &limit) == 0 ? rc::ok : dos_rc::not_enough_memory;
}

Result DosFSRamSemRequest(FileSystemSemaphore* semaphore, std::int32_t timeout) noexcept {
  if (!semaphore) return dos_rc::invalid_parameter;
  const std::uint16_t me = this_thread();
  std::unique_lock hold(semaphore_mutex);
  // A nesting of 0 means free, whatever the other fields hold. A thread that already holds the
  // semaphore passes at once and nests deeper.
  const auto free_or_mine = [&] { return semaphore->nesting == 0 || semaphore->thread == me; };
  if (timeout < 0) {
    semaphore_released.wait(hold, free_or_mine);
  } else if (!semaphore_released.wait_for(hold, std::chrono::milliseconds(timeout), free_or_mine)) {
    return dos_rc::semaphore_timeout;
  }
  semaphore->thread = me;
  semaphore->process = static_cast<std::uint16_t>(getpid());
  ++semaphore->nesting;
  return rc::ok;
}

Result DosFSRamSemClear(FileSystemSemaphore* semaphore) noexcept {
  if (!semaphore) return dos_rc::invalid_parameter;
  {
    std::scoped_lock hold(semaphore_mutex);
    if (semaphore->nesting == 0 || semaphore->thread != this_thread()) return dos_rc::access_denied;
    if (--semaphore->nesting == 0) semaphore->thread = 0;
  }
  // Waiters for different semaphores share the one condition variable, so all are woken and each
  // tests its own. Waking a single one could pick a thread that waits for another semaphore.
  semaphore_released.notify_all();
  return rc::ok;
}

}  // extern "C"

namespace platform {
std::optional<std::string> resource_file(ModuleHandle handle) { return modules().resources(handle); }
}  // namespace platform

}  // namespace qel
