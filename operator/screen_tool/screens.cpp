/*
 * Turns the text of screen sources into definition records, a panel library and C++ headers.
 * Blocks from the sources are first filed by kind and name in blocks_. Keys, data and views are
 * then made before panels, because their passes fill data_, data_of_panel_, listings_ and
 * result_.views, against which panels are built and checked. Each block is handled under attempt,
 * which turns a SourceError into an entry of the error list and lets the next block go on. Headers
 * follow only when that list is empty.
 */
#include "operator/screen_tool/screens.h"

#include <map>
#include <set>

#include "operator/screen_tool/cpp_header.h"
#include "operator/screen_tool/field_check.h"

namespace qel::screens {
namespace {

using namespace definitions;
using dialog::Block;
using dialog::Frame;
using dialog::Line;
using dialog::Panel;
using dialog::SourceError;
using dialog::Words;

constexpr std::string_view default_help_index = "HELPOIDX";
// Depth counts from 0, so a chain of 17 blocks passes and the next one throws. Cycles are not
// searched for by name: a block that uses itself, or a menu listed in itself, is recognised by
// running past this depth.
constexpr int deepest_nesting = 16;

using Blocks = std::map<std::string, Block>;

// Every block is tried, so that one run reports the faults of all.
class Merger {
 public:
  Screens merge(const std::vector<Source>& sources) {
    for (const Source& source : sources) {
      attempt([&] {
        for (const Block& block : dialog::split_blocks(source.file, source.text))
          attempt([&] { enter(block); });
      });
    }
    // The passes start once the sources have all been entered, so a block can name one that stands
    // later or in another file. Panels must come last: check_field reads data_ and data_of_panel_,
    // check_references reads result_.views, and a menu's panel is built from listings_, which is
    // complete only after the last view.
    each("keys", &Merger::make_keys);
    each("data", &Merger::make_data);
    each("view", &Merger::make_view);
    each("panel", &Merger::make_panel);
    // make_headers looks data blocks up with at(), and one that failed to parse has no entry in
    // data_; the std::out_of_range would not be caught in this class.
    if (result_.errors.empty()) make_headers(sources);
    return std::move(result_);
  }

 private:
  template <class Action>
  void attempt(Action action) try {
    action();
  } catch (const SourceError& error) {
    result_.errors.push_back(error.what());
  }

  void each(const std::string& kind, void (Merger::*make)(Block)) {
    for (const auto& entry : blocks_[kind]) {
      attempt([&] {
        // A copy, because making a panel rewrites it: turn_into_panel changes a menu's kind and
        // body, and check_field adds to a line. blocks_ keeps the source form, which
        // leads_somewhere and later expansions read.
        Block block = entry.second;
        block.body = expanded(kind, block);
        (this->*make)(std::move(block));
      });
    }
  }

  // A menu is a view and a panel.
  void enter(const Block& block) {
    const bool menu = block.kind == "menu";
    for (const std::string& kind :
         menu ? std::vector<std::string>{"view", "panel"} : std::vector{block.kind}) {
      if (!blocks_.contains(kind)) throw SourceError(block.head, "unknown kind of block \"" + kind + "\"");
      // emplace leaves the first block of a name in place, so the later one is reported, with the
      // place of the first.
      const auto [there, is_new] = blocks_[kind].emplace(block.name, block);
      if (!is_new)
        throw SourceError(block.head, kind + " " + block.name + " is also at " + there->second.head.place);
    }
  }

  // Replaces a `use NAME` line, where it stands, by the expanded body of that block; a common
  // block goes before one of the block's own kind. Copied lines keep their own place, so a fault
  // is reported where the line was written. A menu is expanded both as a view and as a panel, so
  // what it uses must be common or exist under both kinds.
  std::vector<Line> expanded(const std::string& kind, const Block& block, int depth = 0) {
    if (depth > deepest_nesting) throw SourceError(block.head, block.name + " uses itself");
    std::vector<Line> lines;
    for (const Line& line : block.body) {
      std::optional<Words> words;
      if (line.is_picture_row() || !words.emplace(line).take("use")) {
        lines.push_back(line);
        continue;
      }
      const std::string name = words->name();
      words->expect_end();
      const std::string source = blocks_["common"].contains(name) ? "common" : kind;
      require(line, source, name);
      std::ranges::move(expanded(kind, blocks_[source].at(name), depth + 1), std::back_inserter(lines));
    }
    return lines;
  }

  void require(const Line& line, const std::string& kind, const std::string& name) {
    if (!blocks_[kind].contains(name)) throw SourceError(line, "there is no " + kind + " " + name);
  }

  // The session takes a command without "%" for the name of a view.
  void require_command(const Line& line, const std::string& command) {
    if (!command.empty() && !command.starts_with('%') && command != dialog::help_command)
      require(line, "view", command);
  }

  void make_keys(Block block) {
    for (const Name& command : result_.key_sets.emplace_back(parse_keys(block)).commands) {
      require_command(block.head, command.str());
    }
  }

