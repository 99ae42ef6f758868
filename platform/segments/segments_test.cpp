/*
 * Checks named segments across real process borders and the reuse of windows by unnamed ones. The
 * fixture points QEL_NODE at a directory that carries the process id, so test runs side by side
 * stay apart, and forked children inherit it and meet their parent's segments there. A child
 * reports through its exit code: 0 is success, and another number tells which check failed.
 */
#include "platform/segments/segments.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "platform/messages/messages.h"

namespace qel {
namespace {

constexpr const char* name = "\\SHAREMEM\\TESTSEG.NSM";

class NamedSegments : public testing::Test {
 protected:
  void SetUp() override {
    directory_ = std::filesystem::temp_directory_path() / ("segments-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory_);
    setenv("QEL_NODE", directory_.c_str(), 1);
  }
  void TearDown() override {
    platform::remove_named_segments(directory_);
    std::filesystem::remove_all(directory_);
  }

  // Runs `body` in a child process and gives its exit code.
  template <class Body>
  int in_child(Body body) {
    // The child leaves by _exit, so it runs neither TearDown nor the exit handlers it has copied
    // from the parent. A child killed by a signal gives -1, which no expected code equals.
    const pid_t child = fork();
    if (child == 0) _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::filesystem::path directory_;
};

TEST_F(NamedSegments, AnotherProcessSeesTheBytesUntilTheOwnerFreesIt) {
  Selector own = 0;
  ASSERT_EQ(DosAllocShrSeg(16, name, &own), rc::ok);
  std::memcpy(segment_address(own), "shared", 6);

  EXPECT_EQ(in_child([] {
              Selector got = 0, again = 0;
              // The lower-case spelling must find the same segment, and a second get must give the
              // same selector.
              if (DosGetShrSeg("\\sharemem\\testseg.nsm", &got) != rc::ok) return 1;
              if (DosGetShrSeg(name, &again) != rc::ok || again != got) return 2;
              return std::memcmp(segment_address(got), "shared", 6) == 0 ? 0 : 3;
            }),
            0);
  EXPECT_EQ(in_child([] {
              Selector other = 0;
              return DosAllocShrSeg(16, name, &other) == dos_rc::already_exists ? 0 : 1;
            }),
            0);

  Selector got = 0;
  ASSERT_EQ(DosGetShrSeg(name, &got), rc::ok);
  // This process is both owner and getter here; its free must end the segment for itself as well
  // as for others.
  ASSERT_EQ(DosFreeSeg(own), rc::ok);
  EXPECT_EQ(DosGetShrSeg(name, &got), dos_rc::file_not_found);
  EXPECT_EQ(in_child([] {
              Selector again = 0;
              return DosGetShrSeg(name, &again) == dos_rc::file_not_found ? 0 : 1;
            }),
            0);
}

TEST_F(NamedSegments, WhatADeadOwnerLeftCanBeMadeAnew) {
  ASSERT_EQ(in_child([] {
              Selector own = 0;
              if (DosAllocShrSeg(16, name, &own) != rc::ok) return 1;
              std::memcpy(segment_address(own), "old", 3);
              return 0;
            }),
            0);
  // The owner is dead by now, yet what it left can still be got until somebody creates the name
  // again.
  Selector left = 0;
  ASSERT_EQ(DosGetShrSeg(name, &left), rc::ok);
  EXPECT_EQ(std::memcmp(segment_address(left), "old", 3), 0);

  Selector made = 0;
  ASSERT_EQ(in_child([] {
              Selector own = 0;
              if (DosAllocShrSeg(16, name, &own) != rc::ok) return 1;
              std::memcpy(segment_address(own), "new", 3);
              // Ends without freeing it.
              return 0;
            }),
            0);
  ASSERT_EQ(DosGetShrSeg(name, &made), rc::ok);
  // The selector stays, but the bytes behind it must be the new owner's, not the old view.
  EXPECT_EQ(made, left);
  EXPECT_EQ(std::memcmp(segment_address(made), "new", 3), 0);
  EXPECT_EQ(DosFreeSeg(made), rc::ok);
}

TEST_F(NamedSegments, NamesOutsideSharedMemoryAreRefused) {
  Selector selector = 0;
  for (const char* bad : {"TESTSEG", "\\SHAREMEM\\", "\\SHAREMEM\\A\\B", "\\SHAREMEM\\A/B", "\\QUEUES\\X"})
    EXPECT_EQ(DosAllocShrSeg(16, bad, &selector), dos_rc::invalid_name) << bad;
  EXPECT_EQ(DosGetShrSeg(nullptr, &selector), dos_rc::invalid_name);
  EXPECT_EQ(DosFreeSeg(0), dos_rc::access_denied);
}

TEST(Segments, AllocatingAndFreeingOverAndOverReusesItsWindows) {
  std::set<Selector> seen;
  for (int round = 0; round < 2000; ++round) {
    Selector selector = 0;
    ASSERT_EQ(DosAllocSeg(static_cast<std::uint16_t>(100 + round % 900), &selector, 3), rc::ok);
    auto* bytes = static_cast<unsigned char*>(segment_address(selector));
    // The last round wrote a 1 at this place, so a 0 shows that a reused window is zeroed.
    ASSERT_EQ(bytes[0], 0);
    bytes[0] = 1;
    seen.insert(selector);
    ASSERT_EQ(DosFreeSeg(selector), rc::ok);
    EXPECT_EQ(DosFreeSeg(selector), dos_rc::access_denied);
  }
  EXPECT_EQ(seen.size(), 1U);

  std::vector<Selector> held(64);
  // Size 0 asks for 64 KiB; with 64 of these held, even 16 bytes more must be refused.
  for (Selector& selector : held) ASSERT_EQ(DosAllocSeg(0, &selector, 3), rc::ok);
  Selector one_more = 0;
  EXPECT_EQ(DosAllocSeg(16, &one_more, 3), dos_rc::not_enough_memory);
  for (const Selector selector : held) EXPECT_EQ(DosFreeSeg(selector), rc::ok);
}

}  // namespace
}  // namespace qel
