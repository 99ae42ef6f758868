/*
 * Checks a set of panel files in two passes and gathers every fault instead of stopping at the
 * first. The first pass reads and parses each path and looks for the picture files it names; only
 * files that parse go on. The second pass collects the panel ids of all those files and then looks
 * up each panel that a template refers to.
 */
#include "platform/toolkit/panel_check/check.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "platform/toolkit/panel_files.h"

namespace qel::platform::toolkit {
namespace {

std::optional<std::string> text_of(const std::string& path) {
  std::ifstream file(path);
  if (!file) return std::nullopt;
  std::ostringstream text;
  // An empty file adds nothing here and comes back as an empty text, not as nothing, so the parser
  // refuses it.
  text << file.rdbuf();
  return text.str();
}

// The templates that a template needs: those that its controls and menu items open and its notebooks show.
void needed_by(const PanelTemplate& panel, std::vector<std::uint16_t>& needed) {
  // A lambda cannot name itself, so it is handed itself to go down into submenus.
  const auto menu = [&](const std::vector<MenuItem>& items, const auto& itself) -> void {
    for (const MenuItem& item : items) {
      if (item.opens != 0) needed.push_back(item.opens);
      itself(item.items, itself);
    }
  };
  menu(panel.menu, menu);
  for (const ControlTemplate& control : panel.controls) {
    if (control.opens != 0) needed.push_back(control.opens);
    // Pages are taken without a test for 0; as no parsed panel has id 0, such a page is reported.
    needed.insert(needed.end(), control.page_panels.begin(), control.page_panels.end());
  }
}

}  // namespace

std::vector<std::string> check_panel_files(const std::vector<std::string>& paths) {
  std::vector<std::string> faults;
  std::vector<std::pair<std::string, PanelFile>> files;
  for (const std::string& path : paths) {
    const std::optional<std::string> text = text_of(path);
    if (!text) {
      faults.push_back(path + ": cannot be read");
      continue;
    }
    std::optional<PanelFile> file = parse_panel_file(*text, path);
    if (!file) {
      faults.push_back(path + ": is no sound panel file");
      continue;
    }
    for (const auto& [id, picture] : file->pictures) {
      if (!std::filesystem::is_regular_file(picture.system_path))
        faults.push_back(path + ": picture " + std::to_string(id) + " has no file " + picture.system_path);
    }
    files.emplace_back(path, std::move(*file));
  }
  // All ids are gathered before any lookup, so a file may name panels of one that comes later in
  // the list.
  std::set<std::uint16_t> templates;
  for (const auto& [path, file] : files) {
    for (const auto& [id, panel] : file.panels) templates.insert(id);
  }
  for (const auto& [path, file] : files) {
    for (const auto& [id, panel] : file.panels) {
      std::vector<std::uint16_t> needed;
      needed_by(panel, needed);
      for (const std::uint16_t wanted : needed) {
        if (!templates.contains(wanted)) {
          faults.push_back(path + ": panel " + std::to_string(id) + " names panel " + std::to_string(wanted) +
                           ", which no panel file holds");
        }
      }
    }
  }
  return faults;
}

}  // namespace qel::platform::toolkit
