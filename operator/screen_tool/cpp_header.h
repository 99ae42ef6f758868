// The C++ header of a screen file: a struct for each of its data blocks, with every field at an asserted
// offset, and the names of its panels, views and fields (docs/screens.md).
#pragma once

#include "operator/screen_tool/blocks.h"

namespace qel::screens {

struct HeaderContents {
  std::string source;  // as given to the build, relative to the source tree
  std::vector<std::string> panels;
  std::vector<std::string> views;
  std::vector<const DataDefinition*> data;
};

// "dir/name.screens" gives "dir/name_screens.h".
std::string header_path(const std::string& source);

std::string cpp_header(const HeaderContents& contents);

// Includes every header and lists the members of each struct, for the build's checks.
std::string index_header(const std::vector<HeaderContents>& all);

}  // namespace qel::screens
