// What the programs that start, run and stop operator sessions agree on.
#pragma once

#include <vector>

#include "qel/core.h"

namespace qel::oi {

inline constexpr std::string_view interface_resource = "QELOIR00.QELNODE";
inline constexpr std::string_view session_starter = "QELICM00.QELNODE";

// The last argument of the session program.
inline constexpr std::string_view in_current_window = "POLY";
inline constexpr std::string_view in_own_window = "NORMAL";

// The session program's exit code when the node went away under the session, stopped or not. It may learn
// of that a moment before the node's supervisor has quite ended.
inline constexpr int node_lost_exit_code = 3;

// A program that opens a session in its own terminal and stops the node once the session has ended, as
// `make run` does, sets this variable, so that the session's help can tell the operator.
inline constexpr const char* ends_node_variable = "QEL_SESSION_ENDS_NODE";
bool session_ends_node();

// A node of this type cannot do without a session.
inline constexpr char terminal_node_type = 'T';

std::vector<DirectoryEntry*> all_sessions();
// True while the session is active and this process is the one whose end ends it.
bool holds_session(const DirectoryEntry& entry);

// The session that another product runs within its own window and logs on.
inline bool is_embedded_session(const RESNAME& name) { return resource_part(name) == "JYTMNVCB"; }
std::string window_title(const RESNAME& session);

// The program and the arguments that run the session of this block.
std::vector<std::string> session_command(SessionRecord& block, std::string_view mode);

enum class StarterFunction : std::uint16_t { start = 1, end = 2 };

// A window runs its program through the command interpreter, which is given the option to run the rest of
// the line and exit. Before the session's command there may be another, for the screen mode, joined by "&".
inline constexpr std::string_view command_interpreter = "CMD.EXE";
inline constexpr std::string_view run_and_exit = "/C";
inline constexpr std::string_view command_joint = "&";

// How the window is to be opened. Every window here is opened alike.
struct WindowOptions {
  U16 length = 30;
  U16 related = 1;
  U16 in_background;
  Bytes<22> reserved_6;
  U16 session_type = 1;
  U16 has_icon;
  Bytes<8> reserved_32;
  U16 control;
  Bytes<8> reserved_42;
};
QEL_ASSERT_SIZE(WindowOptions, 50);

// The requests to the session starter. Their texts are zero-ended.
struct OpenWindowRequest {
  Field<StarterFunction> function = StarterFunction::start;
  WindowOptions options;
  Text<18> title;
  Text<13> program;
  Text<128> arguments;
  Text<45> icon_file;
};
QEL_ASSERT_SIZE(OpenWindowRequest, 256);

// Also the answer to the first.
struct CloseWindowRequest {
  Field<StarterFunction> function = StarterFunction::end;
  U16 window;
  U16 process_id;
};
QEL_ASSERT_SIZE(CloseWindowRequest, 6);

}  // namespace qel::oi
