/*
 * Offers the file search along a list of directories as a C call: it builds the list from its
 * arguments, leaves the search to platform::search_path() and copies the result out only when it
 * fits.
 */
#include "platform/files/search_path.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files/paths.h"
#include "qel/dos_rc.h"

namespace qel {

extern "C" Result DosSearchPath(std::uint16_t flags, const char* directories, const char* name, char* result,
                                std::uint16_t size) noexcept {
  if (!directories || !name || !*name || !result) return dos_rc::invalid_parameter;
  std::string list = directories;
  if ((flags & search_flag::environment) != 0) {
    const char* value = std::getenv(directories);
    // An unset variable is an empty list, so the node directory can still be searched.
    list = value ? value : "";
  }
  // After the variable is read, which replaces the whole list.
  if ((flags & search_flag::current_directory) != 0)
    list = std::string(platform::current_directory()) + "\\;" + list;
  const std::optional<std::string> found = platform::search_path(list, name);
  if (!found) return dos_rc::file_not_found;
  // The terminating zero needs a place too: 20 characters take a buffer of 21.
  if (found->size() >= size) return dos_rc::buffer_overflow;
  std::memcpy(result, found->c_str(), found->size() + 1);
  return rc::ok;
}

}  // namespace qel
