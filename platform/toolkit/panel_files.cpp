/*
 * Turns the JSON text of a panel file into a PanelFile, or refuses it whole at the first fault. Qt
 * parses the text, then a Reader walks texts, messages, pictures and panels in that order and
 * fills the result. The parsed values carry no line numbers, so a Fault holds an id and which of
 * its occurrences to look for, and the text is searched again to report a line. A member that is
 * absent or of the wrong type reads as 0, false, empty or a stated default, so the checks on ids
 * and names also catch what was left out.
 */
#include "platform/toolkit/panel_files.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <string_view>

#include "platform/files/file.h"

namespace qel::platform::toolkit {
namespace {

constexpr std::array control_classes{"STATIC",   "ENTRYFIELD", "BUTTON",   "LISTBOX",  "CHKB", "FRAMELINE",
                                     "MLE",      "OUTPUTF",    "GROUP",    "COMBOBOX", "ICON", "IMAGE",
                                     "GRAPHICS", "SPINGROUP",  "NOTEBOOK", "CONTAINER"};

const std::map<std::string, std::uint16_t, std::less<>> views{
    {"icons", container_view::icons}, {"tree", container_view::tree}, {"details", container_view::details}};

// What went wrong, and the id whose (first or second) entry shows it.
struct Fault {
  std::string where;
  std::string reason;
  std::uint16_t id = 0;
  // 2 for an id that stands twice, so that the report points at the repetition and not at the
  // first entry.
  int occurrence = 1;
};

class Reader {
 public:
  Reader(const QJsonObject& root, const std::string& name) : root_(root), name_(name) {}

  // Fills the file as it goes, so after a fault it is only partly filled and the caller has to
  // drop it.
  std::optional<Fault> read(PanelFile& file) {
    for (const QJsonValue& value : root_.value("texts").toArray()) {
      const QJsonObject text = value.toObject();
      const auto id = static_cast<std::uint16_t>(text.value("id").toInt());
      if (id == 0) return Fault{"texts", "a text without an id"};
      // emplace leaves an existing entry alone and says so in second, which is how a repeated id
      // shows here and in the maps below.
      if (!file.texts.emplace(id, text.value("text").toString().toStdString()).second) {
        return Fault{"texts", "text " + std::to_string(id) + " stands twice", id, 2};
      }
    }
    for (const QJsonValue& value : root_.value("messages").toArray()) {
      const QJsonObject object = value.toObject();
      const auto id = static_cast<std::uint16_t>(object.value("id").toInt());
      if (id == 0) return Fault{"messages", "a message without an id"};
      Message message{object.value("text").toString().toStdString(), {}};
      for (const QJsonValue& button : object.value("buttons").toArray()) {
        message.buttons.push_back({button.toObject().value("text").toString().toStdString(),
                                   static_cast<std::uint16_t>(button.toObject().value("answer").toInt())});
      }
      if (message.buttons.empty())
        return Fault{"messages", "message " + std::to_string(id) + " has no button", id};
      if (!file.messages.emplace(id, std::move(message)).second) {
        return Fault{"messages", "message " + std::to_string(id) + " stands twice", id, 2};
      }
    }
    if (const std::optional<windowing::PictureFault> fault =
            windowing::read_pictures(root_.value("pictures").toArray(), name_, file.pictures)) {
      // The occurrence is taken from the wording: a picture reason that ends with "twice" points
      // at the second entry. Rewording that reason would move the reported line.
      return Fault{"pictures", fault->reason, fault->id, fault->reason.ends_with("twice") ? 2 : 1};
    }
    for (const QJsonValue& value : root_.value("panels").toArray()) {
      PanelTemplate panel;
      if (std::optional<Fault> fault = read_panel(value.toObject(), panel)) return fault;
      if (!file.panels.emplace(panel.id, panel).second) {
        return Fault{"panels", "panel " + std::to_string(panel.id) + " stands twice", panel.id, 2};
      }
    }
    return std::nullopt;
  }

 private:
  // Reads one level of a menu and calls itself for each submenu. The ids are shared by all levels
  // of one panel's menu, so an item deep in a submenu cannot repeat one from the bar. They are
  // kept apart from the control ids: a menu item 1 and a control 1 may stand in the same panel.
  static std::optional<Fault> read_menu(const QJsonArray& values, std::vector<MenuItem>& items,
                                        std::set<std::uint16_t>& ids, const std::string& where) {
    for (const QJsonValue& value : values) {
      const QJsonObject object = value.toObject();
      MenuItem item{static_cast<std::uint16_t>(object.value("id").toInt()),
                    object.value("text").toString().toStdString(),
                    {},
                    static_cast<std::uint16_t>(object.value("opens").toInt())};
      if (item.id == 0 || !ids.insert(item.id).second) {
        return Fault{where, "menu item " + std::to_string(item.id) + " has no id of its own", item.id, 2};
      }
      // Without "items" this gets an empty array and returns at once, which ends the recursion. It
      // has to come before the item is moved into the list.
      if (std::optional<Fault> fault = read_menu(object.value("items").toArray(), item.items, ids, where)) {
        return fault;
      }
      items.push_back(std::move(item));
    }
    return std::nullopt;
  }

