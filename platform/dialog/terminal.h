// The process's terminal, on curses: shows a canvas and waits for keys.
#pragma once

#include "platform/dialog/canvas.h"
#include "platform/dialog/wake_up.h"
#include "qel/semaphores.h"

struct screen;

namespace qel::dialog {

struct Key {
  enum Kind {
    none,  // time-out, wake-up or hang-up
    character,
    function,
    enter,
    escape,
    tab,
    back_tab,
    up,
    down,
    left,
    right,
    home,
    end,
    page_up,
    page_down,
    insert,
    erase,
    backspace,
    erase_to_end,
    erase_field,
    command_line,
  };

  Kind kind = none;
  int value = 0;  // the character, or the function key from 0 to 19
};

class Terminal {
 public:
  Terminal(const Configuration& configuration, const Profile& profile);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void show(const Canvas& canvas);
  void beep();
  // Follows changes of the window's size meanwhile. Keys do nothing while it is too small.
  Key read_key(Deadline deadline, WakeUp& wake_up);
  bool hung_up();

 private:
  void choose_attributes(const Profile& profile);
  void draw();
  void follow_window_size();
  std::optional<Key> waiting_key();

  screen* screen_ = nullptr;
  std::array<unsigned, style_count> attributes_{};
  Canvas shown_;
};

}  // namespace qel::dialog
