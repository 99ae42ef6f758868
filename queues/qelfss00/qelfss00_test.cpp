/*
 * Tests the file-services server from the outside, by sending it requests from a test node.
 * `SetUp` creates one small file with three records; the tests then change it through `ask`, which
 * leaves the answer in `request` and `buffer`, and check the effect there or by direct record
 * calls. Answers that carry data are also asked for as a sender of another representation, to
 * cover the encoded form.
 */
#include "qel/file_utility.h"
#include "qel/templates.h"
#include "tests/node/node.h"

namespace qel {
namespace {

using enum FileUtilityFunction;
constexpr std::string_view server = "QELFSS00.QELNODE";

class FileServices : public test::NodeTest {
 protected:
  void SetUp() override {
    NodeTest::SetUp();
    ASSERT_EQ(ask({.function = create,
                   .slots = 5,
                   .largest_record = 20,
                   .organisation = 3,
                   .kind = FileKind::trace}),
              rc::ok);
    // Of the five slots, these take 1 to 3 and leave 4 and 5 free; the lock and space tests count
    // on that.
    for (const char* key : {"A", "B", "C"}) ASSERT_EQ(add(key), rc::ok);
  }

  // A new object for each call. Locks taken through such a temporary outlast it, as the lock test
  // relies on.
  RecordFile file(std::string_view name = "parts.vqf") const { return {name, self.name()}; }
  Result add(const char* key) const {
    StoredRecord record{.key = key, .data = "data"};
    return file().add(record);
  }
  Result read(const char* key, FileOption option = FileOption::none,
              std::string_view name = "parts.vqf") const {
    StoredRecord record{.key = key};
    return file(name).read(record, option);
  }

  // As a sender whose node has that representation.
  Result ask(const FileUtilityRequest& wanted, std::uint16_t representation = own_representation) {
    // Copied to the member because the answer is written over it.
    request = wanted;
    if (request.file.blank()) request.file = "PARTS.VQF";
    request.buffer = buffer;
    // Cleared so that data from an earlier answer cannot satisfy a later check.
    std::ranges::fill(buffer, std::byte{});
    Call call = self.call(server, test::patience);
    if (representation == own_representation) return QEL_FS_UTIL(&call, &request);
    // The message is built by hand because its representation has to be changed before it is sent.
    Message message = new_message(MessageType::file_utility, self.name(), server, bytes_of(request));
    message->MSGARCH = representation;
    return transact(call, std::move(message), &request);
  }

  // `offset` counts bytes, not records.
  template <class Record>
  const Record& returned(std::size_t offset = 0) const {
    return *record_in<Record>(ByteView(buffer).subspan(offset));
  }

