// What the keys that move the cursor and change fields do to a form, during one read.
#pragma once

#include "platform/dialog/form.h"
#include "platform/dialog/terminal.h"

namespace qel::dialog {

// Picks from a numbered list by digits: 1 and then 2 is choice 12 where there is one, else choice 2.
class NumberPicker {
 public:
  // The choice, from 0; nothing for any other key.
  std::optional<int> pick(Key key, std::size_t choices);

 private:
  std::size_t typed_ = 0;
};

class Editor {
 public:
  explicit Editor(Form& form) : form_(form) {}

  // False when the key can do nothing here.
  bool press(Key key);
  bool inserting() const { return inserting_; }

 private:
  bool edit_text(Key key);
  bool type(Key key);
  bool go_to_command_line();
  bool step(int direction, bool leave_list);
  bool change_row(int direction);
  void arrive_at(Stop stop);

  Form& form_;
  NumberPicker picker_;
  bool inserting_ = false;
};

}  // namespace qel::dialog
