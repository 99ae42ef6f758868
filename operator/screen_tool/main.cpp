// merge_screens LIBRARY DIRECTORY HEADERS SOURCE...: checks the screen sources, and writes the panel library,
// into DIRECTORY a file of records for each definition queue, and into HEADERS the C++ header of each source.
// Sources are named relative to the source tree, which is the working directory.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "operator/screen_tool/screens.h"

namespace {

using namespace qel;
namespace fs = std::filesystem;

screens::Source read_source(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot read " + path);
  return {path, (std::ostringstream() << file.rdbuf()).str()};
}

void write(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  if (!(std::ofstream(path) << content << std::flush))
    throw std::runtime_error("cannot write " + path.string());
}

// A header that stays the same keeps its time, so that what includes it is not built again.
void renew(const fs::path& path, std::string_view content) {
  std::ifstream old(path);
  if (old && (std::ostringstream() << old.rdbuf()).str() == content) return;
  write(path, content);
}

template <class Record>
void write_records(const fs::path& directory, const std::vector<Record>& records) {
  write(directory / Record::queue.name, as_text(std::as_bytes(std::span(records))));
}

}  // namespace

int main(int count, char** arguments) try {
  if (count < 4) throw std::runtime_error("usage: merge_screens LIBRARY DIRECTORY HEADERS SOURCE...");
  std::vector<screens::Source> sources;
  for (int index = 4; index < count; ++index) sources.push_back(read_source(arguments[index]));
  const screens::Screens merged = screens::merge(sources);
  for (const std::string& error : merged.errors) std::cerr << error << '\n';
  if (!merged.errors.empty()) return 1;
  write_records(arguments[2], merged.views);
  write_records(arguments[2], merged.panel_tables);
  write_records(arguments[2], merged.key_sets);
  write_records(arguments[2], merged.data);
  for (const auto& [path, header] : merged.headers) renew(fs::path(arguments[3]) / path, header);
  write(arguments[1], merged.library);
} catch (const std::exception& error) {
  std::cerr << error.what() << '\n';
  return 1;
}
