// Terminal windows that exist without anybody looking at them: the sessions of a tmux server that belongs to
// the node and to its owner alone. A window is known by its title up to the first ".", and closes when its
// program ends.
#pragma once

#include <string>
#include <vector>

namespace qel::platform {

// `command` is the path of a program and at least one argument; no shell sees it. It replaces a window of
// the same title.
bool open_window(std::string_view title, const std::vector<std::string>& command);
// Its program sees a hang-up.
void close_window(std::string_view title);
// Shows the window in this process's terminal until it closes, or the operator leaves it with Ctrl-B D.
bool attach_to_window(std::string_view title);

// Returns at once when the standard input is no terminal.
void wait_for_key();

}  // namespace qel::platform
