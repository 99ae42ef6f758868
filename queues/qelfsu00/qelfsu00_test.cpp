#include <gmock/gmock.h>

#include "logging/testing/support.h"
#include "queues/qelfsu00/panels.h"

namespace qel::queues {
namespace {

using testing::ContainsRegex;
constexpr std::string_view utility = "QELFSU00.QELNODE";

// Stands in for a session, whose panel data change with the data definition.
class FileUtility : public test::PrintersTest {
 protected:
  void SetUp() override {
    PrintersTest::SetUp();
    ASSERT_EQ(command("QELFSV00"), rc::ok);
    ASSERT_EQ(data<MainPanel>().FILENODE, node.name());
    EXPECT_EQ(command("%FLCREAT"), rc::bad_file_name);
    data<MainPanel>().FILENAME = "parts.vqf";
    // A refusal keeps the pop-up and what was typed, with the cursor at the field to mend.
    EXPECT_EQ(create(4), msg::bad_file_organisation);
    EXPECT_EQ(header.SDBPTBL, "QELFSP50");
    EXPECT_EQ(header.SDBCFLD, "ORGANIS");
    data<MainPanel>().ORGANIS = 1;
    data<MainPanel>().SLOTS = 0;
    EXPECT_EQ(command(""), rc::bad_argument);
    EXPECT_EQ(header.SDBCFLD, "SLOTS");
    EXPECT_EQ(data<MainPanel>().LARGEST, 10);
    data<MainPanel>().SLOTS = 30;
    ASSERT_EQ(command(""), msg::file_created);
    EXPECT_EQ(header.SDBPTBL, first_panel<MainPanel>);
  }

  Result create(std::uint16_t organisation) {
    EXPECT_EQ(command("%FLCREAT"), rc::ok);
    MainPanel& panel = data<MainPanel>();
    panel.SLOTS = 30;
    panel.LARGEST = 10;
    panel.ORGANIS = organisation;
    panel.KIND = 6;
    return command("");
  }

  Result command(std::string_view word, std::int16_t key = screen_key::enter) {
    header.SDBCMD = word;
    header.SDBKEY = key;
    const std::string screen = std::string(as_text(bytes_of(header))) + panel_ + carried_;
    Call call = self.call(utility, test::patience);
    MessageHeader* received = nullptr;
    const Result result =
        QEL_SCRNIN(&call, record_in<ScreenHeader>(text_bytes(screen)), screen.size(), &received);
    const Message answer(received);
    if (result != rc::ok) return result;
    ScreenData& output = *screen_data(*answer);
    header = output.header;
    panel_ = as_text(output.panel());
    carried_ = as_text(output.carried());
    inserts = as_text(output.inserts());
    return header.SDBMSGNO;
  }
  void back_to_main() {
    ASSERT_EQ(command("%BACK", screen_key::f1 + 1), rc::ok);
    ASSERT_EQ(header.SDBPTBL, first_panel<MainPanel>);
  }

  template <class Panel>
  Panel& data() {
    if (header.SDBDDEF != Panel::name || panel_.size() != sizeof(Panel)) throw std::logic_error("other data");
    return *reinterpret_cast<Panel*>(panel_.data());
  }

  template <class Panel>
  Result print(bool spooled) {
    EXPECT_EQ(command("%PRINT"), rc::ok);
    data<Panel>().PRNTRSNM = test::first_printer;
    if (!spooled) data<Panel>().SPOOLRSN = "";
    return command("");
  }

  RecordFile file() const { return {"parts.vqf", self.name()}; }
  void add_and_lock(int count) {
    for (int i = 1; i <= count; ++i) {
      StoredRecord record{.key = "KEY" + std::to_string(i), .data = "data"};
      ASSERT_EQ(file().add(record), rc::ok);
      ASSERT_EQ(file().read(record, FileOption::lock), rc::ok);
    }
  }

  ScreenHeader header{.SDBVIEW = "QELFSV00", .SDBPTBL = first_panel<MainPanel>};
  std::string inserts;

