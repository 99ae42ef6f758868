// System paths: short, with drive letters and "\", and blind to case. A path without a drive lies on C:,
// the node directory. "\DEV\name" is a device of the node's device table.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qel::platform {

// The Linux path for a system path, which may be blank-filled. The last name need not exist; a new one is
// spelled in lower case. Nothing, with errno set, for an unmapped drive, an unknown device, a missing
// directory, or a path that would leave its drive by ".." or by a link.
std::optional<std::string> linux_path(std::string_view system_path);

bool is_device_path(std::string_view system_path);

// The last name of a path: what follows its last "\", "/" or drive colon.
std::string_view file_name(std::string_view system_path);

// The current directory, which every program of a node shares: the node directory without its separator,
// so that the directory, "\" and a name make a path.
std::string_view current_directory();

// The system path of the first file called `name` in `directories`, which are separated by ";".
std::optional<std::string> search_path(std::string_view directories, std::string_view name);

// True when two texts are equal but for the case of ASCII letters.
bool equal_ignoring_case(std::string_view a, std::string_view b);
std::string lower_case(std::string_view text);
std::string upper_case(std::string_view text);

}  // namespace qel::platform
