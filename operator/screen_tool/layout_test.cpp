// The structs that the build makes from the screen files lay out each panel's data as the hand-written
// structs before them did (panel_layouts.txt).
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "qel/all_screens.h"

namespace qel::screen {
namespace {

struct Snapshot {
  std::string struct_name;
  std::size_t size = 0;
  bool prefix = false;
  std::set<std::size_t> bounds;  // where a member, or a member of one, begins or ends
};

std::map<std::string, Snapshot> read_snapshots() {
  std::ifstream file(std::string(SOURCES) + "/operator/screen_tool/panel_layouts.txt");
  std::map<std::string, Snapshot> snapshots;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line.starts_with('#')) continue;
    std::istringstream words(line);
    std::string blocks, source, struct_name, first;
    std::size_t size = 0;
    words >> blocks >> source >> struct_name >> first >> size;
    std::istringstream names(blocks);
    for (std::string block; std::getline(names, block, ',');) {
      Snapshot& snapshot = snapshots[block];
      snapshot.struct_name = struct_name;
      if (first == "size" || first == "prefix") {
        snapshot.size = size;
        snapshot.prefix = first == "prefix";
      } else {
        snapshot.bounds.insert(std::stoul(first));
        snapshot.bounds.insert(std::stoul(first) + size);
      }
    }
  }
  return snapshots;
}

// The selection panel's struct ended before the second index word of AVIEWS, which the session sends too.
const std::map<std::string_view, std::size_t> grown = {{"QELSUD16", 2}};

// A panel whose data grew or shrank, or a field that now begins or ends where no member did.
TEST(PanelLayouts, AreThoseOfTheHandWrittenStructs) {
  const std::map<std::string, Snapshot> snapshots = read_snapshots();
  ASSERT_FALSE(snapshots.empty());
  std::set<std::string> compared;
  for (const DataLayout& layout : every_data_layout) {
    const auto found = snapshots.find(std::string(layout.name));
    ASSERT_NE(found, snapshots.end()) << layout.name << " has no snapshot";
    const Snapshot& snapshot = found->second;
    compared.insert(found->first);
    if (snapshot.prefix) {
      EXPECT_LE(snapshot.size, layout.size) << layout.name;
    } else {
      const auto growth = grown.find(layout.name);
      EXPECT_EQ(snapshot.size + (growth == grown.end() ? 0 : growth->second), layout.size)
          << layout.name << " against " << snapshot.struct_name;
    }
    for (const MemberPlace& member : layout.members) {
      if (member.name.starts_with("reserved_") || member.name.ends_with("_scroll")) continue;
      for (const std::size_t bound : {member.offset, member.offset + member.size}) {
        if (bound > snapshot.size) continue;
        EXPECT_TRUE(snapshot.bounds.contains(bound) || bound == snapshot.size)
            << layout.name << "." << member.name << " against " << snapshot.struct_name << ": no member at "
            << bound;
      }
    }
  }
  for (const auto& [block, snapshot] : snapshots) EXPECT_TRUE(compared.contains(block)) << block;
}

// A file of test data whose lines give data blocks, file and struct, and then what they hold: the rest of
// the line, by block.
std::map<std::string, std::string> read_by_block(const std::string& name) {
  std::ifstream file(std::string(SOURCES) + "/operator/screen_tool/" + name);
  std::map<std::string, std::string> rests;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line.starts_with('#')) continue;
    std::istringstream words(line);
    std::string blocks, source, struct_name, rest;
    words >> blocks >> source >> struct_name;
    std::getline(words, rest);
    std::istringstream names(blocks);
    for (std::string block; std::getline(names, block, ',');) rests[block] = rest;
  }
  return rests;
}

// These utilities still send their panels with the template of a struct of their own, whose elements the
// screen file cannot give: text lists sent as one text, signed words, and bytes in gaps that they use.
const std::set<std::string_view> own_template = {"QELBLD01", "QELOIDS0", "QELOIDV0", "QELTQUD0", "QELSCUA0",
                                                 "QELSCUV0", "QELSCUL0", "QELSCUS0", "QELSCMR0", "QELSCMV0"};

// A panel sent to a session on another node carries its template's descriptors.
TEST(PanelLayouts, GiveTheTemplatesOfTheHandWrittenStructs) {
  const std::map<std::string, std::string> templates = read_by_block("panel_templates.txt");
  ASSERT_FALSE(templates.empty());
  for (const DataLayout& layout : every_data_layout) {
    const auto found = templates.find(std::string(layout.name));
    if (found == templates.end() || own_template.contains(layout.name)) continue;
    std::string elements;
    for (const TemplateElement& element : layout.layout().elements()) {
      elements += " " + std::to_string(element.repeat) + "," +
                  std::to_string(static_cast<int>(element.type.get())) + "," + std::to_string(element.width);
    }
    EXPECT_EQ(found->second, elements) << layout.name;
  }
}

std::vector<std::byte> parse_runs(const std::string& runs) {
  std::vector<std::byte> bytes;
  std::istringstream words(runs);
  for (std::string run; words >> run;) {
    const std::size_t star = run.find('*');
    bytes.insert(bytes.end(), std::stoul(run.substr(0, star)),
                 std::byte(std::stoul(run.substr(star + 1), nullptr, 16)));
  }
  return bytes;
}

std::string runs_of(ByteView bytes) {
  std::string runs;
  for (std::size_t from = 0, to = 0; from < bytes.size(); from = to) {
    while (to < bytes.size() && bytes[to] == bytes[from]) ++to;
    char run[32];
    std::snprintf(run, sizeof run, " %zu*%02x", to - from, static_cast<unsigned>(bytes[from]));
    runs += run;
  }
  return runs;
}

// The file utility kept a text of one character in the first byte of a two-byte filler, blank where the
// filler's second byte was zero; the filler stays one field of the data definition, and starts zero.
const std::map<std::string_view, std::size_t> blank_before = {{"QELFSD30", 164}};

// What a utility sends before it has filled a field, and what a short input leaves.
TEST(PanelLayouts, StartAsBlankAsTheHandWrittenStructs) {
  const std::map<std::string, std::string> blanks = read_by_block("panel_blanks.txt");
  ASSERT_FALSE(blanks.empty());
  for (const DataLayout& layout : every_data_layout) {
    const auto found = blanks.find(std::string(layout.name));
    ASSERT_NE(found, blanks.end()) << layout.name;
    // Past the end of a struct that held only the head of its data, and what a struct grew by, are zeros.
    const std::size_t compared = std::min(layout.size, parse_runs(found->second).size());
    std::vector<std::byte> blank(layout.blank().begin(), layout.blank().end());
    if (const auto byte = blank_before.find(layout.name); byte != blank_before.end())
      blank[byte->second] = std::byte{' '};
    EXPECT_EQ(found->second, runs_of(std::span(blank).first(compared))) << layout.name;
    EXPECT_TRUE(std::ranges::all_of(std::span(blank).subspan(compared), [](std::byte b) {
      return b == std::byte{0};
    })) << layout.name;
  }
}

}  // namespace
}  // namespace qel::screen
