/*
 * Tests path lookup and file access against a real temporary directory. The fixture maps drive C
 * to a directory inside that directory, with a secret file beside it, so that a path which escapes
 * the drive would find something. Each test works through system paths and the settings made by
 * the fixture, which are emptied again afterwards.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/core/node.h"
#include "platform/files/file.h"
#include "platform/files/paths.h"
#include "tests/support/support.h"

namespace qel::platform {
namespace {

namespace fs = std::filesystem;

class Files : public testing::Test {
 protected:
  Files() {
    test::write_file(drive_ / "data/in.bin", "inside");
    test::write_file(outside_ / "secret", "outside");
    // The pipe is only named here. The device test makes it.
    use_settings({{"drives", "C", drive_}, {"devices", "LPT1", outside_ / "pipe"}});
  }
  ~Files() override { use_settings({}); }

  // The order matters: each member is built from the one before it, and the temporary directory
  // goes last.
  test::TemporaryDirectory directory_;
  fs::path outside_ = directory_.path();
  // "/" and "a blank" take 8 characters, so the path comes to 200: with 20 for the outer
  // directory, 172 are filled with "x". An outer path longer than 192 would make the count wrap.
  fs::path drive_ = outside_ / ("a blank" + std::string(200 - 8 - outside_.string().size(), 'x'));
};

TEST_F(Files, AreFoundWhateverTheirCase) {
  ASSERT_EQ(drive_.string().size(), 200U);
  test::write_file(drive_ / "Mixed.TXT", "mixed");
  for (const char* path : {"C:\\Data\\In.Bin", "DATA\\IN.BIN   ", "\\data\\..\\data\\.\\in.bin"}) {
    EXPECT_EQ(read_whole_file(path), "inside") << path;
  }
  // The name on disk is not in lower case, so only the search through the directory can find it.
  EXPECT_EQ(read_whole_file("MIXED.txt"), "mixed");
  // A name that differs only in case is the same file, so creating it anew must fail.
  EXPECT_FALSE(File::open("mixed.txt", OpenMode::create_new));
  EXPECT_TRUE(open_stream("c:\\DATA\\IN.BIN", "rb"));
  EXPECT_EQ(search_path("C:\\NONE;C:\\DATA", "IN.BIN"), "C:\\DATA\\IN.BIN");
}

TEST(FileName, IsWhatFollowsTheLastDirectoryOrDrive) {
  for (const auto& [path, name] : {std::pair{"C:\\A\\B.DAT", "B.DAT"},
                                   {"D:B.DAT", "B.DAT"},
                                   {"A/B\\C", "C"},
                                   {"B.DAT", "B.DAT"},
                                   {"C:\\A\\", ""}}) {
    EXPECT_EQ(file_name(path), name) << path;
  }
}

TEST_F(Files, NothingLeavesItsDrive) {
  fs::create_directory_symlink(outside_, drive_ / "out");
  // Its target does not exist, and opening to append would create it outside the drive.
  fs::create_symlink(outside_ / "new", drive_ / "dangling");
  // A link that stays within the drive is allowed, as the last check shows.
  fs::create_directory_symlink(drive_ / "data", drive_ / "in");
  for (const char* path : {"..\\secret", "C:\\DATA\\..\\..\\SECRET", "../secret", "OUT\\SECRET", "DANGLING",
                           "D:\\X", "\\DEV\\COM9", "\\DEV\\../secret", "NONE\\X"}) {
    EXPECT_FALSE(File::open(path, OpenMode::append)) << path;
    EXPECT_FALSE(open_stream(path, "a")) << path;
  }
  EXPECT_EQ(read_whole_file("IN\\IN.BIN"), "inside");
}

TEST_F(Files, DeviceIsExclusiveAndAPipeNeitherBlocksNorSignals) {
  ASSERT_EQ(mkfifo((outside_ / "pipe").c_str(), S_IRWXU), 0);
  EXPECT_FALSE(File::open_device("\\dev\\lpt1"));
  // Without O_NONBLOCK this open would wait for a writer.
  FileDescriptor reader(open((outside_ / "pipe").c_str(), O_RDONLY | O_NONBLOCK));
  const File device = File::open_device("\\dev\\lpt1");
  ASSERT_TRUE(device);
  EXPECT_FALSE(File::open_device("\\DEV\\LPT1"));
  EXPECT_TRUE(device.write(text_bytes("x")));
  // Closes the only reader, so the next write meets a broken pipe. Without the signal held back,
  // the test itself would be killed.
  reader = {};
  EXPECT_FALSE(device.write(text_bytes("x")));
  EXPECT_EQ(errno, EPIPE);
}

}  // namespace
}  // namespace qel::platform