  FileUtilityRequest request;
  alignas(2) std::byte buffer[200];
};

constexpr std::uint16_t representations[] = {own_representation, 1};

TEST_F(FileServices, FilesAreCopiedCompressedAndExpandedWithTheirRecords) {
  EXPECT_EQ(ask({.function = create, .slots = 1, .largest_record = 1}), rc::file_exists);
  ASSERT_EQ(ask({.function = copy, .second_file = "copy.vqf"}), rc::ok);
  EXPECT_EQ(read("B", FileOption::none, "copy.vqf"), rc::ok);
  EXPECT_EQ(ask({.function = copy, .second_file = "copy.vqf"}), rc::file_exists);
  EXPECT_EQ(ask({.function = compress}), rc::ok);

  // With A, B and C these fill the five slots, so F is refused until the expansion to six.
  for (const char* key : {"D", "E"}) ASSERT_EQ(add(key), rc::ok);
  ASSERT_EQ(add("F"), rc::file_full);
  ASSERT_EQ(ask({.function = expand, .slots = 6, .largest_record = 20}), rc::ok);
  EXPECT_EQ(add("F"), rc::ok);
  EXPECT_EQ(read("A"), rc::ok);
}

TEST_F(FileServices, LocksAreListedInBothFormsAndReleased) {
  ASSERT_EQ(read("A", FileOption::lock), rc::ok);
  ASSERT_EQ(read("C", FileOption::lock), rc::ok);
  // Two entries of 54 bytes need 108, so this is one byte short.
  EXPECT_EQ(ask({.function = list_locks, .buffer_size = 107}), rc::reply_buffer_too_small);
  for (const std::uint16_t form : representations) {
    ASSERT_EQ(ask({.function = list_locks, .buffer_size = sizeof buffer}, form), rc::ok);
    EXPECT_EQ(request.entries, 2);
    EXPECT_EQ(request.buffer_size, 108);
    EXPECT_EQ(request.buffer, buffer);
    const auto& second = returned<FileLockEntry>(sizeof(FileLockEntry));
    EXPECT_EQ(second.holder, self.name());
    EXPECT_EQ(second.number, 3);
    EXPECT_EQ(second.key, "C");
  }
  // Releases first, then lists. The release goes out in the own form; `form` applies to the list.
  const auto locks_after = [this](FileUtilityRequest release, std::uint16_t form = own_representation) {
    EXPECT_EQ(ask(release), rc::ok);
    EXPECT_EQ(ask({.function = list_locks, .buffer_size = sizeof buffer}, form), rc::ok);
    return request.entries.get();
  };
  EXPECT_EQ(locks_after({.function = release_record, .record_number = 3}), 1);

  FileControlRecord control;
  // Locking the control record takes the lock on the whole file, and so the reset is refused.
  ASSERT_EQ(file().read_control(control, FileOption::lock), rc::ok);
  EXPECT_EQ(ask({.function = reset_counters}), rc::file_locked);
  for (const std::uint16_t form : representations) {
    // Releasing the records leaves the file lock in place, and `entries` holds the marker for it
    // instead of a count.
    EXPECT_EQ(locks_after({.function = release_all_records}, form), FileLockEntry::whole_file);
    EXPECT_EQ(returned<FileLockEntry>().holder, self.name());
  }
  // Zero also shows that the lock on record A went with the earlier release; the marker had hidden
  // that.
  EXPECT_EQ(locks_after({.function = release_file}, 1), 0);
  EXPECT_EQ(request.buffer_size, 0);
  ASSERT_EQ(read("A", FileOption::lock), rc::ok);
  EXPECT_EQ(locks_after({.function = clear_opens}), 0);
}

TEST_F(FileServices, SpaceAndCountersAreReportedInBothForms) {
  // Leaves two free runs, slot 2 and slots 4 to 5, reported as sizes 1 and 2. The head of 24 bytes
  // and two sizes of 4 make 32.
  ASSERT_EQ(file().remove({.key = "B"}), rc::ok);
  EXPECT_EQ(ask({.function = report_space, .buffer_size = 31}), rc::reply_buffer_too_small);
  EXPECT_EQ(ask({.function = report_counters, .buffer_size = 47}), rc::reply_buffer_too_small);
  const auto adds = [this](std::uint16_t form) {
    EXPECT_EQ(ask({.function = report_counters, .buffer_size = 48}, form), rc::ok);
    return returned<FileCounterReport>().counters[static_cast<int>(FileFunction::add)].get();
  };
  for (const std::uint16_t form : representations) {
    ASSERT_EQ(ask({.function = report_space, .buffer_size = 32}, form), rc::ok);
    const auto& space = returned<FileSpaceReport>();
    EXPECT_EQ(space.slots, 5);
    EXPECT_EQ(space.in_use, 2);
    EXPECT_EQ(space.organisation, 3);
    EXPECT_EQ(space.kind, 6);
    EXPECT_EQ(request.entries, 2);
    EXPECT_EQ(returned<U32>(sizeof space), 1U);
    EXPECT_EQ(returned<U32>(sizeof space + sizeof(U32)), 2U);
    // The three adds of `SetUp`; the refused and repeated reports do not alter this count.
    EXPECT_EQ(adds(form), 3);
  }
  ASSERT_EQ(ask({.function = reset_counters}), rc::ok);
  EXPECT_EQ(adds(own_representation), 0);

  // A full file has no runs.
  for (const char* key : {"B", "D", "E"}) ASSERT_EQ(add(key), rc::ok);
  // With no run to report, the head of 24 bytes fits exactly.
  EXPECT_EQ(ask({.function = report_space, .buffer_size = 24}, 1), rc::ok);
}

TEST_F(FileServices, BadRequestsAreAnswered) {
  // Codes that no row of the server's table carries.
  for (const int code : {0, 6, 14})
    EXPECT_EQ(ask({.function = FileUtilityFunction(code)}), rc::unknown_function);
  EXPECT_EQ(ask({.function = compress, .file = "missing.vqf"}), rc::file_not_found);
  for (const std::uint16_t form : representations) {
    Call call = self.call(server, test::patience);
    // One byte short of a request. The error tells the forms apart: a bad argument in the own
    // form, a bad stream in the other.
    Message cut_short = new_message(MessageType::file_utility, self.name(), server, sizeof request - 1);
    cut_short->MSGARCH = form;
    EXPECT_EQ(transact(call, std::move(cut_short), nullptr), form == 0 ? rc::bad_argument : rc::bad_stream);
  }
}

}  // namespace
}  // namespace qel
