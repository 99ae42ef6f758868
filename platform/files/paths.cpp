/*
 * Translates system paths into Linux paths that stay within their drive. linux_path() sends device
 * paths to the device table; for others it finds the drive's root, splits the rest into names and
 * walks down them one at a time, matching case and resolving links on the way. Failures come back
 * as nothing, with errno set. search_path() tries directories in turn through file_exists(), which
 * comes back to linux_path().
 */
#include "platform/files/paths.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/core/node.h"
#include "platform/files/file.h"

namespace qel::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view device_prefix = "\\DEV\\";
constexpr std::string_view separators = "\\/";
// Where a directory or a drive ends.
constexpr std::string_view path_ends = "\\/:";

// Lets a function that returns an optional set errno and give up in one statement.
std::nullopt_t fail(int cause) {
  errno = cause;
  return std::nullopt;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Nothing when the path climbs above its root.
std::optional<std::vector<std::string_view>> names_in(std::string_view path) {
  std::vector<std::string_view> names;
  while (!path.empty()) {
    const std::string_view name = path.substr(0, path.find_first_of(separators));
    // The last name has no separator behind it, hence the minimum.
    path.remove_prefix(std::min(name.size() + 1, path.size()));
    if (name == "..") {
      // ".." is settled on the text alone, before links or the disk are looked at: "\A\..\B" gives
      // just B, even when there is no A.
      if (names.empty()) return std::nullopt;
      names.pop_back();
    } else if (!name.empty() && name != ".") {
      names.push_back(name);
    }
  }
  return names;
}

fs::path find_in(const fs::path& directory, std::string_view name) {
  std::error_code error;
  const fs::path usual = directory / lower_case(name);
  // symlink_status() does not follow links, so a dangling one counts as found and linux_path() can
  // refuse it.
  if (fs::exists(fs::symlink_status(usual, error))) return usual;
  for (fs::directory_iterator entry(directory, error), end; !error && entry != end; entry.increment(error)) {
    if (equal_ignoring_case(entry->path().filename().native(), name)) return entry->path();
  }
  // Nothing matched, so this is the spelling for a new file.
  return usual;
}

// Compares whole names: "/srv/node2" is not within "/srv/node", though the text begins alike.
bool lies_within(const fs::path& path, const fs::path& root) {
  return std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first == root.end();
}

}  // namespace

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, {}, lower, lower);
}

std::string lower_case(std::string_view text) {
  std::string changed(text);
  std::ranges::transform(changed, changed.begin(), lower);
  return changed;
}

std::string upper_case(std::string_view text) {
  std::string changed(text);
  std::ranges::transform(changed, changed.begin(), upper);
  return changed;
}

bool is_device_path(std::string_view system_path) {
  return equal_ignoring_case(system_path.substr(0, device_prefix.size()), device_prefix);
}

std::string_view file_name(std::string_view system_path) {
  // When none is found, npos + 1 is 0 and the whole path is the name.
  return system_path.substr(system_path.find_last_of(path_ends) + 1);
}

std::optional<std::string> linux_path(std::string_view system_path) {
  std::string_view path = significant(system_path);
  if (path.empty()) return fail(ENOENT);
  if (is_device_path(path)) {
    // All that follows the prefix is one device name; separators and ".." in it mean nothing here.
    auto device = setting(section::devices, path.substr(device_prefix.size()));
    return device ? device : fail(ENODEV);
  }

  const bool has_drive = path.size() >= 2 && path[1] == ':';
  const auto drive = setting(section::drives, has_drive ? path.substr(0, 1) : "C");
  std::error_code error;
  // Resolved in full, because lies_within() compares it with resolved links. It stays empty when
  // the directory is missing.
  const fs::path root = drive ? fs::canonical(*drive, error) : fs::path();
  if (root.empty()) return fail(ENODEV);
  const auto names = names_in(path.substr(has_drive ? 2 : 0));
  if (!names) return fail(EACCES);

  fs::path found = root;
  for (const std::string_view name : *names) {
    // Checks the directory before each step down. The last name itself is not checked, so it may
    // be new.
    if (!fs::is_directory(found, error)) return fail(ENOENT);
    found = find_in(found, name);
    if (!fs::is_symlink(found, error)) continue;
    // A dangling link fails too: creating the file would follow it.
    found = fs::canonical(found, error);
    if (error || !lies_within(found, root)) return fail(EACCES);
  }
  return found.string();
}

std::string_view current_directory() { return "C:"; }

std::optional<std::string> search_path(std::string_view directories, std::string_view name) {
  while (!directories.empty()) {
    const std::string_view directory = directories.substr(0, directories.find(';'));
    directories.remove_prefix(std::min(directory.size() + 1, directories.size()));
    std::string path(significant(directory));
    // "C:\" keeps its one separator. An empty entry adds none, so the bare name is looked up on
    // drive C.
    if (!path.empty() && separators.find(path.back()) == std::string_view::npos) path += '\\';
    path += name;
    if (file_exists(path)) return path;
  }
  return std::nullopt;
}

}  // namespace qel::platform
