/*
 * Walks the folders under the installation's share/qel/earlier and compares each file in them with
 * the node's copy of the same name. A copy that matches byte for byte is replaced by the file of
 * that name under share/qel/files, by way of a ".new" file beside it.
 */
#include "runtime/system/qelirr00/shipped_files.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/core/node.h"

namespace qel::system {
namespace {

namespace fs = std::filesystem;

fs::path shared(std::string_view folder) {
  return fs::path(platform::installation_directory()) / "share/qel" / folder;
}

// A file that cannot be opened gives nullopt, which differs even from an empty file, so a copy
// that the user deleted does not match a readable earlier version and is not brought back.
std::optional<std::string> contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

void renew_shipped_files(const fs::path& data_folder) {
  std::error_code none;
  // With the error code given, an installation without an "earlier" folder yields an empty range
  // instead of an exception. The inner iterator has no such code and throws.
  for (const fs::directory_entry& version : fs::directory_iterator(shared("earlier"), none)) {
    for (const fs::directory_entry& earlier : fs::directory_iterator(version.path())) {
      const fs::path name = earlier.path().filename(), copy = data_folder / name;
      const fs::path current = shared("files") / name;
      // A name that is no longer under share/qel/files has nothing to be renewed with, so its copy
      // stays.
      if (!fs::exists(current) || contents(copy) != contents(earlier.path())) continue;
      // Whatever happens meanwhile, the copy is either the earlier one or the current one.
      const fs::path renewed = copy.string() + ".new";
      fs::copy_file(current, renewed, fs::copy_options::overwrite_existing);
      fs::rename(renewed, copy);
      std::fprintf(stderr, "C:\\%s was as an earlier installation made it, and is now this one's.\n",
                   name.c_str());
    }
  }
}

}  // namespace qel::system
