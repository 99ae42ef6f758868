// Panel files: the templates of panels, numbered texts, messages and pictures, in a JSON text
// (docs/panel-files.md). A file is read and checked whole when a connection opens it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_system/pictures.h"
#include "qel/toolkit.h"

namespace qel::platform::toolkit {

struct MenuItem {
  std::uint16_t id = 0;
  std::string text;
  std::vector<MenuItem> items;  // a submenu
  std::uint16_t opens = 0;      // the panel template that choosing it opens
};

// A field of a spin group: a plain text, a number between two bounds, or one of the entries of a list.
struct SpinField {
  std::uint16_t id = 0;
  std::uint16_t kind = spin_field_kind::number;
  std::string text;
  std::vector<std::string> entries;
  std::int32_t low = 0;
  std::int32_t high = 65535;
  std::int32_t value = 0;
  std::int32_t step = 1;
};

struct ControlTemplate {
  std::uint16_t id = 0;
  std::string class_name;  // without the prefix, as "BUTTON"
  // A class that a program registered with the toolkit, which the window's own procedure draws.
  std::string user_class;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::string text;
  // An entry field's prompt labels: static controls of the panel beside it.
  std::vector<ControlTemplate> prompts;
  bool multiple = false;
  std::vector<std::string> entries;
  // A combination's style (0x02 drop-down, 0x04 drop-down list, else simple), and the id after which its
  // parts are numbered (0: none that a program addresses).
  std::uint16_t style = 0;
  std::uint16_t base = 0;
  // A notebook's pages: the panel template that each entry's page shows.
  std::vector<std::uint16_t> page_panels;
  // A button's: the panel template that pressing it opens, and whether the Enter key in an entry field of
  // the panel presses it.
  std::uint16_t opens = 0;
  bool is_default = false;
  // A container's view (container_view) and the titles of its detail view's columns.
  std::uint16_t view = container_view::icons;
  std::vector<std::string> columns;
  std::vector<SpinField> fields;
};

struct PanelTemplate {
  std::uint16_t id = 0;
  std::string title;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool system_menu = false;
  std::vector<MenuItem> menu;
  std::vector<ControlTemplate> controls;
};

// A text with inserts %1 to %9 and the buttons that answer it, each with its answer word.
struct Message {
  std::string text;
  struct Button {
    std::string text;
    std::uint16_t answer = 0;
  };
  std::vector<Button> buttons;
};

struct PanelFile {
  std::map<std::uint16_t, std::string> texts;
  std::map<std::uint16_t, windowing::PictureFile> pictures;
  std::map<std::uint16_t, Message> messages;
  std::map<std::uint16_t, PanelTemplate> panels;
};

// The control classes that a template may name.
bool is_control_class(const std::string& name);

// Nothing when the text is no panel file; then the reason, with the file's name and the line, is on the
// standard error.
std::optional<PanelFile> parse_panel_file(const std::string& text, const std::string& name);
// By system path.
std::optional<PanelFile> read_panel_file(const std::string& system_path);

}  // namespace qel::platform::toolkit
