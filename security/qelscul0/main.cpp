// QELSCUL0 adds, changes, shows and erases logon IDs.
#include "qel/common.h"
#include "security/qelscul0/qelscul0_screens.h"
#include "security/utility/frame.h"
#include "security/utility/utility_screens.h"

namespace qel::security {
namespace {

enum class Scope : std::uint16_t { local = 1, global = 2 };
enum class Expiry : std::uint16_t { expires = 1, never = 2 };

struct UserPanel {
  LongName user = "";
  Text<1> reserved_17 = "";
  NodeName node = "";
  Name category = "";
  Name view_set = "";
  Name home_view = "";
  Field<Scope> scope = Scope::local;
  Field<Expiry> expiry = Expiry::expires;
  Password no_password = "";
  Text<8> expiry_date = "";
  screen::PanelFlags flags;
  Column<17> list_box;
};
QEL_ASSERT_SIZE(UserPanel, 4428);
QEL_PANEL_FIELD(UserPanel, user, QELSCUL0, LOGONID);
QEL_PANEL_FIELD(UserPanel, reserved_17, QELSCUL0, reserved_17);
QEL_PANEL_FIELD(UserPanel, node, QELSCUL0, NODENAME);
QEL_PANEL_FIELD(UserPanel, category, QELSCUL0, ACCESCAT);
QEL_PANEL_FIELD(UserPanel, view_set, QELSCUL0, VIEWSET);
QEL_PANEL_FIELD(UserPanel, home_view, QELSCUL0, HOMEVIEW);
QEL_PANEL_FIELD(UserPanel, scope, QELSCUL0, SCOPE);
QEL_PANEL_FIELD(UserPanel, expiry, QELSCUL0, EXPIRY);
QEL_PANEL_FIELD(UserPanel, no_password, QELSCUL0, reserved_54);
QEL_PANEL_FIELD(UserPanel, expiry_date, QELSCUL0, EXPDATE);
QEL_PANEL_FIELD(UserPanel, flags, QELSCUL0, flags);
QEL_PANEL_FIELD(UserPanel, list_box, QELSCUL0, LISTBOX);

struct UserCommand {
  UserAction action;
  Result done;
};
constexpr CommandWord<UserCommand> commands[] = {{"%DISPLAY", {UserAction::display, msg::displayed}},
                                                 {"%ADD", {UserAction::add, msg::user_added}},
                                                 {"%CHANGE", {UserAction::change, msg::changed}},
                                                 {"%CHGEXP", {UserAction::expire, msg::changed}},
                                                 {"%ERASE", {UserAction::erase, msg::changed}}};

constexpr std::pair<Result, std::string_view> fields_at_fault[] = {
    {msg::blank_inside_logon_id, screen::QELSCUL0::field::LOGONID},
    {rc::no_such_user, screen::QELSCUL0::field::LOGONID},
    {rc::no_such_category, screen::QELSCUL0::field::ACCESCAT},
    {rc::no_such_view_set, screen::QELSCUL0::field::VIEWSET},
    {rc::not_a_security_node, screen::QELSCUL0::field::NODENAME}};

Text<8> date_of(const UserRequest& answer) {
  CountryRecord country;
  QEL_CTRY(&country);
  const auto join = [&](const Scrambled<2>& a, const Scrambled<2>& b, const Scrambled<2>& c) {
    return a.plain().str() + country.date_separator[0] + b.plain().str() + country.date_separator[0] +
           c.plain().str();
  };
  const Scrambled<2>&month = answer.expiry_month, &day = answer.expiry_day, &year = answer.expiry_year;
  if (country.date_order == DateOrder::month_day_year) return join(month, day, year);
  return country.date_order == DateOrder::day_month_year ? join(day, month, year) : join(year, month, day);
}

class UserUtility : public PanelUtility<UserPanel> {
 public:
  UserUtility()
      : PanelUtility(
            {"QELSCUL0", screen::view::QELSCV02, screen::QELSCUL0::field::LOGONID, Asterisks::ignored}) {}

 private:
  bool on_command(const Name& word) override {
    if (const std::optional<UserCommand> command = command_of(word, commands)) {
      const Result result = ask(command->action);
      tell(result == rc::ok ? command->done : result);
      for (const auto& [fault, field] : fields_at_fault) {
        if (result == fault) put_cursor(field);
      }
    } else if (word == "%NEXTSUB" || word == "%NEXTSYS") {
      tell(show_following(word == "%NEXTSUB"));
    } else if (word == "%LISTBX") {
      offer_list(TableId::users, UserRecord{panel.user}, false, panel.list_box,
                 screen::QELSCUL0::field::LISTBOX, screen::panel::QELSCLSL);
    } else if (word == "%RECEIVE") {
      clear_panel();
    } else {
      return false;
    }
    return true;
  }

  void on_confirmed(const Name&) override {
    if (!pick(panel.list_box, panel.user)) return;
    panel.node = "";
    on_command("%DISPLAY");
  }

  Result ask(UserAction action) {
    replace_node_alias(panel.node);
    const std::uint16_t fault = check_text(panel.user, check::not_blank | check::no_embedded_blank);
    if (fault == check::no_embedded_blank) return msg::blank_inside_logon_id;
    const bool whole_user = action == UserAction::add || action == UserAction::change;
    if (fault != 0 || (whole_user && check_text(panel.category) != 0)) {
      put_cursor(fault != 0 ? screen::QELSCUL0::field::LOGONID : screen::QELSCUL0::field::ACCESCAT);
      return rc::security_field_blank;
    }

    UserRequest request{.action = action, .user = panel.user, .node = panel.node};
    if (whole_user) {
      request.scope = panel.scope == Scope::global ? letter::global : letter::local;
      request.home_view = panel.home_view;
      request.never_expires = panel.expiry == Expiry::never ? letter::yes : letter::no;
      request.category = panel.category;
      request.view_set = panel.view_set;
    }
    if (action == UserAction::add) request.password = Password();
    const Result result = ask_server(&request);
    if (result == rc::ok && action != UserAction::erase)
      show_user(request.user.plain(), request, date_of(request));
    return result;
  }

  Result show_following(bool in_subsystem) {
    UserRecord user{panel.user};
    if (const Result failure = read_following(TableId::users, in_subsystem, user)) return failure;
    const std::uint32_t expiry = user.expiry;
    Text<8> date, time;
    _COTDTE(&expiry, 0, date.data(), time.data());
    show_user(user.key, user, date);
    return msg::next_displayed;
  }

  // From an answer or a record.
  void show_user(const LongName& id, const auto& user, const Text<8>& date) {
    panel.user = id;
    panel.node = user.node.plain();
    panel.category = user.category.plain();
    panel.view_set = user.view_set.plain();
    panel.home_view = user.home_view.plain();
    panel.scope = user.scope.plain() == letter::local ? Scope::local : Scope::global;
    panel.expiry = user.never_expires.plain() == letter::no ? Expiry::expires : Expiry::never;
    panel.expiry_date = panel.expiry == Expiry::expires ? date : "";
  }
};

}  // namespace
}  // namespace qel::security

int main(int argc, char** argv) { return qel::security::UserUtility().run(argc, argv); }
