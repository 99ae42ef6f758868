#include "operator/qeloilib/key_legend.h"

#include "qel/nls.h"

namespace qel::oi {
namespace {

using definitions::function_keys;
using definitions::key_name;
using definitions::KeySetRecord;
using definitions::legend_columns;
using definitions::legend_line_width;
using definitions::legend_width;
using definitions::more_keys_command;

constexpr std::size_t most_lines = 4;

// A key's entry, such as "F1=Help ".
std::string FKEYLINE(const KeySetRecord& keys, std::size_t key) {
  if (key == function_keys || legend_width(keys, key) == 0) return {};
  Text<8> label = keys.labels[key];
  QEL_BCVT(label.data(), label.size());
  return key_name(key) + '=' + std::string(label.view().substr(0, label.view().find(' '))) + ' ';
}

// The key with this command, or `function_keys`.
std::size_t OIFC31(const KeySetRecord& keys, std::string_view command) {
  return std::ranges::find(keys.commands, Text<8>(command)) - keys.commands;
}

}  // namespace

std::vector<LegendLine> SHOWFKEYS(const KeySetRecord& keys) {
  const std::size_t more_key =
      legend_columns(keys) > legend_line_width ? OIFC31(keys, more_keys_command) : function_keys;
  const std::string more = FKEYLINE(keys, more_key);
  const std::size_t usable = legend_line_width - more.size();

  std::vector<std::string> flowing(1);
  for (std::size_t key = 0; key < function_keys; ++key) {
    const std::string entry = key == more_key ? "" : FKEYLINE(keys, key);
    if (flowing.back().size() + entry.size() > usable) flowing.emplace_back();
    flowing.back() += entry;
  }
  flowing.resize(std::min(flowing.size(), most_lines));

  std::vector<LegendLine> lines;
  for (std::string& line : flowing) {
    line.resize(usable, ' ');
    lines.emplace_back(line + more);
  }
  return lines;
}

}  // namespace qel::oi
