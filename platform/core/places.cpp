// Where things are: the node's settings, its sockets and the installation.
#include <dlfcn.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/core/core_header.h"

namespace qel::platform {
namespace {

// Never destroyed: a thread that a library leaves running may still read it while the process exits.
std::vector<Setting>& detached_settings() {
  static auto* const settings = new std::vector<Setting>;
  return *settings;
}

}  // namespace

void use_settings(std::vector<Setting> settings) { detached_settings() = std::move(settings); }

std::vector<Setting> settings(std::string_view section) {
  std::vector<Setting> found;
  if (this_process() == 0 && (!detached_settings().empty() || !attach())) {
    for (const Setting& entry : detached_settings()) {
      if (entry.section == section) found.push_back(entry);
    }
    return found;
  }
  std::string_view rest(core_header()->settings, core_header()->settings_length);
  const auto next = [&rest] {
    const std::string_view text = rest.data();
    rest.remove_prefix(text.size() + 1);
    return text;
  };
  while (!rest.empty()) {
    const std::string_view entry_section = next(), key = next(), value = next();
    if (entry_section == section)
      found.push_back({std::string(section), std::string(key), std::string(value)});
  }
  return found;
}

std::optional<std::string> setting(std::string_view section, std::string_view key) {
  for (Setting& entry : settings(section)) {
    if (entry.key.size() == key.size() && strncasecmp(entry.key.data(), key.data(), key.size()) == 0) {
      return std::move(entry.value);
    }
  }
  return std::nullopt;
}

// Named after the directory's identity, so that every spelling of its path leads to the same node. It does
// not depend on the environment, which differs between a service and a login.
std::string run_directory(const std::string& node_directory) {
  struct stat status {};
  stat(node_directory.c_str(), &status);
  return "/tmp/qel-" + std::to_string(geteuid()) + "/" + std::to_string(status.st_dev) + "-" +
         std::to_string(status.st_ino);
}

void make_private_directory(const std::string& path) {
  struct stat status {};
  if ((mkdir(path.c_str(), S_IRWXU) != 0 && errno != EEXIST) || lstat(path.c_str(), &status) != 0)
    throw std::system_error(errno, std::generic_category(), path);
  if (!S_ISDIR(status.st_mode) || status.st_uid != geteuid() || (status.st_mode & (S_IRWXG | S_IRWXO))) {
    throw std::runtime_error(path + " is not a directory that belongs to this user alone");
  }
}

sockaddr_un host_address(const std::string& node_directory) {
  sockaddr_un address{.sun_family = AF_UNIX};
  (run_directory(node_directory) + "/core").copy(address.sun_path, sizeof address.sun_path - 1);
  return address;
}

std::string installation_directory() {
  static const std::string directory = [] {
    Dl_info library{};
    dladdr(reinterpret_cast<void*>(&detached_settings), &library);
    std::error_code ignored;
    return std::filesystem::weakly_canonical(library.dli_fname, ignored).parent_path().parent_path().string();
  }();
  return directory;
}

}  // namespace qel::platform
