// Makes the panel library and the definition records from screen sources (docs/screens.md).
#pragma once

#include <map>
#include <vector>

#include "operator/definitions/records.h"

namespace qel::screens {

struct Source {
  std::string file;
  std::string text;
};

struct Screens {
  std::vector<std::string> errors;  // each begins with its file and line; the rest is of no use then
  std::string library;
  std::vector<definitions::ViewRecord> views;
  std::vector<definitions::PanelTableRecord> panel_tables;
  std::vector<definitions::KeySetRecord> key_sets;
  std::vector<definitions::DataRecord> data;
  std::map<std::string, std::string> headers;  // by path, for C++: one for each source and their index
};

// The file that includes the headers of all sources.
inline constexpr std::string_view index_header_path = "qel/all_screens.h";

Screens merge(const std::vector<Source>& sources);

}  // namespace qel::screens
