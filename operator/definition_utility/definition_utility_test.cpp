// The four utilities, driven by screen input as a session sends it.
#include <gmock/gmock.h>

#include "operator/definition_utility/notices.h"
#include "operator/definitions/placement.h"
#include "operator/qeloiuk0/panel.h"
#include "operator/qeloius0/panel.h"
#include "operator/qeloiuv0/panel.h"
#include "operator/qeloiuv1/panel.h"
#include "qel/nls.h"
#include "qel/queues.h"
#include "spool/testing/printers.h"

namespace qel::definitions {
namespace {

using testing::HasSubstr;

// One session's conversation with a utility.
template <class Panel>
class Conversation {
 public:
  Conversation(const Resource& self, std::string_view utility, std::string_view first_panel,
               std::string carried = {})
      : carried(std::move(carried)), self_(self), utility_(make_name(utility)) {
    header.SDBPTBL = first_panel;
    send("");
  }

  // Gives the number of the answer's message.
  Result send(std::string_view command, std::int16_t key = screen_key::enter) {
    header.SDBCMD = command;
    header.SDBKEY = key;
    header.SDBMSGNO = 0;
    const Message answer = exchange(true);
    if (!answer) return rc::not_served;
    ScreenData& data = *screen_data(*answer);
    header = data.header;
    copy_bytes(writable_bytes_of(panel), data.panel());
    carried = as_text(data.carried());
    inserts = as_text(data.inserts());
    return header.SDBMSGNO;
  }

  Result file(FileChoice choice) {
    send("%FILEOPS");
    panel.file_choice = choice;
    return send("");
  }

  Result print() {
    send("%PRINT");
    EXPECT_FALSE(panel.flags.bits.has(PanelFlag::enter_stays_in_session));
    panel.print = {"", test::first_printer};
    return send("");
  }

  void leave() {
    header.SDBFUNC = ScreenFunction::left;
    exchange(false);
  }

  ScreenHeader header;
  Panel panel;
  std::string carried, inserts;

 private:
  Message exchange(bool answer_wanted) {
    header.SDBCALEN = carried.size();
    const std::string block =
        std::string(as_text(bytes_of(header))).append(as_text(bytes_of(panel).first(header.SDBPDLEN))) +
        carried;
    Call call = self_.call(utility_.view(), test::patience);
    call.answer_wanted = answer_wanted;
    MessageHeader* answer = nullptr;
    EXPECT_EQ(QEL_SCRNIN(&call, record_in<ScreenHeader>(text_bytes(block)), block.size(), &answer), rc::ok);
    return Message(answer);
  }

  const Resource& self_;
  RESNAME utility_;
};

template <class Panel>
struct Refusal {
  void (*spoil)(Panel&);
  Result message;
  const char* field;
};

template <class Panel>
void expect_refusals(Conversation<Panel>& utility, std::string_view command,
                     std::initializer_list<Refusal<Panel>> cases) {
  const Panel sound = utility.panel;
  for (const auto& [spoil, message, field] : cases) {
    spoil(utility.panel);
    EXPECT_EQ(utility.send(command), message) << field;
    EXPECT_EQ(utility.header.SDBCFLD, field);
    utility.panel = sound;
  }
}

class Definitions : public test::PrintersTest {
 protected:
  Conversation<KeySetPanel> key_sets(const Resource& session) { return {session, "QELOIUK0", "QELOISK0"}; }
  // On the panel of a key set MINE that has one key.
  Conversation<KeySetPanel> my_key_set() {
    auto keys = key_sets(self);
    keys.panel.name = "MINE";
    keys.panel.commands[0] = "%HELP";
    keys.panel.descriptions[0] = "Help";
    return keys;
  }
  Conversation<ViewPanel> views() { return {self, "QELOIUV0", "QELOISV0"}; }

  bool prints(std::string_view text) const {
    return test::eventually([&] { return printed().find(text) != std::string::npos; });
  }

