// QELSCUW0 lets an operator change a password.
#include "security/qelscuw0/qelscuw0_screens.h"
#include "security/utility/frame.h"

namespace qel::security {
namespace {

using PasswordPanel = screen::QELSCUW0;
using field = PasswordPanel::field;
// PasswordPanelHead has to match the start of the panel: the password sits at the same offset in
// both, and the head ends exactly where flags begins. If either layout shifts, the build stops
// here.
static_assert(offsetof(PasswordPanel, PASSOWRD) == offsetof(PasswordPanelHead, password) &&
              offsetof(PasswordPanel, flags) == sizeof(PasswordPanelHead));

class PasswordUtility : public PanelUtility<PasswordPanel> {
 public:
  PasswordUtility()
      : PanelUtility({resource_part(system_name::password_utility), screen::view::QELSCV05, field::LOGONID,
                      Asterisks::ignored}) {}

 private:
  bool on_command(const Name& word) override {
    if (word == "%RECEIVE") clear_panel();
    if (word == "%CHANGE") tell(change());
    return word == "%RECEIVE" || word == "%CHANGE";
  }

  bool on_enter(bool) override { return false; }

  Result change() {
    // Each text goes with the field that gets the cursor if the text is at fault. The order is the
    // order of checking: with LOGONID and NEWPAS2 both blank, the cursor goes to LOGONID.
    const std::pair<std::uint16_t, std::string_view> faults[] = {
        {check_text(panel.LOGONID), field::LOGONID},
        {check_text(panel.PASSOWRD), field::PASSOWRD},
        {check_text(panel.NEWPAS1), field::NEWPAS1},
        {check_text(panel.NEWPAS2), field::NEWPAS2}};
    for (const auto& [fault, field] : faults) {
      if (fault == 0) continue;
      put_cursor(field);
      return rc::security_field_blank;
    }
    // The two new passwords are not compared here. Both travel in the request, and a result other
    // than rc::ok is shown as it came back.
    PasswordRequest request{.user = panel.LOGONID,
                            .password = panel.PASSOWRD,
                            .new_password = panel.NEWPAS1,
                            .new_password_again = panel.NEWPAS2};
    const Result result = ask_server(&request);
    return result == rc::ok ? msg::changed : result;
  }
};

}  // namespace
}  // namespace qel::security

int main(int argc, char** argv) { return qel::security::PasswordUtility().run(argc, argv); }
