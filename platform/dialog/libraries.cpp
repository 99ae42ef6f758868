/*
 * Reads panels from source files and finds them by name, first in the libraries and then among the
 * panels loaded singly.
 */
#include "platform/dialog/libraries.h"

#include <algorithm>

#include "platform/dialog/dialog_manager.h"
#include "platform/files/file.h"
#include "platform/files/paths.h"

namespace qel::dialog {

std::uint16_t Libraries::read(const std::string& path, Panels& panels) try {
  const std::optional<std::string> text = platform::read_whole_file(path);
  if (!text) return code::not_found;
  // Of two blocks with the same name the later one stays. An error part way leaves the earlier
  // panels in the map, so callers pass one that they throw away.
  for (const Block& block : split_blocks(path, *text)) panels[block.name] = parse_panel(block);
  return code::ok;
} catch (const SourceError&) {
  return code::damaged;
}

std::uint16_t Libraries::add(const std::string& path) {
  if (std::ranges::count(libraries_, path, &Library::path) != 0) return code::already_so;
  Library library{path};
  const std::uint16_t result = read(path, library.panels);
  // Only a file that was read whole gets in, and it goes to the front, where find looks first.
  if (result == code::ok) libraries_.insert(libraries_.begin(), std::move(library));
  return result;
}

std::uint16_t Libraries::drop(const std::string& path) {
  const auto dropped =
      std::erase_if(libraries_, [&](const Library& library) { return library.path == path; });
  return dropped != 0 ? code::ok : code::already_so;
}

std::uint16_t Libraries::load_panel(const std::string& path) {
  const std::string file(platform::file_name(path));
  const std::string name = file.substr(0, file.find('.'));
  if (find(name)) return loaded_.contains(name) ? code::already_loaded : code::ok;
  Panels panels;
  if (const std::uint16_t result = read(path, panels); result != code::ok) return result;
  // Takes just the panel named like the file. If there is none, extract gives an empty node, whose
  // insertion fails, and the result is not_found.
  return loaded_.insert(panels.extract(name)).inserted ? code::ok : code::not_found;
}

const Panel* Libraries::find(const std::string& name) const {
  for (const Library& library : libraries_) {
    if (const auto found = library.panels.find(name); found != library.panels.end()) return &found->second;
  }
  const auto found = loaded_.find(name);
  return found == loaded_.end() ? nullptr : &found->second;
}

}  // namespace qel::dialog
