#include "operator/qeloilib/keys.h"

#include "operator/qeloilib/panels.h"
#include "operator/qeloilib/reporting.h"
#include "operator/qeloilib/texts.h"
#include "operator/qeloilib/views.h"

namespace qel::oi {
namespace {

using definitions::function_keys;
using definitions::key_name;

// In the order of the key indexes, from screen_key::none on.
constexpr std::uint8_t scan_codes[] = {
    0x00, 0x01, 0x1C, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x54, 0x55, 0x56, 0x57,
    0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25,
    0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
static_assert(std::ssize(scan_codes) + screen_key::none == screen_key::other);
constexpr std::string_view keypad_enter[] = {"\xE0\x1C", "\xE0\x0D"};

// The commands that the dialog manager serves itself, and its words for them.
struct ServedCommand {
  Name command;
  Name word;
};
constexpr ServedCommand served_commands[] = {{"%AAB", "AAB"},    {"%ACTIONS", "AAB"}, {"%HELP", "HELP"},
                                             {"%PBCK", "UP"},    {"%PFWD", "DOWN"},   {"%PLFT", "LEFT"},
                                             {"%PRGT", "RIGHT"}, {"%SLCT", "SELECT"}};

bool is_movement(std::string_view word) {
  return word != "HELP" && std::ranges::count(served_commands, Name(word), &ServedCommand::word) != 0;
}

bool is_function_key(std::int16_t key) { return key >= screen_key::f1 && key < screen_key::letter_a; }

void tidy_commands(Variables& variables) {
  constexpr std::string_view exit_word = "EXIT ";
  NULL2BLANK(variables.command);
  if (const std::string command = variables.command.str(); command.starts_with(exit_word)) {
    variables.command = command.substr(exit_word.size());
  }
  NULL2BLANK(variables.command_line);
  std::string line = variables.command_line.str();
  variables.command_line = line.erase(0, line.find_first_not_of(' '));
}

bool enter_has_effect(SessionContext& context, bool on_menu) {
  Variables& variables = context.variables;
  const bool typed = !variables.command_line.blank();
  if (typed || is_movement(variables.command.view())) variables.command = "";
  if (typed || !variables.command.blank()) return true;
  if (on_menu) return false;
  const Flags<PanelFlag> flags = context.conversation.flags;
  if (context.key != screen_key::enter || !flags.has(PanelFlag::enter_stays_in_session)) return true;
  if (!flags.has(PanelFlag::no_stacking)) {
    OIF827();
    context.beep_suppressed = true;
  }
  return false;
}

bool escape_has_effect(SessionContext& context, bool on_menu) {
  Variables& variables = context.variables;
  variables.command_line = "";
  if (on_menu || variables.command[0] != '%') variables.command = "";
  if (on_menu) return false;
  return !variables.command.blank() || !context.conversation.flags.has(PanelFlag::enter_stays_in_session);
}

// False when the panel cannot be shown.
bool show_until(SessionContext& context, std::string_view panel_name, bool enter_ends) {
  for (;;) {
    const std::optional<std::int16_t> key = POPUP(context, panel_name, 0);
    if (!key) return false;
    if (key == screen_key::escape || (enter_ends && key == screen_key::enter) || CHKSTOP(context))
      return true;
  }
}

}  // namespace

std::int16_t KEYHIT(const Text<2>& response) {
  if (std::ranges::count(keypad_enter, response.raw()) != 0) return screen_key::enter;
  return std::ranges::find(scan_codes, static_cast<std::uint8_t>(response[0])) - scan_codes +
         screen_key::none;
}

void use_key_set(SessionContext& context, const definitions::KeySetRecord& keys) {
  context.key_set = keys;
  for (std::size_t key = 0; key < function_keys; ++key) {
    const auto served = std::ranges::find(served_commands, keys.commands[key], &ServedCommand::command);
    context.variables.key_commands[key] =
        served == std::end(served_commands) ? keys.commands[key] : served->word;
  }
  context.legend = {SHOWFKEYS(keys)};
  context.variables.legend = context.legend.lines.front();
}

definitions::KeySetRecord default_key_set() {
  using definitions::actions_key, definitions::help_key;
  definitions::KeySetRecord keys;
  keys.commands[help_key] = "%HELP";
  keys.labels[help_key] = "Help";
  keys.commands[actions_key] = definitions::actions_command;
  keys.labels[actions_key] = "Actions";
  return keys;
}

bool OIF810(SessionContext& context) {
  Variables& variables = context.variables;
  context.key = KEYHIT(variables.response);
  trace_if_on(context, Note::key_interpreted, {std::to_string(context.key)});
  if (is_function_key(context.key))
    variables.command = variables.key_commands[context.key - screen_key::f1].view();
  tidy_commands(variables);

  const bool on_menu = context.view.kind == definitions::ViewKind::menu;
  bool has_effect = true;
  if (context.key == screen_key::enter || context.key == screen_key::none) {
    has_effect = enter_has_effect(context, on_menu);
  } else if (context.key == screen_key::escape) {
    has_effect = escape_has_effect(context, on_menu);
  } else if (!is_function_key(context.key)) {
    has_effect = !variables.command.blank();
  } else if (!variables.command.blank()) {
    variables.command_line = "";
  }
  context.command_line_used = has_effect && !variables.command_line.blank();
  if (context.command_line_used) variables.command = variables.command_line;
  return has_effect;
}

void KEYSHELP(SessionContext& context) {
  constexpr std::size_t name_width = 4;
  Text<36> lines[function_keys];
  auto line = std::begin(lines);
  for (std::size_t key = 0; key < function_keys; ++key) {
    const definitions::KeySetRecord& keys = context.key_set;
    if (keys.commands[key].blank()) continue;
    const std::string name = key_name(key);
    *line++ = std::string(name_width - name.size(), ' ') + name + "  " +
              (keys.descriptions[key].blank() ? keys.labels[key].str() : keys.descriptions[key].str());
  }
  const ScopedVariables descriptions(context, {{"%FKEYDES", lines}});
  show_until(context, panel::keys, true);
}

void EXTHELP(SessionContext& context, std::string_view panel_name) {
  context.variables.error = "";
  const U16 interval = std::exchange(context.variables.refresh_seconds, 0);
  SETREFRESH(context);
  if (!show_until(context, panel_name, false))
    show_notice(context, panel::error, context.variables.error.str());
  context.variables.refresh_seconds = interval;
  SETREFRESH(context);
}

}  // namespace qel::oi
