#include "platform/dialog/formats/panel.h"

#include <algorithm>
#include <map>

namespace qel::dialog {
namespace {

constexpr std::size_t longest_field_key = 2;
constexpr int most_rows = 18;
constexpr int most_plain_rows = 19;
constexpr int most_popup_rows = 16;
constexpr int most_popup_columns = 76;
constexpr std::size_t longest_choice = 64;
constexpr int choice_column = 6;
constexpr int choice_width = 68;

constexpr std::pair<std::string_view, Frame> frame_words[] = {
    {"plain", Frame::plain}, {"logon", Frame::logon}, {"popup", Frame::popup}};

constexpr std::pair<std::string_view, std::string Panel::*> name_words[] = {
    {"keys", &Panel::key_set},
    {"index", &Panel::help_index},
    {"extended", &Panel::extended_help},
    {"enter", &Panel::enter_command},
    {"escape", &Panel::escape_command}};

constexpr std::pair<std::string_view, bool PanelField::*> field_words[] = {
    {"upper", &PanelField::upper},   {"hidden", &PanelField::hidden}, {"number", &PanelField::number},
    {"scroll", &PanelField::scroll}, {"select", &PanelField::select}, {"cursor", &PanelField::cursor},
    {"cut", &PanelField::cut}};

template <class Value, std::size_t N>
const Value* take_one_of(Words& words, const std::pair<std::string_view, Value> (&table)[N]) {
  for (const auto& [word, value] : table) {
    if (words.take(word)) return &value;
  }
  return nullptr;
}

// Every action bar ends with these.
const PullDown standard_pull_downs[] = {{L"Go",
                                         {{L"Back to the previous view", "%EXIT"},
                                          {L"Home menu", "%MENU"},
                                          {L"Directory of views", "%VIEW"},
                                          {L"Waiting alerts", "%ALRT"},
                                          {L"Sign off", "%SOFF"}}},
                                        {L"Help",
                                         {{L"Help for this panel", std::string(help_command)},
                                          {L"Function keys", "%KEYSHEL"},
                                          {L"Commands", "%HELPIND"}}}};

// "[a___]" or "{a___}" in a picture row.
struct Placeholder {
  std::string key;
  std::size_t length;
  bool input;
};

std::optional<Placeholder> placeholder_at(std::wstring_view text) {
  const bool input = text.starts_with(L'[');
  if (!input && !text.starts_with(L'{')) return std::nullopt;
  std::string key;
  std::size_t at = 1;
  while (at < text.size() && text[at] < 0x7F && std::isalnum(text[at])) key += static_cast<char>(text[at++]);
  at = text.find_first_not_of(L'_', at);
  if (key.empty() || key.size() > longest_field_key || at == text.npos || text[at] != (input ? L']' : L'}')) {
    return std::nullopt;
  }
  return Placeholder{key, at + 1, input};
}

class PanelParser {
 public:
  explicit PanelParser(const Block& block) : block_(block) { panel_.name = block.name; }

  Panel parse() {
    Words head(block_);
    statements(head);
    for (std::size_t index = 0; index < block_.body.size(); ++index) {
      if (block_.body[index].is_picture_row()) continue;
      Words words(block_.body[index]);
      words.peek().size() <= longest_field_key ? describe_field(words, index) : statements(words);
    }
    for (const Line& line : block_.body) {
      if (line.is_picture_row()) picture_row(line);
    }
    if (!unplaced_.empty()) {
      const auto& [key, described] = *unplaced_.begin();
      throw SourceError(block_.body[described.field.source_line], "field " + key + " is not in the picture");
    }
    place_choices();
    finish_action_bar();
    check_size();
    return std::move(panel_);
  }

 private:
  struct Described {
    PanelField field;
    bool wide = false;
  };

  void statements(Words& words) {
    while (!words.done()) {
      if (const Frame* frame = take_one_of(words, frame_words)) {
        panel_.frame = *frame;
      } else if (const auto* name = take_one_of(words, name_words)) {
        panel_.*(*name) = words.name();
      } else if (words.take("title")) {
        panel_.title = from_utf8(words.text());
      } else if (words.take("legend")) {
        panel_.legend = from_utf8(words.text());
      } else if (words.take("help")) {
        panel_.help.push_back(help_paragraph(words));
      } else if (words.take("more") && !panel_.help.empty()) {
        panel_.help.back().text += L' ' + from_utf8(words.text());
      } else if (words.take("data")) {
        panel_.data_definitions.push_back(words.name());
      } else if (words.take("variable")) {
        panel_.own_variables.push_back(words.name());
      } else if (words.take("anykey")) {
        panel_.any_key = true;
      } else if (words.take("choice")) {
        panel_.choices.push_back(choice(words));
      } else if (words.take("action")) {
        PullDown& pull_down = pull_down_called(from_utf8(words.text()));
        pull_down.choices.push_back(choice(words));
      } else {
        words.fail_unknown();
      }
    }
  }

  static HelpParagraph help_paragraph(Words& words) {
    HelpParagraph paragraph;
    paragraph.unless = words.take("unless");
    if (paragraph.unless || words.take("if")) paragraph.condition = words.name();
    paragraph.text = from_utf8(words.text());
    return paragraph;
  }

  static Choice choice(Words& words) {
    Choice choice{from_utf8(words.text()), words.name()};
    if (choice.text.size() > longest_choice) words.fail("the text of this choice is too long");
    return choice;
  }

