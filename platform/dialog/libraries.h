// The panel libraries in use, and the panels that were loaded from files of their own.
#pragma once

#include <cstdint>
#include <map>

#include "platform/dialog/formats/panel.h"

namespace qel::dialog {

// Names and paths are in capitals. The results are the dialog manager's return codes.
class Libraries {
 public:
  std::uint16_t add(const std::string& path);
  std::uint16_t drop(const std::string& path);
  // `path` is NAME.PAN, perhaps with a directory.
  std::uint16_t load_panel(const std::string& path);

  // The newest library is searched first. Null when there is no such panel.
  const Panel* find(const std::string& name) const;

 private:
  using Panels = std::map<std::string, Panel>;
  struct Library {
    std::string path;
    Panels panels;
  };

  static std::uint16_t read(const std::string& path, Panels& panels);

  std::vector<Library> libraries_;
  Panels loaded_;
};

}  // namespace qel::dialog