  void make_data(Block block) {
    // The right side of the assignment runs first, so when parse_data throws, no entry is added.
    // check_field skips a definition that is absent from data_, and the fault is not repeated for
    // the fields of its panels.
    const DataDefinition& data = data_[block.name] = parse_data(block);
    for (const FieldDescription& field : data.fields) {
      if (session_variable(field.name.view()))
        throw SourceError(block.head, field.name.str() + " is the session's own");
    }
    for (const std::string& panel : data.shown_on) {
      require(block.head, "panel", panel);
      data_of_panel_[panel].insert(block.name);
    }
    std::ranges::copy(data.records(), std::back_inserter(result_.data));
  }

  void make_view(Block block) {
    const View view = parse_view(block);
    const ViewRecord& record = view.record;
    require(block.head, "panel", record.panel_table.str());
    if (record.kind != ViewKind::menu) {
      require(block.head, "data", record.data_definition.str());
      // Tells check_field where the panel's variables come from. Views can share a panel, and its
      // fields must then suit the data of all of them.
      data_of_panel_[record.panel_table.str()].insert(record.data_definition.str());
    }
    if (!view.listed_in.empty()) {
      const auto menu = blocks_["view"].find(view.listed_in);
      if (menu == blocks_["view"].end() || menu->second.kind != "menu") {
        throw SourceError(block.head, "there is no menu " + view.listed_in);
      }
      // Sorted by order and then by description; views that agree in both are all kept.
      listings_[view.listed_in].emplace(std::pair(view.order, record.description.str()), record);
    }
    result_.views.push_back(record);
  }

  // A menu that leads nowhere is not offered.
  bool leads_somewhere(const ViewRecord& view, int depth = 0) {
    if (view.kind != ViewKind::menu) return true;
    const Block& menu = blocks_["view"].at(view.name.str());
    if (depth > deepest_nesting) throw SourceError(menu.head, menu.name + " is listed in itself");
    const auto is_choice = [](const Line& line) {
      return !line.is_picture_row() && Words(line).take("choice");
    };
    return std::ranges::any_of(menu.body, is_choice) ||
           std::ranges::any_of(listings_[menu.name],
                               [&](const auto& entry) { return leads_somewhere(entry.second, depth + 1); });
  }

  // The views that name the menu come before its own choices.
  void turn_into_panel(Block& menu) {
    std::vector<Line> choices;
    for (const auto& [order, view] : listings_[menu.name]) {
      if (!leads_somewhere(view)) continue;
      // Written as a source would have it, for example `  choice "Jobs" JOBS`, so that parse_panel
      // reads it like the menu's own choices. A fault in it is reported at the menu's head.
      choices.push_back({menu.head.place, "  choice \"" + view.description.str() + "\" " + view.name.str()});
    }
    menu.body.insert(menu.body.begin(), choices.begin(), choices.end());
    menu.kind = "panel";
    menu.head.text = "panel " + menu.name;
  }

  void make_panel(Block block) {
    // Read first, since turn_into_panel changes the kind, which panel_table still needs.
    const bool menu = block.kind == "menu";
    if (menu) turn_into_panel(block);
    const Panel panel = dialog::parse_panel(block);
    // Adds the panel's own data definitions to data_of_panel_, so it has to run before the fields
    // are checked. Its first fault ends the panel, whereas each field below has its own attempt.
    check_references(block, panel);
    for (const dialog::PanelField& field : panel.fields) {
      if (field.control == dialog::Control::choices) continue;
      // source_line is an index into this body, so no line may be added or removed after
      // parse_panel. The line goes by reference, because the library is written from it
      // afterwards.
      attempt([&] { check_field(panel, field, block.body[field.source_line]); });
    }
    result_.panel_tables.push_back(panel_table(block, panel, menu));
    result_.library += block.head.text + '\n';
    for (const Line& line : block.body) result_.library += line.text + '\n';
    result_.library += '\n';
  }

  void check_references(const Block& block, const Panel& panel) {
    const bool only_shown = std::ranges::all_of(panel.fields, [](const dialog::PanelField& field) {
      return field.control == dialog::Control::output;
    });
    // Only a panel that is not full-frame and takes no input may lack help. A full panel needs it
    // even without fields, for which all_of is true.
    if (panel.help.empty() && (panel.frame == Frame::full || !only_shown)) {
      throw SourceError(block.head, "panel " + panel.name + " needs help");
    }
    for (const dialog::HelpParagraph& paragraph : panel.help) {
      const std::string& variable = paragraph.condition;
      if (variable.empty() || session_variable(variable) ||
          std::ranges::count(panel.own_variables, variable) != 0)
        continue;
      throw SourceError(block.head, "the help of panel " + panel.name + " depends on " + variable +
                                        ", which is not a variable of the session or of the panel's program");
    }
    for (const std::string& data : panel.data_definitions) {
      require(block.head, "data", data);
      data_of_panel_[panel.name].insert(data);
    }
    for (const std::string& other : {panel.help_index, panel.extended_help}) {
      if (!other.empty()) require(block.head, "panel", other);
    }
    for (const std::string& command : {panel.enter_command, panel.escape_command})
      require_command(block.head, command);
    for (const dialog::Choice& choice : panel.choices) require_command(block.head, choice.command);
    for (const dialog::PullDown& pull_down : panel.action_bar) {
      for (const dialog::Choice& choice : pull_down.choices) require_command(block.head, choice.command);
    }
    for (const ViewRecord& view : result_.views) {
      if (view.panel_table != panel.name || view.cursor_field.blank()) continue;
      if (std::ranges::count(panel.fields, view.cursor_field.str(), &dialog::PanelField::name) == 0) {
        throw SourceError(blocks_["view"].at(view.name.str()).head,
                          "its panel has no field " + view.cursor_field.str());
      }
    }
  }

