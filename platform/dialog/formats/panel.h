// A panel as its block in a library describes it. The words are explained in docs/screens.md.
#pragma once

#include "platform/dialog/formats/source.h"

namespace qel::dialog {

inline constexpr int screen_columns = 80;
inline constexpr int screen_rows = 24;

enum class Frame {
  full,   // with action bar, command line and the legend of the key set
  plain,  // the whole screen without those
  logon,  // plain, and Esc ends the read as if no key had come
  popup,  // a box over the previous panel
};

enum class Control { output, input, radio, check, choices };

struct PanelField {
  std::string variable;
  std::string name;  // for the cursor
  Control control = Control::output;
  int row = 0;
  int column = 0;
  int width = 0;
  int rows = 1;   // elements of an array, one below the other
  int lines = 1;  // over which a single value runs
  bool list = false;
  bool upper = false;
  bool hidden = false;
  bool number = false;
  bool scroll = false;
  bool cut = false;
  bool select = false;
  bool cursor = false;
  std::string radio_value;
  std::wstring help;
  std::size_t source_line = 0;  // in the block's body
};

struct PictureRow {
  std::wstring text;  // with blanks in place of the fields
  bool heading = false;
};

struct Choice {
  std::wstring text;
  std::string command;
};

struct PullDown {
  std::wstring title;
  std::vector<Choice> choices;
};

// A paragraph of a panel's help, which may depend on a variable of the program.
struct HelpParagraph {
  std::wstring text;
  std::string condition;  // a variable; none when empty
  bool unless = false;    // shown while the variable is blank, and not while it holds something
};

// The command of a key or an action that shows the panel's help.
inline constexpr std::string_view help_command = "HELP";

struct Panel {
  std::string name;
  Frame frame = Frame::full;
  std::wstring title;
  std::wstring legend;
  std::vector<PictureRow> picture;
  std::vector<PanelField> fields;  // from the top, and from the left
  std::vector<Choice> choices;
  std::vector<PullDown> action_bar;
  std::vector<HelpParagraph> help;
  std::string enter_command;
  std::string escape_command;
  bool any_key = false;

  // For its panel table, and to check it.
  std::string key_set;
  std::string help_index;
  std::string extended_help;
  std::vector<std::string> data_definitions;
  std::vector<std::string> own_variables;

  int picture_width() const;
};

// Throws SourceError.
Panel parse_panel(const Block& block);

}  // namespace qel::dialog
