// The window that shows a panel's help.
#pragma once

#include "platform/dialog/form.h"
#include "platform/dialog/terminal.h"

namespace qel::dialog {

class HelpWindow {
 public:
  // Tells of the field that holds the cursor, of the panel, and of the keys that work on it.
  explicit HelpWindow(const Form& form);

  void paint(Canvas& canvas) const;
  // False when the key closes the window.
  bool press(Key key);

 private:
  void add_paragraph(std::wstring_view text, Style style);
  void add_keys(const Panel& panel);

  std::vector<std::pair<std::wstring, Style>> lines_;
  int first_ = 0;
};

}  // namespace qel::dialog
