/*
 * Drives a LogWriter and the reading functions against a real file of three slots. SetUp opens the
 * file, write() appends one-letter records, and walk() and whole() read them back through the
 * path, so what the tests compare has been through the file. In walk()'s strings each letter is a
 * record's text and the number behind it is the result of that read.
 */
#include "logging/log_file/log_file.h"

#include "tests/bare_node/bare_node.h"

namespace qel::logging {
namespace {

using enum LogFunction;

class LogFile : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(writer.open(path, 3), rc::ok); }

  void write(std::string_view letters) {
    for (const char letter : letters) {
      ASSERT_EQ(writer.append({.text = std::string(1, letter)}, "TOP", "NODE"), rc::ok);
    }
  }

  // What a new reader sees after each function, as "a571 b568".
  std::string walk(std::initializer_list<LogFunction> functions) {
    // Carries the place from one read to the next. The record is shared too, so its "-" stays
    // where a read fills in nothing, as in "-1001".
    U32 position;
    LogRecord record{.text = "-"};
    std::string seen;
    for (const LogFunction function : functions) {
      const Result result = read_log_record(path, function, position, record);
      seen += (seen.empty() ? "" : " ") + record.text.str() + std::to_string(result);
    }
    return seen;
  }

  std::string whole() {
    std::vector<LogRecord> records;
    EXPECT_EQ(read_whole_log(path, records), rc::ok);
    std::string letters;
    for (const LogRecord& record : records) letters += record.text.view();
    return letters;
  }

  test::BareNode node;
  const std::string path = "TEST.LOG";
  LogWriter writer;
};

TEST_F(LogFile, IsWalkedBeforeItWraps) {
  EXPECT_EQ(platform::read_whole_file(path)->size(), 960U);
  EXPECT_EQ(walk({top}), "569");
  write("ab");
  EXPECT_EQ(walk({next, next, next, previous, previous, print_log}), "a568 b570 b570 a571 a571 a201");
  EXPECT_EQ(walk({previous, bottom}), "a571 b570");
  EXPECT_EQ(whole(), "ab");
}

TEST_F(LogFile, IsWalkedWhereverTheOldestRecordLies) {
  write("xyz");
  // Four records go into three slots, so the oldest one moves on by a slot each turn: counted from
  // 0, "a" lies in slot 1, then 2, then 0.
  for (int turn = 0; turn < 3; ++turn) {
    write("-abc");
    EXPECT_EQ(walk({next, next, next, next}), "a571 b568 c570 c570");
    EXPECT_EQ(walk({previous, previous, previous, previous, next}), "c570 b567 a571 a571 b568");
    EXPECT_EQ(whole(), "abc");
  }
}

TEST_F(LogFile, KeepsItsSizeAndPlaceWhenOpenedAgain) {
  write("ab");
  ASSERT_TRUE(writer.close());
  ASSERT_EQ(writer.open(path, 100), rc::ok);
  write("cd");
  // The file keeps its 3 slots in spite of the 100 asked for, so "d" has overwritten "a".
  EXPECT_EQ(whole(), "bcd");
  EXPECT_EQ(writer.header().node, "NODE");
}

TEST_F(LogFile, IsNotUsedWithAForeignOrDamagedHeader) {
  // In turn: a wrong signature, no slots, and a write offset equal to the size of a three-slot
  // file, just past its last byte.
  for (const LogFileHeader& header :
       {LogFileHeader{.slots = 3, .signature = "OTHER"}, LogFileHeader{.slots = 0},
        LogFileHeader{.slots = 3, .write_offset = 960}}) {
    ASSERT_TRUE(platform::File::open(path, platform::OpenMode::update).write_at(0, bytes_of(header)));
    EXPECT_EQ(writer.open(path, 3), logging::msg::log_file_unusable);
    EXPECT_EQ(walk({top}), "-1001");
  }
  platform::remove_file(path);
  EXPECT_EQ(walk({top}), "-1000");
}

}  // namespace
}  // namespace qel::logging