 private:
  std::string panel_, carried_;
};

TEST_F(FileUtility, LocksAreListedPrintedAndReleased) {
  add_and_lock(22);
  ASSERT_EQ(command("%FLLOCKS"), msg::file_locks_listed);
  EXPECT_EQ(data<LockPanel>().HOLDERS[0], self.name());
  EXPECT_EQ(data<LockPanel>().RECKEYS[19], "KEY20");
  ASSERT_EQ(print<LockPanel>(false), msg::file_locks_printed);
  EXPECT_THAT(printed(), ContainsRegex("   20 +KEY20 +TESTER.NODEA"));

  for (const std::uint16_t number : {2, 25}) {
    ASSERT_EQ(command("%RELAREC"), rc::ok);
    data<LockPanel>().RECNUM = number;
    ASSERT_EQ(command(""), msg::record_lock_released);
    EXPECT_EQ(data<LockPanel>().RECKEYS[1], "KEY3");
    EXPECT_EQ(data<LockPanel>().RECKEYS[18], "KEY20");
    EXPECT_TRUE(data<LockPanel>().RECKEYS[19].blank());
  }
  StoredRecord released{.key = "KEY2"};
  EXPECT_EQ(RecordFile("parts.vqf", "OTHER.QELNODE").read(released, FileOption::lock), rc::ok);
  EXPECT_EQ(command("%RELALLR"), msg::record_locks_released);
  back_to_main();

  FileControlRecord control;
  ASSERT_EQ(file().read_control(control, FileOption::lock), rc::ok);
  ASSERT_EQ(command("%FLLOCKS"), rc::file_locked);
  EXPECT_THAT(inserts, testing::HasSubstr(std::string(self.name())));
  EXPECT_EQ(command("%RELFILE"), msg::file_lock_released);
  back_to_main();
  EXPECT_EQ(command("%FLLOCKS"), msg::no_file_locks);
}

TEST_F(FileUtility, CountersAreShownPrintedAndResetOnlyAfterAYes) {
  add_and_lock(3);
  const auto adds = [this] {
    return data<CounterPanel>().*counter_fields[static_cast<int>(FileFunction::add) - 1];
  };
  ASSERT_EQ(command("%FLSTATS"), msg::file_counters_shown);
  EXPECT_EQ(adds(), "    3");
  EXPECT_EQ(command("", screen_key::escape), rc::no_previous_page);
  for (const char* page : {"QELFSP33", "QELFSP30"}) {
    ASSERT_EQ(command(""), rc::ok);
    EXPECT_EQ(header.SDBPTBL, page);
  }
  ASSERT_EQ(print<CounterPanel>(false), msg::file_counters_printed);
  EXPECT_THAT(printed(), ContainsRegex("Add a record +3\r"));

  for (const bool yes : {false, true}) {
    ASSERT_EQ(command("%RESSTAT"), rc::ok);
    if (yes) data<CounterPanel>().RESET = reset_confirmed;
    EXPECT_EQ(command(""), yes ? msg::file_counters_reset : rc::ok);
    back_to_main();
    ASSERT_EQ(command("%FLSTATS"), msg::file_counters_shown);
    EXPECT_EQ(adds(), yes ? "    0" : "    3");
  }
}

TEST_F(FileUtility, AFileIsExpandedCopiedAndItsSpaceReportSpooled) {
  add_and_lock(3);
  ASSERT_EQ(command("%FLCOPY"), rc::ok);
  ASSERT_EQ(command("%EXPAND"), rc::ok);
  EXPECT_EQ(data<MainPanel>().SLOTS, 30);
  data<MainPanel>().SLOTS = 50;
  ASSERT_EQ(command(""), msg::file_expanded);
  ASSERT_EQ(command("%FLCOPY"), rc::ok);
  EXPECT_EQ(command("%COMPRSS"), msg::file_compressed);
  for (const std::string_view target : {"", "copy.vqf"}) {
    ASSERT_EQ(command("%FLCOPY"), rc::ok);
    ASSERT_EQ(command("%COPY"), rc::ok);
    data<MainPanel>().TARGET = target;
    EXPECT_EQ(command(""), target.empty() ? rc::bad_file_name : rc::file_copied);
  }

  data<MainPanel>().FILENAME = "copy.vqf";
  ASSERT_EQ(command("%FLSPACE"), msg::file_space_shown);
  EXPECT_EQ(data<SpacePanel>().INUSE, "    3");
  EXPECT_EQ(data<SpacePanel>().KIND, "T");
  ASSERT_EQ(print<SpacePanel>(true), msg::file_space_printed);
  EXPECT_TRUE(test::eventually([this] { return testing::Value(printed(), ContainsRegex(" 1 +47\r")); }))
      << printed();
  data<SpacePanel>().KIND = "?";
  EXPECT_EQ(print<SpacePanel>(true), msg::bad_file_kind);
}

TEST_F(FileUtility, FailuresAreShownAndTheNodesOwnFilesAreKnown) {
  EXPECT_EQ(command("%NOSUCH"), rc::function_not_valid);
  for (const bool yes : {false, true}) {
    ASSERT_EQ(command("%FLCLROP"), rc::ok);
    if (yes) data<MainPanel>().CONFIRM = "Y";
    EXPECT_EQ(command(""), yes ? msg::file_opens_cleared : rc::ok);
  }
  for (const char* name : {"qelcbf00.vqf", "qelcbf01.vqf", "qeldqf00.vqf", "qeltqf00.vqf"}) {
    data<MainPanel>().FILENAME = name;
    ASSERT_EQ(command("%FLSPACE"), msg::file_space_shown) << name;
    back_to_main();
  }
  data<MainPanel>().FILENAME = "missing.vqf";
  EXPECT_EQ(command("%FLSTATS"), rc::file_not_found);
  data<MainPanel>().FILENODE = "NOWHERE";
  EXPECT_EQ(command("%FLSTATS"), rc::unknown_destination);
  header.SDBPTBL = "QELFSP31";
  EXPECT_EQ(command(""), msg::nothing_to_print);
}

}  // namespace
}  // namespace qel::queues