  // A control, and the prompt labels of an entry field, which are static controls of the panel too.
  static std::optional<Fault> read_control(const QJsonObject& control, ControlTemplate& made,
                                           std::set<std::uint16_t>& controls, const std::string& where) {
    // The refusal further down spells out the 4 in its text, so the two change together.
    constexpr std::size_t most_prompts = 4;
    made.id = static_cast<std::uint16_t>(control.value("id").toInt());
    made.class_name = control.value("class").toString().toStdString();
    made.user_class = control.value("user_class").toString().toStdString();
    made.x = control.value("x").toInt();
    made.y = control.value("y").toInt();
    made.width = control.value("width").toInt();
    made.height = control.value("height").toInt();
    made.text = control.value("text").toString().toStdString();
    made.multiple = control.value("multiple").toBool();
    made.style = static_cast<std::uint16_t>(control.value("style").toInt());
    made.opens = static_cast<std::uint16_t>(control.value("opens").toInt());
    made.is_default = control.value("default").toBool();
    made.base = static_cast<std::uint16_t>(control.value("base").toInt());
    for (const QJsonValue& entry : control.value("entries").toArray()) {
      made.entries.push_back(entry.toString().toStdString());
    }
    for (const QJsonValue& page : control.value("page_panels").toArray()) {
      made.page_panels.push_back(static_cast<std::uint16_t>(page.toInt()));
    }
    for (const QJsonValue& title : control.value("columns").toArray()) {
      made.columns.push_back(title.toString().toStdString());
    }
    const std::string name = "control " + std::to_string(made.id);
    // Field ids need to differ only within their group; they do not enter the panel's set of
    // control ids.
    std::set<std::uint16_t> field_ids;
    for (const QJsonValue& value : control.value("fields").toArray()) {
      const QJsonObject object = value.toObject();
      SpinField field;
      field.id = static_cast<std::uint16_t>(object.value("id").toInt());
      field.text = object.value("text").toString().toStdString();
      for (const QJsonValue& entry : object.value("entries").toArray())
        field.entries.push_back(entry.toString().toStdString());
      field.low = object.value("low").toInt(0);
      field.high = object.value("high").toInt(65535);
      // Without a value the field starts at its lower bound: with "low" 10 and no "value" it holds
      // 10.
      field.value = object.value("value").toInt(field.low);
      field.step = object.value("step").toInt(1);
      // The kind follows from which members are present, not from what they hold, and entries win
      // over text. An empty "entries" therefore makes a list, which is refused below, and not a
      // number.
      field.kind = object.contains("entries") ? spin_field_kind::list
                   : object.contains("text")  ? spin_field_kind::plain
                                              : spin_field_kind::number;
      // Any field in a control of another class is refused here too. The bounds are compared after
      // their defaults are filled in, so a "low" of 70000 alone fails against the default "high"
      // of 65535, while equal bounds pass.
      if (made.class_name != "SPINGROUP" || field.id == 0 || !field_ids.insert(field.id).second ||
          (field.kind == spin_field_kind::list && field.entries.empty()) || field.low > field.high) {
        return Fault{where,
                     name + ": a field of a spin group has an id of its own, entries or bounds in order",
                     made.id};
      }
      made.fields.push_back(std::move(field));
    }
    // A combination's parts are controls of the panel too.
    if (made.base != 0 &&
        (made.class_name != "COMBOBOX" || made.base > 0xFFFF - 5 || !controls.insert(made.base + 1).second ||
         !controls.insert(made.base + 2).second || !controls.insert(made.base + 5).second)) {
      return Fault{where, name + ": the parts of a combination need ids of their own after its base",
                   made.id};
    }
    // A control of a user class has an empty class name, so it cannot be the default either.
    if (made.is_default && made.class_name != "BUTTON") {
      return Fault{where, name + ": only a button is a panel's default", made.id};
    }
    // Asks whether the member is there, so that a missing view keeps the icons default while an
    // unknown or non-text one is refused.
    if (control.contains("view")) {
      const auto view = views.find(control.value("view").toString().toStdString());
      if (made.class_name != "CONTAINER" || view == views.end()) {
        return Fault{where, name + ": a view is \"icons\", \"tree\" or \"details\", of a container", made.id};
      }
      made.view = view->second;
    }
    // The set also holds the parts of combinations and the prompt labels read so far, so an id
    // clashes with those too.
    if (made.id == 0 || !controls.insert(made.id).second) {
      return Fault{where, name + " has no id of its own", made.id, 2};
    }
    // Equal when both names are empty or both are filled; exactly one has to be given.
    if (made.user_class.empty() == made.class_name.empty()) {
      return Fault{where, name + " names a class and a user class, or neither", made.id};
    }
    // Names of user classes are not looked up, since programs register them while running.
    if (made.user_class.empty() && !is_control_class(made.class_name)) {
      return Fault{where, name + " names no class: \"" + made.class_name + '"', made.id};
    }
    const QJsonArray prompts = control.value("prompts").toArray();
    if (!prompts.isEmpty() && ((made.class_name != "ENTRYFIELD" && made.class_name != "MLE") ||
                               prompts.size() > static_cast<qsizetype>(most_prompts))) {
      return Fault{where, name + ": prompt labels are for entry fields, at most 4", made.id};
    }
    for (const QJsonValue& value : prompts) {
      ControlTemplate prompt;
      QJsonObject object = value.toObject();
      // Overrides whatever class the label names. It also keeps the recursion one level deep,
      // because a static control with prompts of its own is refused above, and a label with a user
      // class fails for naming both.
      object.insert("class", "STATIC");
      // The shared set makes each label's id compete with the ids of the panel's other controls.
      if (std::optional<Fault> fault = read_control(object, prompt, controls, where)) return fault;
      made.prompts.push_back(std::move(prompt));
    }
    return std::nullopt;
  }

