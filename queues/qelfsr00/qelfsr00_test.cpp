/*
 * Tests the record-file server from outside, through RecordFile and, where the raw fields matter,
 * through FileRequest and the QEL_FS calls. Other processes of the node act as second users, and
 * the server itself is stopped, killed or kept from writing to see what survives. The names given
 * to RecordFile matter, since locks belong to the requester's name.
 */
#include <sys/resource.h>

#include <csignal>
#include <thread>

#include "platform/core/node.h"
#include "qel/record_files.h"
#include "tests/node/node.h"

namespace qel {
namespace {

class RecordFiles : public test::NodeTest {
 protected:
  // Creating the same file twice must fail the second time, so an existing file is not
  // overwritten. The limit of 5000 bytes is the one that the tests exceed with 5001.
  static RecordFile create(std::string_view name, std::uint16_t slots, FileKind kind = FileKind::general) {
    const RecordFile file(name, "TESTER.QELNODE");
    FileRequest request = file.request();
    request.slots = slots;
    request.largest_record = 5000;
    request.kind = kind;
    EXPECT_EQ(QEL_FSCREATE(&request), rc::ok);
    EXPECT_EQ(QEL_FSCREATE(&request), rc::file_exists);
    return file;
  }

  static Result add(const RecordFile& file, RecordKey key, std::string data = "data") {
    StoredRecord record{.key = key, .data = std::move(data)};
    return file.add(record);
  }

