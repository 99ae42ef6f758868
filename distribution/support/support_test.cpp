/*
 * Checks the helpers for messages, retries, reports, call paths and files. The first tests need no
 * node: they fill a record or a Context in memory, call a helper and compare bytes, counts or
 * text. The Support tests run against a node, put files into its data directory and drive the file
 * calls through one Context. Its result carries over from call to call, so an expected failure has
 * to be reported or cleared before the next call can be judged.
 */
#include <cstring>
#include <fstream>

#include "distribution/support/calls.h"
#include "distribution/support/clm_messages.h"
#include "distribution/support/files.h"
#include "logging/testing/support.h"
#include "qel/distribution/msg.h"
#include "tests/node/node.h"

namespace qel::distribution {
namespace {

template <class Record>
ByteSpan bytes_of(Record& record) {
  // A view of the record itself, not a copy, so what CLM_NORMALIZE writes shows up in the caller's
  // fields.
  return {reinterpret_cast<std::byte*>(&record), sizeof record};
}

// Zero bytes where a sender left its C strings, as a program of another language would.
template <std::size_t N>
void zero_end(Text<N>& field, std::string_view text) {
  field = Text<N>::terminated(text);
}

TEST(Normalisation, BlankFillsTheTextFieldsOfEachKindAndSetsItsLength) {
  MoveRequest move{};
  // A code in lower case is matched as well: the length and the blanks below are filled in all the
  // same.
  move.header.code = "lmut";
  zero_end(move.header.reply_to, "QELLMRU2.NODEA");
  zero_end(move.member, "MEMB");
  zero_end(move.file, "C:\\DIR FILE.TXT");
  ASSERT_TRUE(CLM_NORMALIZE(bytes_of(move)));
  EXPECT_EQ(move.header.length, sizeof(MoveRequest));
  // The name has 14 characters, so four blanks fill its 18 places.
  EXPECT_EQ(move.header.reply_to.raw(), "QELLMRU2.NODEA    ");
  EXPECT_EQ(move.member.raw(), "MEMB    ");
  EXPECT_EQ(move.file.raw().find('\0'), std::string_view::npos);
  // A number is no text: the request number stays as it was.
  EXPECT_EQ(move.header.request_number, 0);

  TransferRequest transfer{};
  transfer.header.code = "LMDR";
  transfer.header.length = 7;
  zero_end(transfer.header.file, "MEMB");
  zero_end(transfer.answer_to, "QELDSRDR.NODEB");
  ASSERT_TRUE(CLM_NORMALIZE(bytes_of(transfer)));
  EXPECT_EQ(transfer.header.length, 7) << "an LMDR's length is not in the length table";
  EXPECT_EQ(transfer.header.file.raw().substr(0, 6), "MEMB  ");
  // The name ends at byte 13, so byte 15 would be a blank if the field had been filled.
  EXPECT_EQ(transfer.answer_to.raw()[15], '\0') << "an LMDR's answer name is not normalised";
}

// A message shorter than its code's length would be written beyond its end; it is left alone.
TEST(Normalisation, RefusesAMessageShorterThanItsKind) {
  std::array<std::byte, 100> request{};
  std::memcpy(request.data(), "DSRP", 4);
  EXPECT_FALSE(CLM_NORMALIZE(request));
  EXPECT_EQ(request[5], std::byte{0});
  EXPECT_FALSE(CLM_NORMALIZE(ByteSpan(request).first(sizeof(BlockHeader) - 1)));
  std::memcpy(request.data(), "LMDS", 4);
  // LMDS has no fixed length, so the header alone is enough, whereas DSRP needs its whole record.
  EXPECT_TRUE(CLM_NORMALIZE(ByteSpan(request).first(sizeof(BlockHeader))));
  EXPECT_EQ(length_of("DSRP"), sizeof(FileRequest));
  EXPECT_EQ(length_of("LMDS"), std::nullopt);
}

TEST(Templates, DescribeEachMessageByItsFields) {
  const Template* move = template_for("LMUT");
  ASSERT_NE(move, nullptr);
  // The group, twelve fields and the end.
  EXPECT_EQ(move->elements().size(), 14u);
  // Index 0 is the group, so index 11 is the eleventh field and index 12 the last one, with the
  // end at 13.
  EXPECT_EQ(move->elements()[11].type, DataType::characters);
  EXPECT_EQ(move->elements()[11].repeat, 8);
  EXPECT_EQ(move->elements()[12].type, DataType::i16);
  EXPECT_EQ(template_for("LMDS")->elements().size(), 10u);
  EXPECT_EQ(template_for("XXXX"), nullptr);
}

// The retry rule: how many attempts each kind of failure gets, and what it leaves for the report.
TEST(RetryRule, TriesAgainOnlyWhatAnotherAttemptMayMend) {
  struct Case {
    Result failure;
    int attempts;
    int expected;
  };
  // 1201 and 310 stop after the first attempt although 16 are allowed, while 102 uses up whatever
  // it is given.
  for (const Case& test : {Case{1201, 16, 1}, Case{310, 16, 1}, Case{102, 16, 16}, Case{102, 1, 1}}) {
    Context context;
    ResourceBlock target;
    target.set("QELDSRDS.NODEA");
    int attempts = test.attempts, made = 0;
    do {
      // Each round acts as a call that fails in the same way. The first attempt counts too, so an
      // allowance of 16 gives 16 rounds, not 17.
      ++made;
      context.result = test.failure;
    } while (CLM_RETRY(context, target, attempts));
    EXPECT_EQ(made, test.expected) << test.failure;
    EXPECT_EQ(context.report.kind, ReportKind::call_failed);
    ASSERT_EQ(context.report.insert_count, 4);
    std::uint16_t result = 0;
    // The first insert holds the result as two raw bytes, not as digits, so it is copied out; the
    // third holds the target's name as a C string.
    std::memcpy(&result, context.report.values[0].data(), 2);
    EXPECT_EQ(result, test.failure);
    EXPECT_STREQ(context.report.values[2].data(), "QELDSRDS.NODEA");
  }
}

TEST(Reports, NameTheirMessageAndPath) {
  EXPECT_EQ(CLM_MSGID("CLM", 3252).raw(), "CLM3252 ");
  EXPECT_EQ(CLM_MSGID("CLM", 58).raw(), "CLM0058 ");
  // The number has four places: 58 is filled up with zeros, and 12345 keeps only its first four
  // digits.
  EXPECT_EQ(CLM_MSGID("CLM", 12345).raw(), "CLM1234 ");

  Context context;
  {
    const Traced main(context, TraceId::DRMAIN), pipeline(context, TraceId::DRPRPP),
        answer(context, TraceId::DRSERR), send(context, TraceId::TSEND);
    // Has to happen inside the block: the Traced objects take their entries off again as they end,
    // and only the saved copy keeps the path.
    context.save_trace();
  }
  EXPECT_EQ(context.trace.depth, 0);
  EXPECT_EQ(call_path(context.saved_trace), "\\DRMAIN\\DRPRPP\\DRSERR\\TSEND");
  Trace deep;
  deep.depth = deepest_trace;
  deep.ids.fill(static_cast<std::uint8_t>(TraceId::DCREATETH));
  // Each level takes 10 characters with its backslash, so the path is cut inside the tenth name.
  EXPECT_EQ(call_path(deep).size(), 99u);
}

TEST(FileFields, NameTheirPathByDirectoryNameAndExtension) {
  // What follows the file name after a blank is dropped. A name before an extension is cut to 8
  // characters, but one without a dot stays whole, and a field that starts with a slash names no
  // file.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"C:\\DIR FILE.TXT -V", "C:\\DIR\\FILE.TXT"},
      {"C:\\DIR\\FILE.TXT", "C:\\DIR\\FILE.TXT"},
      {"C:\\DATA IN.BIN /T", "C:\\DATA\\IN.BIN"},
      {"C:\\DATA LONGERNAME12", "C:\\DATA\\LONGERNAME12"},
      {"C:\\DATA LONGERNAME.X", "C:\\DATA\\LONGERNA.X"},
      {"/C:\\DATA IN.BIN", ""},
      {"", ""},
  };
  for (const auto& [field, path] : cases) EXPECT_EQ(path_of(FileField(field).raw()), path) << field;
  EXPECT_TRUE(is_text_transfer("C:\\DATA IN.BIN /T"));
  EXPECT_FALSE(is_text_transfer("C:\\DATA IN.BIN"));
}

class Support : public test::NodeTest {
 protected:
  void SetUp() override {
    NodeTest::SetUp();
    context.own.set(self.name());
  }