  // Reads the id first, because the reasons for faults in the menu and the controls name the panel
  // by it. Both id sets start empty for each panel, so two panels may each hold a control 1.
  static std::optional<Fault> read_panel(const QJsonObject& object, PanelTemplate& panel) {
    panel.id = static_cast<std::uint16_t>(object.value("id").toInt());
    const std::string where = "panel " + std::to_string(panel.id);
    if (panel.id == 0) return Fault{"panels", "a panel without an id"};
    panel.title = object.value("title").toString().toStdString();
    panel.width = object.value("width").toInt(320);
    panel.height = object.value("height").toInt(200);
    panel.system_menu = object.value("system_menu").toBool();
    std::set<std::uint16_t> ids;
    if (std::optional<Fault> fault = read_menu(object.value("menu").toArray(), panel.menu, ids, where)) {
      return fault;
    }
    std::set<std::uint16_t> controls;
    for (const QJsonValue& value : object.value("controls").toArray()) {
      ControlTemplate made;
      if (std::optional<Fault> fault = read_control(value.toObject(), made, controls, where)) return fault;
      panel.controls.push_back(std::move(made));
    }
    return std::nullopt;
  }

  QJsonObject root_;
  std::string name_;
};

int line_of(const std::string& text, std::size_t offset) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + std::min(offset, text.size()), '\n'));
}

// Where the entry that shows a fault begins: the line with its id.
std::size_t place_of_id(const std::string& text, const Fault& fault) {
  // The word boundary keeps id 5 from matching the start of 50.
  const std::regex id_entry("\"id\"\\s*:\\s*" + std::to_string(fault.id) + "\\b");
  int seen = 0;
  for (auto match = std::sregex_iterator(text.begin(), text.end(), id_entry); match != std::sregex_iterator();
       ++match) {
    if (++seen == fault.occurrence) return static_cast<std::size_t>(match->position());
  }
  return 0;
}

}  // namespace

bool is_control_class(const std::string& name) {
  // Compares the characters, not the pointers, because one side is a std::string; case counts, so
  // "button" is no class.
  return std::ranges::find(control_classes, name) != control_classes.end();
}

std::optional<PanelFile> parse_panel_file(const std::string& text, const std::string& name) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
  if (error.error != QJsonParseError::NoError) {
    // Qt's offset counts bytes of the same UTF-8 text, so it can be used on the string directly.
    std::fprintf(stderr, "%s:%d: %s\n", name.c_str(), line_of(text, static_cast<std::size_t>(error.offset)),
                 error.errorString().toStdString().c_str());
    return std::nullopt;
  }
  // An array at the top is valid JSON too, but has no named sections to read.
  if (!document.isObject()) {
    std::fprintf(stderr, "%s:1: a panel file is one object\n", name.c_str());
    return std::nullopt;
  }
  PanelFile file;
  if (const std::optional<Fault> fault = Reader(document.object(), name).read(file)) {
    std::fprintf(stderr, "%s:%d: %s: %s\n", name.c_str(), line_of(text, place_of_id(text, *fault)),
                 fault->where.c_str(), fault->reason.c_str());
    return std::nullopt;
  }
  return file;
}

std::optional<PanelFile> read_panel_file(const std::string& system_path) {
  const std::optional<std::string> text = read_whole_file(system_path);
  if (!text) {
    std::fprintf(stderr, "%s: cannot be read\n", system_path.c_str());
    return std::nullopt;
  }
  // The path doubles as the name that stands before the line number in reported reasons.
  return parse_panel_file(*text, system_path);
}

}  // namespace qel::platform::toolkit