  static std::string walk(const RecordFile& file, RecordKey key = "") {
    std::string all;
    // read_next() puts the found record's key into `record`, so the key being walked is set again
    // before each step. The number is left alone, as it marks the place reached.
    for (StoredRecord record{.key = key}; file.read_next(record) == rc::ok; record.key = key)
      all += record.data + " ";
    return all;
  }
};

TEST_F(RecordFiles, OneProcessAddsAndAnotherReadsOnceTheServerRuns) {
  ASSERT_EQ(self.stop_resource("QELFSR00.QELNODE", test::patience), rc::ok);
  EXPECT_EQ(RecordFile("a.vqf", "TESTER").open(), rc::no_file_server);
  ASSERT_EQ(self.start_resource("QELFSR00.QELNODE", "", test::patience), rc::ok);
  create("a.vqf", 2);
  EXPECT_TRUE(node.run([] {
                    // Another spelling of the same path: both names must lead to one file.
                    EXPECT_EQ(add(RecordFile("C:\\A.VQF", "WRITER"), RecordKey::terminated("K"), "one"), 0);
                  })
                  .passed());

  const RecordFile file("a.vqf", "TESTER");
  FileRequest request = file.request();
  request.key = "K";
  // "K" lies in slot 1 and slot 2 is free, so the read can succeed only if the key counts and the
  // number does not.
  request.number = 2;
  ASSERT_EQ(QEL_FSREAD_REC(&request), rc::ok);
  EXPECT_EQ(std::string_view(static_cast<char*>(request.record.get()), request.length), "one");
  // The block that came with the answer belongs to the caller, who has to free it.
  EXPECT_EQ(QEL_FREEMAIN(request.record), rc::ok);

  // With two slots and one record, slot 2 is free and slot 3 lies past the end.
  for (auto [record, expected] : {std::pair<StoredRecord, Result>{{.key = "NONE"}, rc::key_not_found},
                                  {{.number = 2}, rc::free_slot},
                                  {{.number = 3}, rc::end_of_file}}) {
    EXPECT_EQ(file.read(record), expected);
  }
  EXPECT_EQ(add(file, "K"), rc::duplicate_key);
  EXPECT_EQ(add(file, "L", std::string(5001, 'x')), rc::record_too_long);
  // The two refused adds took no slot, so "L" still finds slot 2. After that the file is full.
  EXPECT_EQ(add(file, "L"), rc::ok);
  EXPECT_EQ(add(file, "M"), rc::file_full);
  EXPECT_EQ(RecordFile("..\\a.vqf", "TESTER").open(), rc::file_not_found);
  test::write_file(node.data() / "junk.vqf", std::string(5000, 'j'));
  EXPECT_EQ(RecordFile("junk.vqf", "TESTER").open(), rc::file_damaged);
}

TEST_F(RecordFiles, DiskQueueFileKeepsTheOrderOfAddingAcrossReusedSlotsAndACopy) {
  const RecordFile file = create("q.vqf", 3, FileKind::disk_queue);
  // A file of this kind accepts the same key again, where a general file gives rc::duplicate_key.
  for (const char* data : {"first", "second"}) add(file, "A", data);
  add(file, "B", "other");
  EXPECT_EQ(file.remove({.number = 1}), rc::ok);
  add(file, "A", "third");
  // "third" went into slot 1, which "first" had left, yet it comes after "second" in slot 2. The
  // order is that of adding, not of slots.
  EXPECT_EQ(walk(file, "A"), "second third ");

  FileRequest request = file.request();
  request.slots = 4;
  // The three targets take three paths: an empty name enlarges the file in place, its own name in
  // another spelling compresses it, and a new name makes a copy.
  for (const char* target : {"", "Q.VQF", "copy.vqf"}) {
    request.second_file = target;
    EXPECT_EQ(QEL_FSFILE_COPY(&request), rc::ok) << target;
  }
  EXPECT_EQ(QEL_FSFILE_COPY(&request), rc::file_exists);
  const RecordFile copy("copy.vqf", "TESTER");
  // The copy has the four slots of the enlarged file. Three are taken, so "fourth" just fits, and
  // it must be ordered behind the records that were copied.
  EXPECT_EQ(add(copy, "A", "fourth"), rc::ok);
  EXPECT_EQ(walk(copy, "A"), "second third fourth ");
}

// Only the node's supervisor tells of a death: the same notice from an ordinary program releases nothing.
TEST_F(RecordFiles, LockKeepsOthersOutUntilItsHolderDies) {
  const RecordFile file = create("l.vqf", 5);
  add(file, "K");
  test::Signal locked;
  const std::filesystem::path number_file = node.data() / "HOLDER";
  test::Child holder = node.run([&] {
    StoredRecord record{.key = "K"};
    EXPECT_EQ(RecordFile("l.vqf", "HOLDER.QELNODE").read(record, FileOption::lock), rc::ok);
    // The process number is written before the signal, so it is there when the parent goes on.
    test::write_file(number_file, std::to_string(platform::this_process()));
    locked.post();
    test::wait_to_be_killed();
  });
  ASSERT_TRUE(locked.wait());
  StoredRecord record{.key = "K"};
  // A lock does not stop others from reading without one. It stops them from changing the record.
  EXPECT_EQ(file.read(record), rc::ok);
  EXPECT_EQ(file.rewrite(record), rc::record_locked);
  FileRequest request = file.request();
  ASSERT_EQ(QEL_FSREAD_LT(&request), rc::ok);
  EXPECT_EQ(CorePtr<FileLockEntry>(static_cast<FileLockEntry*>(request.record.get()))->holder,
            "HOLDER.NODEA");
  // The notice carries the true process number of the holder, so only its sender can give it away.
  const ProcessEndedData forged{static_cast<std::uint32_t>(std::stoul(test::read_file(number_file)))};
  Message notice = new_message(MessageType::process_ended, self.name(), "QELFSR00.QELNODE", bytes_of(forged));
  ASSERT_EQ(deliver(notice), rc::ok);
  // Served behind the notice, from the same queue.
  EXPECT_EQ(file.rewrite(record), rc::record_locked);
  const Message refusal = self.take(test::patience).message;
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->MSGTYPE, MessageType::refusal);
  holder.kill();
  // The real notice arrives some time after the kill, so the rewrite is tried until it succeeds.
  EXPECT_TRUE(test::eventually([&] { return file.rewrite(record) == rc::ok; }));

