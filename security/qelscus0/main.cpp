// QELSCUS0 shows what one user may use, and takes single resources or views away from him by their marks.
#include <numeric>
#include <utility>

#include "security/qelscus0/qelscus0_screens.h"
#include "security/utility/frame.h"
#include "security/utility/utility_screens.h"

namespace qel::security {
namespace {

constexpr Name resource_panel = screen::panel::QELSCS03, view_panel = screen::panel::QELSCS3X;

struct LineNumbers {
  U16 numbers[list_lines];
  U16 first_line;
  U16 first_column;
};

struct AccessList {
  LineNumbers lines;
  Column<17> names;
  Column<20> descriptions;
  Column<1> marks;
};

struct ProfilePanel {
  LongName user = "";
  Text<1> reserved_17;
  Name category = "";
  Name view_set = "";
  NodeName node = "";
  AccessList resources;
  AccessList views;
  screen::PanelFlags flags;
  Column<17> list_box;
};
QEL_ASSERT_SIZE(ProfilePanel, 24914);
QEL_PANEL_FIELD(ProfilePanel, user, QELSCUS0, LOGONID);
QEL_PANEL_FIELD(ProfilePanel, reserved_17, QELSCUS0, reserved_17);
QEL_PANEL_FIELD(ProfilePanel, category, QELSCUS0, ACCESCAT);
QEL_PANEL_FIELD(ProfilePanel, view_set, QELSCUS0, VIEWSET);
QEL_PANEL_FIELD(ProfilePanel, node, QELSCUS0, NODENAME);
QEL_PANEL_FIELD(ProfilePanel, resources, QELSCUS0, RLINE);
QEL_PANEL_FIELD(ProfilePanel, views, QELSCUS0, VLINE);
QEL_PANEL_FIELD(ProfilePanel, flags, QELSCUS0, flags);
QEL_PANEL_FIELD(ProfilePanel, list_box, QELSCUS0, LISTBOX);
QEL_ASSERT_OFFSET(ProfilePanel, flags, 20554);

bool ends_list(const LongName& name) { return Name(name.raw()).blank(); }

void show_list(std::span<const ProfileEntry> entries, AccessList& list) {
  list = {};
  std::iota(std::begin(list.lines.numbers), std::end(list.lines.numbers), std::uint16_t{1});
  for (std::size_t line = 0; line < entries.size() && !ends_list(entries[line].name.plain()); ++line) {
    list.names[line] = entries[line].name.plain();
    list.descriptions[line] = entries[line].description.plain();
    list.marks[line] = entries[line].mark.plain();
  }
}

void pack_list(AccessList& list, std::span<ProfileEntry> entries) {
  for (std::size_t line = 0; line < entries.size(); ++line) {
    entries[line] = {list.names[line], list.descriptions[line], list.marks[line]};
    if (ends_list(list.names[line])) break;
  }
}

class ProfileUtility : public PanelUtility<ProfilePanel> {
 public:
  ProfileUtility()
      : PanelUtility(
            {"QELSCUS0", screen::view::QELSCV03, screen::QELSCUS0::field::LOGONID, Asterisks::end, true}) {}

 private:
  bool on_command(const Name& word) override {
    if (word == "%RECEIVE") {
      clear_panel();
    } else if (word == "%NEXT" || word == "%RETURN") {
      on_enter(word == "%NEXT");
    } else if (word == "%DISPLAY") {
      tell(display("", msg::displayed));
    } else if (word == "%NEXTSUB" || word == "%NEXTSYS") {
      tell(show_following(word == "%NEXTSUB"));
    } else if (word == "%CHANGE") {
      tell(change());
    } else if (word == "%SELDEL") {
      turn_mark();
    } else if (word == "%LISTBX") {
      offer_list(TableId::users, UserRecord{panel.user}, false, panel.list_box,
                 screen::QELSCUS0::field::LISTBOX, screen::panel::QELSCLSL);
    } else {
      return false;
    }
    return true;
  }

  void on_confirmed(const Name&) override {
    if (pick(panel.list_box, panel.user)) tell(display("", msg::displayed));
  }

  bool on_enter(bool forward) override {
    panel.flags.set(PanelFlag::stack_once, forward && showing(view_panel));
    show_panel(forward ? view_panel : resource_panel);
    place_cursor();
    return true;
  }

  void place_cursor() {
    put_cursor(showing(view_panel) ? screen::QELSCUS0::field::VACCMARK : screen::QELSCUS0::field::LOGONID);
  }

  Result ask(ProfileRequest& request) {
    request.user = panel.user;
    if (check_text(panel.user) == 0) return ask_server(&request);
    put_cursor_first();
    return rc::security_field_blank;
  }

  void show_profile(const ProfileRequest& answer) {
    panel.user = answer.user.plain();
    panel.node = answer.node.plain();
    panel.category = answer.category.plain();
    panel.view_set = answer.view_set.plain();
    show_list(answer.resources, panel.resources);
    show_list(answer.views, panel.views);
  }

  Result display(const NodeName& node, Result done) {
    place_cursor();
    ProfileRequest request{.node = node};
    const Result result = ask(request);
    if (result != rc::ok && result != rc::no_such_view_set) return result;
    show_profile(request);
    return done;
  }

  Result show_following(bool in_subsystem) {
    UserRecord next{panel.user};
    if (const Result failure = read_following(TableId::users, in_subsystem, next)) return failure;
    const LongName before = std::exchange(panel.user, next.key);
    const Result message = display(in_subsystem ? subsystem_node() : master_node(), msg::next_displayed);
    if (message != msg::next_displayed) panel.user = before;
    return message;
  }

  Result change() {
    ProfileRequest request{.action = ProfileAction::change};
    pack_list(panel.resources, request.resources);
    pack_list(panel.views, request.views);
    if (const Result failure = ask(request)) return failure;
    show_profile(request);
    place_cursor();
    return msg::changed;
  }

  void turn_mark() {
    AccessList& list = showing(view_panel) ? panel.views : panel.resources;
    const std::optional<std::size_t> line = cursor_line(list.names.first_line);
    if (!line) return;
    Text<1>& mark = list.marks[*line];
    mark = mark == letter::no ? letter::yes : mark == letter::yes ? letter::no : "";
  }
};

}  // namespace
}  // namespace qel::security

int main(int argc, char** argv) { return qel::security::ProfileUtility().run(argc, argv); }
