// One read of a panel: serves keys until one of them ends it.
#pragma once

#include <deque>

#include "platform/dialog/action_bar.h"
#include "platform/dialog/help.h"
#include "platform/dialog/painter.h"

namespace qel::dialog {

class Reader {
 public:
  Reader(Form& form, const Variables& variables, const Surroundings& surroundings, Terminal& terminal,
         WakeUp& wake_up)
      : form_(form),
        variables_(variables),
        surroundings_(surroundings),
        terminal_(terminal),
        wake_up_(wake_up) {}

  // Puts the keys of ZKEYS before those of the keyboard.
  void stack_keys();
  // Stores what was typed and how the read ended in the variables, and gives the return code.
  std::uint16_t read();

 private:
  struct Ending {
    std::uint16_t code = 0;
    std::uint8_t scan_code = 0;
    std::string command;
  };

  void show();
  Key next_key();
  std::string command_of(int function_key) const;
  std::optional<Ending> press(Key key);
  std::optional<Ending> press_in_action_bar(Key key);
  std::optional<Ending> press_function_key(int key);
  std::optional<Ending> turn_page(int direction);
  Ending enter();
  void report(const Ending& ending);
  void beep_unless(bool done);

  Form& form_;
  const Variables& variables_;
  const Surroundings& surroundings_;
  Terminal& terminal_;
  WakeUp& wake_up_;
  Editor editor_{form_};
  std::optional<ActionBar> action_bar_;
  std::optional<HelpWindow> help_;
  std::deque<Key> stacked_;
  std::optional<std::wstring> command_at_start_;
};

}  // namespace qel::dialog
