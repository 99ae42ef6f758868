// QELSCUW0 lets an operator change a password.
#include "security/utility/frame.h"

namespace qel::security {
namespace {

struct PasswordPanel : PasswordPanelHead {
  ControlField control;
};
QEL_ASSERT_SIZE(PasswordPanel, 40);

class PasswordUtility : public PanelUtility<PasswordPanel> {
 public:
  PasswordUtility()
      : PanelUtility(
            {resource_part(system_name::password_utility), "QELSCV05", "LOGONID", Asterisks::ignored}) {}

 private:
  bool on_command(const Name& word) override {
    if (word == "%RECEIVE") clear_panel();
    if (word == "%CHANGE") tell(change());
    return word == "%RECEIVE" || word == "%CHANGE";
  }

  bool on_enter(bool) override { return false; }

  Result change() {
    const std::pair<std::uint16_t, std::string_view> faults[] = {
        {check_text(panel.user), "LOGONID"},
        {check_text(panel.password), "PASSOWRD"},
        {check_text(panel.new_password), "NEWPAS1"},
        {check_text(panel.new_password_again), "NEWPAS2"}};
    for (const auto& [fault, field] : faults) {
      if (fault == 0) continue;
      put_cursor(field);
      return rc::security_field_blank;
    }
    PasswordRequest request{.user = panel.user,
                            .password = panel.password,
                            .new_password = panel.new_password,
                            .new_password_again = panel.new_password_again};
    const Result result = ask_server(&request);
    return result == rc::ok ? msg::changed : result;
  }
};

}  // namespace
}  // namespace qel::security

int main(int argc, char** argv) { return qel::security::PasswordUtility().run(argc, argv); }
