/*
 * Checks the module, exit-list, semaphore and file-limit calls through their public functions,
 * against the real system. The module test loads the DOSCALLS library and calls an entry through
 * the address it gets. What happens at a process's end is watched from outside, through a file
 * that a child process writes, and the semaphore is contested by short-lived threads that are
 * joined before their result is read.
 */
#include "platform/processes/modules.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "platform/processes/threads.h"
#include "qel/dos_rc.h"
#include "tests/support/support.h"

namespace qel {
namespace {

TEST(Modules, AreFoundByTheirNamePartAndStayLoaded) {
  ModuleHandle handle = 0;
  char failure[8];
  ASSERT_EQ(DosLoadModule(failure, sizeof failure, "C:\\ANY\\WHERE\\DOSCALLS.DLL", &handle), 0);
  ModuleHandle again = 0;
  ASSERT_EQ(DosGetModHandle("doscalls", &again), 0);
  EXPECT_EQ(again, handle);
  void* entry = nullptr;
  ASSERT_EQ(DosGetProcAddr(handle, "DosSleep", &entry), 0);
  EXPECT_EQ(reinterpret_cast<decltype(&DosSleep)>(entry)(0), 0);
  EXPECT_EQ(DosGetProcAddr(handle, "NoSuchEntry", &entry), dos_rc::procedure_not_found);
  EXPECT_EQ(DosGetProcAddr(0, "DosSleep", &entry), dos_rc::invalid_handle);

  EXPECT_EQ(DosLoadModule(failure, sizeof failure, "NOSUCHMODULE", &handle), dos_rc::file_not_found);
  EXPECT_STREQ(failure, "NOSUCHM") << "the name, cut to the buffer";
  EXPECT_EQ(DosGetModHandle("NOSUCHMODULE", &handle), dos_rc::module_not_found);
}

std::filesystem::path ends;
void first_routine(std::uint16_t) { test::write_file(ends, test::read_file(ends) + "first "); }
void second_routine(std::uint16_t) {
  test::write_file(ends, test::read_file(ends) + "second ");
  // Made while run() works through the routines, so it would block for ever if the list's mutex
  // were still held there.
  DosExitList(exit_list::done, nullptr);
}
void removed_routine(std::uint16_t) { test::write_file(ends, test::read_file(ends) + "removed "); }

TEST(ExitList, RunsEachRoutineOnceInItsOrderAtTheProcesssEnd) {
  const test::TemporaryDirectory directory;
  ends = directory.path() / "ends";
  test::write_file(ends, "");
  // The routines need a real exit, so a child process makes one. They are added in the child
  // alone, which is why the parent's removal at the end finds nothing.
  const pid_t child = fork();
  if (child == 0) {
    DosExitList(exit_list::add, first_routine);
    DosExitList(exit_list::add, removed_routine);
    DosExitList(exit_list::add, second_routine);
    DosExitList(exit_list::remove, removed_routine);
    std::exit(0);
  }
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  EXPECT_EQ(test::read_file(ends), "first second ");
  EXPECT_EQ(DosExitList(exit_list::remove, removed_routine), dos_rc::invalid_parameter);
}

TEST(ProcessSemaphore, IsTakenAgainByItsHolderAndWaitedForByOthers) {
  // The length is given and the other fields become zero, so the semaphore starts out free.
  FileSystemSemaphore semaphore{14};
  ASSERT_EQ(DosFSRamSemRequest(&semaphore, -1), 0);
  ASSERT_EQ(DosFSRamSemRequest(&semaphore, 0), 0) << "the holder takes it again";
  Result other = 0;
  // Another thread has to ask, as this one would simply nest a third time.
  std::thread([&] { other = DosFSRamSemRequest(&semaphore, 10); }).join();
  EXPECT_EQ(other, dos_rc::semaphore_timeout);
  std::thread([&] { other = DosFSRamSemClear(&semaphore); }).join();
  EXPECT_EQ(other, dos_rc::access_denied) << "only the holder releases it";
  ASSERT_EQ(DosFSRamSemClear(&semaphore), 0);
  ASSERT_EQ(DosFSRamSemClear(&semaphore), 0);
  std::thread([&] {
    other = DosFSRamSemRequest(&semaphore, -1);
    DosFSRamSemClear(&semaphore);
  }).join();
  EXPECT_EQ(other, 0);
  ProcessIds ids;
  ASSERT_EQ(DosGetPID(&ids), 0);
  EXPECT_EQ(ids.process, static_cast<std::uint16_t>(getpid()));
}

TEST(FileLimit, IsRaisedAndNeverLowered) {
  rlimit before{};
  getrlimit(RLIMIT_NOFILE, &before);
  // A limit of 1 or more already satisfies this, so nothing may change.
  ASSERT_EQ(DosSetMaxFH(1), 0);
  rlimit after{};
  getrlimit(RLIMIT_NOFILE, &after);
  EXPECT_EQ(after.rlim_cur, before.rlim_cur);
  // Raising is tried where the hard limit leaves room. The last condition keeps the new value
  // within 16 bits: 65534 + 1 still fits.
  if (before.rlim_max != RLIM_INFINITY && before.rlim_cur < before.rlim_max && before.rlim_cur < 65535) {
    ASSERT_EQ(DosSetMaxFH(static_cast<std::uint16_t>(before.rlim_cur + 1)), 0);
    getrlimit(RLIMIT_NOFILE, &after);
    EXPECT_EQ(after.rlim_cur, before.rlim_cur + 1);
  }
}

}  // namespace
}  // namespace qel