  // The dialog manager sees a number's digits only as text, so the field's line is told what they are.
  void check_field(const Panel& panel, const dialog::PanelField& field, Line& line) {
    if (std::ranges::count(panel.own_variables, field.variable) != 0) return;
    bool number = false;
    // A null variable gives the fault "is missing" and throws, so the last line here dereferences
    // only a real one.
    const auto check = [&](const FieldDescription* variable, const std::string& owner) {
      const std::string fault = variable ? misfit(field, *variable) : "is missing";
      if (!fault.empty())
        throw SourceError(line, "panel " + panel.name + ": " + field.variable + " of " + owner + " " + fault);
      number |= variable->is_integer();
    };
    if (const FieldDescription* variable = session_variable(field.variable)) {
      check(variable, "the session");
    } else if (data_of_panel_[panel.name].empty()) {
      throw SourceError(line, "no view or data definition says where " + field.variable + " comes from");
    } else {
      // The variable must exist and fit in each of these definitions; an integer in one of them is
      // enough to make the field a number.
      for (const std::string& name : data_of_panel_[panel.name]) {
        if (data_.contains(name)) check(data_[name].find(field.variable), "data " + name);
      }
    }
    // The text is changed and not the parsed field, because the text is what reaches the library:
    // `b JOB rows 2` becomes `b JOB rows 2 number`.
    if (number && !field.number) line.text += " number";
  }

  PanelTableRecord panel_table(const Block& block, const Panel& panel, bool menu) {
    PanelTableRecord table{.name = panel.name,
                           .kind = menu ? PanelTableKind::menu : PanelTableKind::panel,
                           .panel = panel.name,
                           .help_index = panel.help_index,
                           .key_set = panel.key_set,
                           .libraries = system_panel_library,
                           .extended_help = panel.extended_help};
    // Without such a panel in the sources the help index stays blank, so the record does not name
    // a panel that is not there.
    if (table.help_index.blank() && blocks_["panel"].contains(std::string(default_help_index))) {
      table.help_index = default_help_index;
    }
    if (table.key_set.blank()) table.key_set = menu ? "MENU" : panel.frame == Frame::full ? "STD" : "DIALOG";
    // Checked after the default is filled in, so the sources must also define the key set that a
    // panel falls back on.
    require(block.head, "keys", table.key_set.str());
    return table;
  }

  // Cuts the line number off a place: "jobs:9" gives "jobs". The last colon counts, so a file name
  // may contain others.
  static std::string file_of(const Block& block) {
    return block.head.place.substr(0, block.head.place.rfind(':'));
  }

  void make_headers(const std::vector<Source>& sources) {
    std::vector<HeaderContents> all;
    for (const Source& source : sources) all.push_back({source.file});
    const auto contents_of = [&](const Block& block) -> HeaderContents& {
      return *std::ranges::find(all, file_of(block), &HeaderContents::source);
    };
    for (const auto& [name, block] : blocks_["panel"]) contents_of(block).panels.push_back(name);
    for (const auto& [name, block] : blocks_["view"]) contents_of(block).views.push_back(name);
    for (const auto& [name, block] : blocks_["data"]) contents_of(block).data.push_back(&data_.at(name));
    for (const HeaderContents& contents : all)
      result_.headers[header_path(contents.source)] = cpp_header(contents);
    result_.headers[std::string(index_header_path)] = index_header(all);
  }

  // The keys are also the list of known kinds that enter checks against. "menu" has no entry,
  // since a menu is filed under view and panel.
  std::map<std::string, Blocks> blocks_{
      {"common", {}}, {"keys", {}}, {"data", {}}, {"view", {}}, {"panel", {}}};
  std::map<std::string, DataDefinition> data_;
  std::map<std::string, std::set<std::string>> data_of_panel_;
  std::map<std::string, std::multimap<std::pair<int, std::string>, ViewRecord>> listings_;
  Screens result_;
};

}  // namespace

// A Merger serves one call, as it moves its result out and keeps its blocks.
Screens merge(const std::vector<Source>& sources) { return Merger().merge(sources); }

}  // namespace qel::screens