  FileControlRecord control;
  // Reading the control record with a lock locks the whole file, which is why the add by another
  // requester below is refused.
  EXPECT_EQ(file.read_control(control, FileOption::lock), rc::ok);
  EXPECT_EQ(control.in_use, 1);
  // The two refused rewrites above were counted as failures due to locks.
  EXPECT_GT(control.counters[static_cast<int>(FailureCounter::locked)], 0);
  EXPECT_EQ(add(RecordFile("l.vqf", "OTHER"), "L"), rc::file_locked);
}

TEST_F(RecordFiles, AChangeNamesTheStepThatFailedAndLeavesTheRecordFreeToLock) {
  const RecordFile file = create("c.vqf", 2), other("c.vqf", "OTHER");
  add(file, "K");
  struct Case {
    const RecordFile& file;
    RecordKey key;
    std::size_t length;
    FileFunction step;
    Result result;
  };
  const RecordFile missing("none.vqf", "TESTER");
  // Each case ends at a different step: the open, the read, the rewrite, and lastly none at all. A
  // length of 7 turns "data" into "dataxxx", while 5001 is one byte over the limit.
  for (const auto& [changed, key, length, step, result] :
       {Case{missing, "K", 1, FileFunction::open, rc::file_not_found},
        Case{file, "NONE", 1, FileFunction::read, rc::key_not_found},
        Case{file, "K", 5001, FileFunction::rewrite, rc::record_too_long},
        Case{file, "K", 7, FileFunction::rewrite, rc::ok}}) {
    const RecordChange change =
        changed.change(key, [&, length = length](std::string& data) { data.resize(length, 'x'); });
    EXPECT_EQ(change.result, result) << length;
    if (result != rc::ok) {
      EXPECT_EQ(change.step, step) << length;
    }
    EXPECT_EQ(change.closed, rc::ok);
    StoredRecord record{.key = "K"};
    // This lock is to be had only if the change gave up its own, also when its rewrite failed.
    EXPECT_EQ(other.read(record, FileOption::lock), rc::ok);
    // Without this close the lock would still stand in the way of the next case.
    EXPECT_EQ(other.close(), rc::ok);
    EXPECT_EQ(record.data, result == rc::ok ? "dataxxx" : "data") << length;
  }
}

TEST_F(RecordFiles, NoAnsweredAddIsLostWhenTheServerIsKilled) {
  const RecordFile file = create("k.vqf", 60'000);
  std::vector<std::string> answered;
  std::atomic<std::size_t> progress = 0;
  std::jthread writer([&](std::stop_token stop) {
    // The number rises even after a failed add. An add cut off by a kill may have been stored
    // without an answer, and trying its key again could give rc::duplicate_key.
    for (int i = 0; !stop.stop_requested(); ++i) {
      const Result result = add(file, std::to_string(i));
      if (result == rc::ok) answered.push_back(std::to_string(i));
      EXPECT_TRUE(result == rc::ok || result == rc::no_file_server) << result;
      progress = answered.size();
    }
  });
  for (int round = 0; round < 5; ++round) {
    // More than ten further answers show that the server is back at work before it is killed
    // again.
    ASSERT_TRUE(test::eventually([&, before = progress.load()] { return progress > before + 10; }));
    test::kill_resource("QELFSR00");
  }
  // Assigning an empty thread asks the old one to stop and joins it, so `answered` can be read
  // from here on without a lock.
  writer = {};
  ASSERT_TRUE(test::wait_until_started("QELFSR00"));
  for (const std::string& key : answered) {
    StoredRecord record{.key = key};
    ASSERT_EQ(file.read(record), rc::ok) << key;
  }
}

TEST_F(RecordFiles, FullDiskGivesAResultAndLeavesWhatWasStored) {
  const RecordFile file = create("f.vqf", 1000);
  add(file, "KEPT");
  const rlimit small{100'000, RLIM_INFINITY};
  // Limits how large a file the server process may write. At 5000 bytes a record, no more than 20
  // fit into 100,000 bytes, so the limit is met long before the 1000 slots are used up.
  ASSERT_EQ(prlimit(test::process_of("QELFSR00"), RLIMIT_FSIZE, &small, nullptr), 0);
  Result result = rc::ok;
  while (result == rc::ok) result = add(file, "", std::string(5000, 'x'));
  // By default the system ends a process that exceeds this limit with a signal. The server has to
  // answer with a result and go on serving, as the read below shows.
  EXPECT_EQ(result, rc::record_write_failed);
  StoredRecord record{.key = "KEPT"};
  EXPECT_EQ(file.read(record), rc::ok);
}

}  // namespace
}  // namespace qel
