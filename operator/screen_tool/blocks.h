// The blocks of a screen source other than panels, each taken by itself. All throw dialog::SourceError.
#pragma once

#include <map>
#include <set>

#include "operator/definitions/records.h"
#include "platform/dialog/formats/panel.h"

namespace qel::screens {

definitions::KeySetRecord parse_keys(const dialog::Block& block);

struct View {
  definitions::ViewRecord record;
  std::string listed_in;  // a menu
  int order = 50;
};

// For a `view` or a `menu`.
View parse_view(const dialog::Block& block);

struct DataDefinition {
  std::string name;
  int length = 0;
  std::vector<definitions::FieldDescription> fields;  // by offset, with index words and fillers
  std::vector<std::string> shown_on;                  // panels
  std::set<int> gaps;                                 // offsets of the fillers that no line declares
  std::set<int> blank;                                // texts that a program's blank panel fills with blanks
  std::map<int, std::uint32_t> starts;                // numbers that it sets, by offset; the rest are zero

  const definitions::FieldDescription* find(std::string_view field) const;
  std::vector<definitions::DataRecord> records() const;
};

DataDefinition parse_data(const dialog::Block& block);

}  // namespace qel::screens
