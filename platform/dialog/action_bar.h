// The action bar while it has the cursor, and its pull-downs.
#pragma once

#include "platform/dialog/editor.h"

namespace qel::dialog {

class ActionBar {
 public:
  enum class Outcome { stays, left, chosen };

  explicit ActionBar(const Panel& panel) : panel_(panel) {}

  void paint(Canvas& canvas) const;
  Outcome press(Key key);

  // From 0, within its pull-down.
  int choice_number() const { return choice_; }
  const Choice& choice() const { return choices()[choice_]; }

 private:
  const std::vector<Choice>& choices() const { return panel_.action_bar[pull_down_].choices; }
  void turn_to(int pull_down);
  void open_by_initial(wchar_t letter);

  const Panel& panel_;
  int pull_down_ = 0;
  int choice_ = 0;
  bool open_ = false;
  NumberPicker picker_;
};

}  // namespace qel::dialog