  template <class Record>
  Record stored(const Name& name) {
    Record record;
    OpenQueue(self.name(), resource_name(Record::queue)).read(bytes_of(name), writable_bytes_of(record));
    return record;
  }
};

TEST_F(Definitions, AKeySetIsHeldByOneOperatorFromInquiryToLeaving) {
  auto keys = my_key_set();
  EXPECT_EQ(keys.send("%TINQUIR"), msg::no_such_definition);
  EXPECT_EQ(keys.send("%TCHANGE"), msg::definition_request_failed);
  EXPECT_EQ(keys.send("%TADD"), rc::item_added);
  EXPECT_EQ(keys.send("%TADD"), msg::definition_exists);
  keys.panel.labels[0] = "Hilfe";
  EXPECT_EQ(keys.send("%TCHANGE"), rc::item_changed);
  EXPECT_EQ(stored<KeySetRecord>("MINE").labels[0], "Hilfe");
  EXPECT_EQ(keys.print(), rc::report_printed);
  EXPECT_TRUE(prints("F1   %HELP        Hilfe        Help"));

  Resource second_session;
  ASSERT_EQ(second_session.open("SECOND2"), rc::ok);
  auto other = key_sets(second_session);
  other.panel.name = "MINE";
  EXPECT_EQ(other.send("%TINQUIR"), msg::definition_request_failed);
  EXPECT_THAT(other.inserts, HasSubstr(std::string(as_text(bytes_of(term::in_use)))));
  keys.leave();
  EXPECT_EQ(other.send("%TINQUIR"), rc::item_read);
  EXPECT_EQ(other.send("%ERASE"), rc::item_erased);
  EXPECT_EQ(stored<KeySetRecord>("MINE").name, "");
}

TEST_F(Definitions, AHoldGoesWithAKilledSessionAndARestartOfTheQueueServer) {
  auto keys = my_key_set();
  ASSERT_EQ(keys.send("%TADD"), rc::item_added);
  test::kill_resource("QELTQR00");
  ASSERT_TRUE(test::wait_until_started("QELTQR00"));
  EXPECT_EQ(keys.send("%TCHANGE"), msg::definition_request_failed);
  EXPECT_THAT(keys.inserts, HasSubstr(std::string(as_text(bytes_of(term::not_read_first)))));
  EXPECT_EQ(keys.send("%TINQUIR"), rc::item_read);
  EXPECT_EQ(keys.send("%TCHANGE"), rc::item_changed);
  keys.leave();

  test::Signal holding;
  test::Child other = node.run([&] {
    Resource session;
    ASSERT_EQ(session.open("OTHER"), rc::ok);
    auto held = key_sets(session);
    held.panel.name = "MINE";
    ASSERT_EQ(held.send("%TINQUIR"), rc::item_read);
    holding.post();
    test::wait_to_be_killed();
  });
  ASSERT_TRUE(holding.wait());
  auto mine = key_sets(self);
  mine.panel.name = "MINE";
  EXPECT_EQ(mine.send("%TINQUIR"), msg::definition_request_failed);
  other.kill();
  EXPECT_TRUE(test::eventually([&] { return mine.send("%TINQUIR") == rc::item_read; }));
}

TEST_F(Definitions, KeySetsAreListedAndChecked) {
  auto keys = key_sets(self);
  keys.panel.name = "S";
  keys.send("%LIST");
  EXPECT_EQ(keys.header.SDBPTBL, "VNOIAC01");
  const auto line = std::ranges::find(keys.panel.list.names, Name("STD")) - keys.panel.list.names;
  EXPECT_GE(keys.panel.list.names[0].view(), "S");
  keys.header.SDBCROW = line;
  ASSERT_EQ(keys.send(""), rc::item_read);
  EXPECT_EQ(keys.panel.commands[9], "%ACTIONS");
  keys.send("%LIST");
  keys.panel.list.scroll.first_line = 60'000;
  EXPECT_EQ(keys.send(""), rc::ok);

  expect_refusals(keys, "%TCHANGE",
                  {{[](auto& p) { p.name = "A B"; }, msg::entry_has_blank, "KEYSET"},
                   {[](auto& p) { p.labels[0] = " Help"; }, msg::entry_missing, "FKEYSDSP"},
                   {[](auto& p) { p.labels[19] = "Alone"; }, msg::entry_not_allowed, "FKEYSDSP"},
                   {[](auto& p) { p.descriptions[0] = ""; }, msg::entry_missing, "KEYSDESC"},
                   {[](auto& p) {
                      std::ranges::fill(p.commands, "%X"), std::ranges::fill(p.labels, "Label"),
                          std::ranges::fill(p.descriptions, "Text");
                    },
                    msg::legend_too_wide, "KEYSET"},
                   {[](auto& p) { p.node = "A B"; }, rc::bad_node_name, "KEYSET"}});
  keys.panel.descriptions[15] = "No command";
  EXPECT_EQ(keys.send("%TCHANGE"), msg::entry_missing);
  EXPECT_EQ(keys.panel.key_names_scroll.first_line + keys.header.SDBCROW, 15);
}

TEST_F(Definitions, AViewGoesThroughItsFile) {
  auto utility = views();
  utility.panel.name = "QELOIVK0";
  ASSERT_EQ(utility.send("%TINQUIR"), rc::item_read);
  EXPECT_EQ(utility.print(), rc::report_printed);
  EXPECT_TRUE(prints(" QELOIUK0.QELNODE"));
  utility.panel.name = "COPY";
  EXPECT_EQ(utility.file(FileChoice::import), rc::item_not_found);
  EXPECT_EQ(utility.file(FileChoice::export_new), rc::item_added);
  EXPECT_EQ(file_size(node.data() / "copy.vew"), 150U);
  EXPECT_EQ(utility.file(FileChoice::export_new), msg::export_exists);
  utility.panel.user_options = "LAST";
  EXPECT_EQ(utility.file(FileChoice::replace), rc::item_changed);
  utility.send("%NEW");
  utility.panel.name = "COPY";
  EXPECT_EQ(utility.file(FileChoice::import), rc::item_read);
  EXPECT_EQ(utility.panel.user_options, "LAST");
  EXPECT_EQ(utility.panel.reserved_value, -1);
  EXPECT_EQ(utility.file(FileChoice::remove), rc::item_erased);
  EXPECT_EQ(utility.file(FileChoice::remove), msg::export_not_deleted);

  test::write_file(node.data() / "sub/x.vew", "short");
  utility.panel.name = "SUB\\X";
  EXPECT_EQ(utility.file(FileChoice::import), msg::export_not_opened);
  EXPECT_EQ(utility.file(FileChoice::remove), msg::export_not_deleted);
  rename(node.data() / "sub/x.vew", node.data() / "x.vew");
  utility.panel.name = "X";
  EXPECT_EQ(utility.file(FileChoice::import), msg::export_not_read);
}

TEST_F(Definitions, AViewIsCheckedAndItsMissingPartsAreConfirmed) {
  auto utility = views();
  utility.panel.name = "QELOIVK0";
  ASSERT_EQ(utility.send("%TINQUIR"), rc::item_read);
  utility.panel.name = "NEW";
  using Answer = ViewPanel::Answer;
  expect_refusals(
      utility, "%TADD",
      {{[](auto& p) { p.name = "%NEW"; }, msg::entry_begins_with_percent, "VIEWIDKY"},
       {[](auto& p) { p.kind_choice = ViewPanel::KindChoice::menu; }, msg::entry_not_allowed, "VIEWDDEF"},
       {[](auto& p) { p.destination = "A.B.C"; }, rc::invalid_name, "VIEWDRES"},
       {[](auto& p) { p.process_panel_choice = Answer::yes; }, msg::buffer_needed, "VIEWCDN"},
       {[](auto& p) { p.cursor_row = 1; }, msg::cursor_field_needed, "VIEWCROW"},
       {[](auto& p) { p.cursor_field = "a", p.cursor_row = 24; }, msg::cursor_off_screen, "VIEWCROW"},
       {[](auto& p) { p.beeps = 4; }, msg::too_many_beeps, "VIEWBEEP"}});
  EXPECT_EQ(utility.send("", screen_key::escape), rc::no_previous_page);

  utility.panel.panel_table = utility.panel.data_definition = "NONE";
  utility.send("%TADD");
  EXPECT_EQ(utility.send("", screen_key::escape), msg::no_such_definition);
  utility.send("%TADD");
  EXPECT_EQ(utility.header.SDBPTBL, "VNOIPV02");
  utility.send("");
  EXPECT_EQ(utility.header.SDBPTBL, "VNOIPV01");
  EXPECT_EQ(utility.send(""), rc::item_added);
  EXPECT_EQ(stored<ViewRecord>("NEW").data_definition, "NONE");
}

TEST_F(Definitions, APanelTableIsReachedFromItsViewAndKeepsItsLibraries) {
  auto from = views();
  from.panel.panel_table = "QELOISK0";
  from.send("%STABUT");
  EXPECT_EQ(from.header.SDBVIEW, "QELOIVS0");
  EXPECT_EQ(from.header.SDBPDLEN, 0U);
  Conversation<PanelTablePanel> tables(self, "QELOIUS0", "QELOISS0", from.carried);
  ASSERT_EQ(tables.header.SDBMSGNO, rc::item_read);
  EXPECT_EQ(tables.panel.library_names[0], "QELOIPAN.LIB");

  expect_refusals(tables, "%CHANGE",
                  {{[](auto& p) { p.paths[0] = "PANELS"; }, rc::bad_path, "PATHS"},
                   {[](auto& p) { p.paths[0] = "C:" + std::string(30, 'X'); }, rc::path_too_long, "PATHS"},
                   {[](auto& p) { p.paths[3] = "C:"; }, msg::entry_missing, "NAMES"},
                   {[](auto& p) { p.help_index = " X"; }, msg::entry_has_blank, "HELPINDX"}});
  tables.panel.paths[1] = "D:";
  tables.panel.paths[4] = "C:\\OWN";
  tables.panel.library_names[1] = tables.panel.library_names[4] = "A.LIB";
  tables.panel.key_set = "NONE";
  tables.send("%CHANGE");
  EXPECT_EQ(tables.header.SDBPTBL, "VNOIPD03");
  EXPECT_EQ(tables.send(""), rc::item_changed);
  EXPECT_EQ(stored<PanelTableRecord>("QELOISK0").libraries, "QELOIPAN.LIB,D:A.LIB,C:\\OWN\\A.LIB");
  EXPECT_EQ(tables.panel.paths[2], "C:\\OWN\\");
  EXPECT_EQ(tables.print(), rc::report_printed);
  EXPECT_TRUE(prints("3) C:\\OWN\\"));
  tables.leave();

  // Loading the screens again keeps the operator's change, unless it is told not to.
  node.define("[screens]");
  EXPECT_EQ(stored<PanelTableRecord>("QELOISK0").key_set, "NONE");
  node.define("[screens]\nreplace = true");
  EXPECT_EQ(stored<PanelTableRecord>("QELOISK0").key_set, "DEFKEYS");
}

TEST_F(Definitions, TheDirectorySortsByDescriptionAndKeepsSessionsApart) {
  OpenQueue queue(self.name(), resource_name(view_queue));
  for (const auto& [name, description] : {std::pair("A", "Zebra"), {"B", "Ant"}, {"C", "Ant"}}) {
    ASSERT_EQ(
        queue.add(bytes_of(ViewRecord{.name = name, .resource = "ZOO.NODEA", .description = description})),
        rc::ok);
  }
  Conversation<DirectoryPanel> zoo(self, "QELOIUV1", "QELOISV1"), all(self, "QELOIUV1", "QELOISV1");
  zoo.panel.VRES = "FARM.NODEA";
  EXPECT_EQ(zoo.send("%LIST"), rc::no_view_found);
  zoo.panel.VRES = "ZOO.NODEA";
  EXPECT_EQ(zoo.send("%LIST"), rc::ok);
  EXPECT_EQ(significant(zoo.carried), "B       C       A");
  EXPECT_EQ(all.send("%LIST"), rc::ok);
  EXPECT_THAT(all.carried, HasSubstr("QELOIVV1"));

  zoo.header.SDBCROW = 3;
  zoo.send("");
  EXPECT_EQ(zoo.header.SDBPTBL, "QELOISV1");
  zoo.send("%LIST");
  zoo.header.SDBCROW = 2;
  zoo.send("");
  EXPECT_EQ(zoo.header.SDBVIEW, "A");
  EXPECT_TRUE(zoo.header.SDBCFLD.blank()) << "the session takes the chosen view's own cursor";
  EXPECT_EQ(zoo.header.SDBPDLEN + zoo.header.SDBCALEN, 0U);
  all.send("");
  EXPECT_TRUE(test::wait_until_ended("QELOIUV1"));
}

}  // namespace
}  // namespace qel::definitions