  void put(const std::string& name, std::string_view bytes) const {
    std::ofstream(node.data() / name, std::ios::binary) << bytes;
  }
  std::string content(const std::string& name) const { return test::read_file(node.data() / name); }

  Context context;
};

// Where no handler serves ALERT.LMDS, the report goes to the base logger, once, with the call path.
TEST_F(Support, ReportsAFailureOnceAndThenGoesOn) {
  ASSERT_EQ(node.qel({"undefine", std::string(alert_destination)}).exit_code, 0);
  {
    // Ends before LMALRT runs, so the path found in the record must have been saved when the open
    // failed.
    const Traced main(context, TraceId::DRMAIN);
    std::optional<OpenFile> file;
    TOPENF(context, "rb", "C:\\ MISSING.BIN", file, persistently);
  }
  EXPECT_EQ(context.result, msg::open_failed);
  LMALRT(context);
  EXPECT_FALSE(context.failed());
  EXPECT_EQ(context.report.kind, ReportKind::none);
  // Nothing is left to report by now, which is why a single record is expected below.
  LMALRT(context);
  ASSERT_TRUE(test::gets_logged(self, msg::alert_not_raised));
  const auto records = test::logged(self, msg::alert_not_raised);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(std::stoi(records[0].number.str()), msg::open_failed);
  EXPECT_NE(records[0].text.view().find("\\DRMAIN\\TOPENF"), std::string_view::npos)
      << records[0].text.view();
}

TEST_F(Support, DoesNothingWhileAFailureStands) {
  put("keep.txt", "kept");
  context.result = rc::timed_out;
  // The file is there to be deleted, so its survival shows that the standing result held the call
  // back.
  DFDELETE(context, "C:\\ KEEP.TXT", once);
  EXPECT_EQ(content("keep.txt"), "kept");
  EXPECT_EQ(context.result, rc::timed_out);
}

// A moved file replaces its target in one step; until then the old one stays.
TEST_F(Support, WritesATemporaryFileOnTheTargetsDriveAndMovesItIntoPlace) {
  put("target.bin", "old");
  const std::string temporary = DTEMPF(context, "C:\\ TARGET.BIN");
  ASSERT_FALSE(context.failed());
  // The same drive as the target, since a rename can replace a file in one step only within one
  // file system.
  EXPECT_EQ(temporary.substr(0, 3), "C:\\");
  std::optional<OpenFile> file;
  TOPENF(context, "wb", temporary, file, once);
  ASSERT_TRUE(file);
  const std::string data(100'000, 'x');
  DFWRIT(context, *file, std::as_bytes(std::span(data)), false);
  DFCLOS(context, file);
  ASSERT_FALSE(context.failed());
  EXPECT_EQ(content("target.bin"), "old");
  DFMOVE(context, temporary, "C:\\ TARGET.BIN", once);
  ASSERT_FALSE(context.failed());
  EXPECT_EQ(content("target.bin"), data);
  EXPECT_FALSE(platform::file_exists(temporary));

  std::optional<OpenFile> source;
  TOPENF(context, "rb", "C:\\ TARGET.BIN", source, once);
  std::array<std::byte, 60'000> block;
  // Of the 100,000 bytes the first read fills the block with 60,000, the second gets the other
  // 40,000, and at the end of the file a read gives 0.
  EXPECT_EQ(DFREAD(context, *source, block, false), block.size());
  EXPECT_EQ(DFREAD(context, *source, block, false), data.size() - block.size());
  EXPECT_EQ(DFREAD(context, *source, block, false), 0u);
}

TEST_F(Support, RefusesPathsOutsideTheDrives) {
  put("in.bin", "x");
  // In turn a path that climbs above the drive, a file of drive C sought on drive Q, and a missing
  // file; all three give the same result.
  for (std::string_view field : {"C:\\..\\NODE.TOML", "Q:\\ IN.BIN", "C:\\ NOTHERE.BIN"}) {
    std::optional<OpenFile> file;
    TOPENF(context, "rb", field, file, once);
    EXPECT_EQ(context.result, msg::open_failed) << field;
    EXPECT_FALSE(file);
    // Otherwise the old result would still stand and satisfy the next check, whatever TOPENF did.
    context.clear_failure();
  }
  // Here the source is good and only the target leaves the drive; the source must survive the
  // refusal.
  DFMOVE(context, "C:\\IN.BIN", "C:\\.. IN.BIN", once);
  EXPECT_EQ(context.result, msg::move_failed);
  EXPECT_EQ(content("in.bin"), "x");
}

}  // namespace
}  // namespace qel::distribution
