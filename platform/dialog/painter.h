// Draws a form with its frame.
#pragma once

#include "platform/dialog/form.h"

namespace qel::dialog {

// What is shown beside the panel and its variables.
struct Surroundings {
  Canvas backdrop;  // under a pop-up
  bool alert = false;
  bool panel_name = false;
};

Canvas paint(const Form& form, const Variables& variables, const Surroundings& surroundings);

// A line such as "F1=Help Esc=Cancel", with the keys picked out.
void paint_legend(Canvas& canvas, Point at, int width, std::wstring_view legend);

// Where the title of a pull-down, with a blank on each side, begins in the action bar.
int bar_column(const Panel& panel, std::size_t pull_down);

// Such as " 2. Text ".
std::wstring numbered(const std::vector<Choice>& choices, std::size_t index);

}  // namespace qel::dialog