  PullDown& pull_down_called(const std::wstring& title) {
    const auto found = std::ranges::find(panel_.action_bar, title, &PullDown::title);
    return found != panel_.action_bar.end() ? *found : panel_.action_bar.emplace_back(PullDown{title});
  }

  void describe_field(Words& words, std::size_t source_line) {
    const std::string key = words.text();
    if (unplaced_.contains(key)) words.fail("field " + key + " is described twice");
    auto& [field, wide] = unplaced_[key];
    field.name = field.variable = words.name();
    field.source_line = source_line;
    while (!words.done()) {
      if (const auto* flag = take_one_of(words, field_words)) {
        field.*(*flag) = true;
      } else if (words.take("rows")) {
        field.rows = words.number(1, most_plain_rows);
        field.list = true;
      } else if (words.take("lines")) {
        field.lines = words.number(1, most_plain_rows);
      } else if (words.take("radio")) {
        field.control = Control::radio;
        field.radio_value = words.text();
      } else if (words.take("check")) {
        field.control = Control::check;
      } else if (words.take("as")) {
        field.name = words.name();
      } else if (words.take("wide")) {
        wide = true;
      } else if (words.take("help")) {
        field.help = from_utf8(words.text());
      } else {
        words.fail_unknown();
      }
    }
  }

  // Gives the number of rows that the field needs.
  int place_field(const Line& line, const Placeholder& placeholder, int column) {
    auto described = unplaced_.extract(placeholder.key);
    if (!described)
      throw SourceError(line, "field " + placeholder.key + " is not described, or is drawn twice");
    auto& [field, wide] = described.mapped();
    const bool button = field.control != Control::output;
    if (button && (!placeholder.input || placeholder.length != 3)) {
      throw SourceError(line, "a radio button or check box is drawn as [a]");
    }
    if (field.lines > 1 && (placeholder.input || field.list)) {
      throw SourceError(line, "only a single output field can have several lines");
    }
    if (placeholder.input && !button) field.control = Control::input;
    field.row = static_cast<int>(panel_.picture.size());
    field.column = column + !wide;
    field.width = static_cast<int>(placeholder.length) - (wide ? 0 : 2);
    panel_.fields.push_back(field);
    return std::max(field.rows, field.lines);
  }

  void picture_row(const Line& line) {
    PictureRow row{from_utf8(line.text).substr(1), line.text.starts_with('!')};
    int height = 1;
    bool list = false;
    for (std::size_t at = 0; at < row.text.size(); ++at) {
      if (const auto placeholder = placeholder_at(std::wstring_view(row.text).substr(at))) {
        height = std::max(height, place_field(line, *placeholder, static_cast<int>(at)));
        list |= panel_.fields.back().list;
        row.text.replace(at, placeholder->length, placeholder->length, L' ');
      }
    }
    if (std::ssize(row.text) > (panel_.frame == Frame::popup ? most_popup_columns : screen_columns)) {
      throw SourceError(line, "this row is too wide");
    }
    panel_.picture.push_back(row);
    panel_.picture.insert(panel_.picture.end(), height - 1, list ? row : PictureRow{});
  }

  void place_choices() {
    if (panel_.choices.empty()) return;
    panel_.fields.push_back({.variable = "%MENU",
                             .name = "%MENU",
                             .control = Control::choices,
                             .row = static_cast<int>(panel_.picture.size()),
                             .column = choice_column,
                             .width = choice_width,
                             .rows = static_cast<int>(panel_.choices.size())});
    panel_.picture.resize(panel_.picture.size() + panel_.choices.size());
  }

  void finish_action_bar() {
    if (panel_.frame != Frame::full) {
      if (!panel_.action_bar.empty() || !panel_.choices.empty()) fail("has no room for actions or choices");
      return;
    }
    for (const PullDown& standard : standard_pull_downs) {
      std::vector<Choice>& choices = pull_down_called(standard.title).choices;
      choices.insert(choices.end(), standard.choices.begin(), standard.choices.end());
    }
    std::size_t width = 0;
    for (const PullDown& pull_down : panel_.action_bar) {
      width += pull_down.title.size() + 2;
      if (std::ssize(pull_down.choices) > most_rows) fail("has too long a pull-down");
    }
    if (width >= screen_columns) fail("has too wide an action bar");
  }

  void check_size() const {
    const int most = panel_.frame == Frame::full    ? most_rows
                     : panel_.frame == Frame::popup ? most_popup_rows
                                                    : most_plain_rows;
    if (std::ssize(panel_.picture) > most) {
      fail("has " + std::to_string(panel_.picture.size()) + " rows, but room for " + std::to_string(most));
    }
  }

  [[noreturn]] void fail(const std::string& what) const {
    throw SourceError(block_.head, "panel " + panel_.name + " " + what);
  }

  const Block& block_;
  Panel panel_;
  std::map<std::string, Described> unplaced_;
};

}  // namespace

int Panel::picture_width() const {
  std::size_t width = 0;
  for (const PictureRow& row : picture) width = std::max(width, row.text.size());
  return static_cast<int>(width);
}

Panel parse_panel(const Block& block) {
  if (block.kind != "panel") throw SourceError(block.head, "a panel was expected");
  return PanelParser(block).parse();
}

}  // namespace qel::dialog
