/*
 * Checks how user interface definitions get from the node's settings into core memory and how
 * QEL_VALIDATE starts them. The fixture defines one definition whose server starts on demand and
 * two whose servers cannot be reached, plus an alias and the windows settings. The tests go
 * through the start helper, compare the results and then look at the entries, the server processes
 * and the windowed segment.
 */
#include "tests/node/node.h"

namespace qel {
namespace {

class UiDefinitions : public test::NodeTest {
 protected:
  void prepare() override {
    node.define(
        "[[program]]\nname = 'UISERVER'\nprogram = 'echo_server'\non_demand = true\n"
        "[[ui_definition]]\nname = 'APPUI'\nserver = 'UISERVER'\n"
        "set_a = ['C:\\PANELS\\FIRST.PAN', 'SECOND.PAN']\nset_b_word = 7\n"
        "library = 'C:\\LIB\\UDEFDEMO'\nfurther_name = 'HELPER.NODEA'\n"
        "[[program]]\nname = 'IDLE'\nprogram = 'echo_server'\n"
        "[[ui_definition]]\nname = 'LOST'\nserver = 'IDLE'\n"
        "[[ui_definition]]\nname = 'AFAR'\nserver = 'QELUIR00.FARAWAY'\n"
        "[[alias]]\nname = 'APPALIAS.QELNODE'\ntarget = 'APPUI'\n"
        "[windows]\nalert_indication = true\nfiles = ['C:\\NODE.PAN', 'D:\\MORE\\X.PAN']\n");
  }

  // The definition's entry as QEL_VALIDATE hands it back, with its lock given up again.
  Result start(const char* name, DirectoryEntry*& entry) {
    DirectoryEntry* locked = nullptr;
    const Result result = QEL_VALIDATE(nullptr, name, Validation::ui_definition, &locked, &entry);
    if (result == rc::ok) {
      EXPECT_EQ(locked, entry);
      // Takes over the lock that QEL_VALIDATE left held and frees it at the end of this block.
      // Otherwise the later Locked on the same entry would meet a lock still held.
      const Locked lock(std::adopt_lock, locked->lock);
    }
    return result;
  }
};

TEST_F(UiDefinitions, StartingOneStartsItsServerAndMarksItStartedUntilItsLastUseIsGivenBack) {
  DirectoryEntry* entry = test::find_resource("APPUI");
  ASSERT_NE(entry, nullptr);
  const auto& record = *entry->live<UiDefinitionRecord>();
  EXPECT_EQ(record.id.name, "APPUI.NODEA");
  EXPECT_EQ(record.owner, "UISERVER.NODEA");
  // The settings give no word for set_a, so 200 is the default, while set_b has the 7 written
  // there.
  EXPECT_EQ(record.set_a.word, 200);
  // A path is split after its last backslash, which stays with the directory; a bare file name
  // leaves the directory empty.
  EXPECT_EQ(record.set_a.files[0].directory, "C:\\PANELS\\");
  EXPECT_EQ(record.set_a.files[0].name, "FIRST.PAN");
  EXPECT_EQ(record.set_a.files[1].directory, "");
  EXPECT_EQ(record.set_a.files[1].name, "SECOND.PAN");
  EXPECT_EQ(record.set_b.word, 7);
  EXPECT_EQ(record.set_b.files[0].name, "");
  EXPECT_EQ(record.library.directory, "C:\\LIB\\");
  EXPECT_EQ(record.library.name, "UDEFDEMO");
  EXPECT_EQ(record.further_name, "HELPER.NODEA");
  EXPECT_FALSE(entry->started());

  DirectoryEntry* started = nullptr;
  // The alias leads to its target, so the entry handed back is that of APPUI.
  ASSERT_EQ(start("APPALIAS.QELNODE", started), rc::ok);
  EXPECT_EQ(started, entry);
  EXPECT_TRUE(entry->started());
  EXPECT_TRUE(test::wait_until_started("UISERVER"));

  {
    const Locked lock(entry->lock);
    EXPECT_EQ(QEL_PURGE_CB(entry), rc::ok);
  }
  EXPECT_FALSE(entry->started());
  // Giving back the last use stops the definition but leaves its entry in the directory.
  EXPECT_EQ(test::find_resource("APPUI"), entry);
}

TEST_F(UiDefinitions, OneWhoseServerCannotBeReachedStaysStopped) {
  // IDLE is not marked to start on demand, AFAR's server is on a node that is not known, NOWHERE
  // has no definition, and UISERVER is a program.
  const std::pair<const char*, Result> cases[] = {{"LOST.QELNODE", rc::not_running},
                                                  {"AFAR.QELNODE", rc::unknown_destination},
                                                  {"NOWHERE.QELNODE", rc::unknown_destination},
                                                  {"UISERVER.QELNODE", rc::wrong_kind}};
  for (const auto& [name, expected] : cases) {
    DirectoryEntry* entry = nullptr;
    EXPECT_EQ(start(name, entry), expected) << name;
  }
  EXPECT_FALSE(test::find_resource("LOST")->started());
  // UISERVER could start on demand, but asking for it as the wrong kind must not start it.
  EXPECT_EQ(test::process_of("UISERVER"), 0);
  EXPECT_EQ(test::process_of("IDLE"), 0);
}

TEST_F(UiDefinitions, TheWindowsSettingsNameTheNodesPanelFiles) {
  const auto& segment = *locate_segment<WindowedUiSegment>();
  EXPECT_EQ(segment.alert_indication, 1);
  EXPECT_EQ(segment.files[0].directory, "C:\\");
  EXPECT_EQ(segment.files[0].name, "NODE.PAN");
  EXPECT_EQ(segment.files[1].directory, "D:\\MORE\\");
  EXPECT_EQ(segment.files[1].name, "X.PAN");
  EXPECT_EQ(segment.files[2].name, "");
}

}  // namespace
}  // namespace qel
