/*
 * Merges small sources held as text and checks the records, the library and the fault messages
 * that come out. Most cases build on the shared sources keys and jobs, to which a test adds a
 * source of its own. The library is checked by parsing it again, so what is tested is the text
 * that a reader of it would get. The last test merges an example cut out of the guide with real
 * source files.
 */
#include "operator/screen_tool/screens.h"

#include <gmock/gmock.h>

#include <fstream>
#include <sstream>

#include "platform/dialog/formats/panel.h"

namespace qel::screens {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Defines the three key sets that panels fall back on when they name none; without them the panels
// of the other sources would be faulty.
const Source keys{"keys", R"(
keys STD
  F1 %HELP Help "Help"
  F10 %ACTIONS Actions "Action bar"
keys MENU
  use STD
  SF10 %ABORT - "Stop"
keys DIALOG
  use STD
)"};

const Source jobs{"jobs", R"(
data JOBDATA 40
  NAME 0 C3
  JOB 4 I2 D x3
  OWNER 14 C3 x3
  %FLAGS 36 C4
view JOBS "Jobs" to JOBS.QELNODE data JOBDATA
  menu TOOLS cursor NAME
panel JOBS
| Name [a__]
| {b__} {c__}
  a NAME upper
  b JOB rows 2
  c OWNER rows 2
  help "Lists jobs."
menu TOOLS "Tools" menu TOP order 10
  help "Tools."
menu EMPTY "Nothing yet" menu TOP
  help "Nothing."
menu TOP "Top"
  choice "Stop" %ABORT
  help "Top."
)"};

TEST(Screens, DataDefinitionsCoverEveryByteInOrder) {
  Source many{"many", "data MANY 30\n"};
  for (int offset = 0; offset < 30; offset += 2) {
    many.text += "  F" + std::to_string(offset) + " " + std::to_string(offset) + " C1\n";
  }
  const Screens merged = merge({keys, jobs, many});
  ASSERT_THAT(merged.errors, IsEmpty());
  ASSERT_EQ(merged.data.size(), 4U);

  const definitions::DataRecord& record = merged.data[0];
  std::string layout;
  for (const auto& field : std::span(record.fields, record.field_count)) {
    layout += field.name.str() + ":" + field.type +
              std::to_string(field.element_length * field.element_count) + " ";
  }
  // Bytes without a name are named after their offset. JOB takes bytes 4 to 9, with its two index
  // words at 10 and 12. OWNER ends at byte 22, so 23 is a gap and its index words start at the
  // even offset 24.
  EXPECT_EQ(layout, "NAME:C3 $3:C1 JOB:I6 $10:I2 $12:I2 OWNER:C9 $23:C1 $24:I2 $26:I2 $28:C8 %FLAGS:C4 ");
  EXPECT_EQ(record.fields[5].vertical_index.view(), "$24");
  // MANY has 15 named bytes and 15 gaps. Its first record gives the count of all 30, though the
  // fields run on: F28, the 29th, opens the third record, whose key ends in 02.
  EXPECT_EQ(as_text(bytes_of(merged.data[3].key)), "MANY    02");
  EXPECT_EQ(merged.data[1].field_count, 30);
  EXPECT_EQ(merged.data[3].fields[0].name.view(), "F28");
}

TEST(Screens, ViewsJoinTheMenusThatTheyName) {
  const Screens merged = merge({keys, jobs});
  ASSERT_THAT(merged.errors, IsEmpty());
  std::map<std::string, dialog::Panel> panels;
  for (const auto& block : dialog::split_blocks("", merged.library))
    panels[block.name] = dialog::parse_panel(block);
  const auto command = [](const char* name) { return testing::Field(&dialog::Choice::command, name); };
  // TOP does not offer EMPTY, which leads nowhere, and the listed TOOLS comes before the menu's
  // own choice.
  EXPECT_THAT(panels["TOP"].choices, ElementsAre(command("TOOLS"), command("%ABORT")));
  EXPECT_THAT(panels["TOOLS"].choices, ElementsAre(command("JOBS")));
  // The source does not say so: the word was added to the line of JOB when the panel was checked.
  EXPECT_TRUE(panels["JOBS"].fields[1].number);
  // Blocks are made in order of name, so the last panel and the last view are both TOP.
  EXPECT_EQ(merged.panel_tables.back().key_set.view(), "MENU");
  EXPECT_EQ(merged.views.back().kind, definitions::ViewKind::menu);
}

TEST(Screens, FaultsAreReportedWithTheirPlace) {
  // The faulty source is merged last, so a name that it shares with jobs is reported against it.
  // In the fourth case A fills bytes 0 to 2 and its index words 4 to 7, so B at 7 hits the second
  // one. In the fifth, D is shown on JOBS beside JOBDATA, and so must have the panel's JOB too.
  const std::pair<const char*, const char*> cases[] = {
      {"panel JOBS", "x:1: panel JOBS is also at jobs:9"},
      {"data D 4\n  A 0 C3\n  B 2 C1", "x:3: B overlaps A"},
      {"data D 4\n  A 2 I4", "x:2: A ends beyond the data"},
      {"data D 9\n  A 0 C1 x3\n  B 7 C1", "x:3: B overlaps the index word"},
      {"data D 3\n  NAME 0 C3\n  shown JOBS", "JOB of data D is missing"},
      {"view V \"V\" to A.B panel NONE data JOBDATA", "x:1: there is no panel NONE"},
      {"view V \"V\" to A.B panel JOBS data JOBDATA menu JOBS", "there is no menu JOBS"},
      {"view V \"V\" to A.B panel JOBS data JOBDATA cursor X", "has no field X"},
      {"view V \"V\" to A.B panel JOBS data JOBDATA process Y buffer N", "needs buffer Y"},
      {"panel P popup data JOBDATA\n|{a_}\n  a NAME",
       "x:3: panel P: NAME of data JOBDATA is 3 wide, but is drawn 2"},
      {"panel P popup data JOBDATA\n|{a__}\n  a OWNER rows 4", "fewer elements"},
      {"panel P popup\n|{a__}\n  a NAME", "where NAME comes from"},
      {"panel P popup\n|{a__}", "x:2: field a is not described"},
      {"panel P popup\n  a %NODE", "x:2: field a is not in the picture"},
      {"panel P popup\n|{a}\n  a %TEXT rows 17 cut", "has 17 rows, but room for 16"},
      {"panel P", "needs help"},
      {"panel P keys NONE help \"H\"", "there is no keys NONE"},
      {"panel P help unless %NOSUCH \"H\"", "depends on %NOSUCH, which is not a variable of the session"},
      {"panel P help \"H\" action Go \"On\" NONE", "there is no view NONE"},
      {"keys K\n  F1 %HELP Help \"Help\"", "F10 must be %ACTIONS"},
      {"keys K\n  use K", "K uses itself"},
      {"menu M \"M\" menu M\n  help \"H\"", "M is listed in itself"},
  };
  for (const auto& [text, error] : cases) {
    EXPECT_THAT(merge({keys, jobs, {"x", text}}).errors, testing::Contains(HasSubstr(error))) << text;
  }
}

// A file that cannot be opened gives an empty text and no error here.
Source read_source(const std::string& path) {
  std::ifstream file(path);
  return {path, (std::ostringstream() << file.rdbuf()).str()};
}

// A newcomer copies the example of the guide and builds it beside the system's own screens.
TEST(Screens, TheGuidesExampleBuilds) {
  const Source guide = read_source(SOURCES "/docs/screens.md");
  const std::size_t begin = guide.text.find("```\ndata ");
  ASSERT_NE(begin, std::string::npos);
  const std::size_t end = guide.text.find("```", begin + 3);
  // Skips the opening fence and its line break, four characters, and stops before the closing
  // fence.
  const Source example{"the example in docs/screens.md", guide.text.substr(begin + 4, end - begin - 4)};
  const Screens merged = merge({example, read_source(SOURCES "/operator/definitions/keys.screens"),
                                read_source(SOURCES "/operator/definitions/menus.screens")});
  EXPECT_THAT(merged.errors, IsEmpty());
  EXPECT_THAT(merged.views, testing::Contains(testing::Field(&definitions::ViewRecord::name, "JOBS")));
}

}  // namespace
}  // namespace qel::screens
