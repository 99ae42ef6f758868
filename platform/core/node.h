// This process's membership of a node: core memory, the table of attached processes and the node's
// settings. A process belongs to the one node that the environment variable QEL_NODE names.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qel/far.h"

namespace qel::platform {

inline constexpr const char* node_variable = "QEL_NODE";

// Identifies an attached process. Numbers are never reused while the node runs; 0 is nobody.
using ProcessNumber = std::uint32_t;

// Joins the node unless this process has already; false when it is not running.
bool attach() noexcept;
// Leaves the node as if this process had ended. No other thread may still use core memory.
void detach() noexcept;

// True once the node that this process joined has ended. Waits in core memory then fail.
bool node_gone() noexcept;

ProcessNumber this_process() noexcept;
bool process_alive(ProcessNumber process) noexcept;
// 0 for a process that is not attached.
pid_t process_id(ProcessNumber process) noexcept;
// The process that made core memory.
inline constexpr ProcessNumber host_process = 1;

// Tells the host that there is work for it in core memory. Never waits.
void ring_doorbell() noexcept;

// The part of core memory that the platform leaves to the run-time. It is page-aligned.
ByteSpan runtime_area() noexcept;

// The node's settings, fixed when it starts: pairs of key and value in sections. Keys ignore case.
namespace section {
inline constexpr std::string_view drives = "drives";        // "C" -> Linux directory
inline constexpr std::string_view devices = "devices";      // "LPT1" -> Linux path
inline constexpr std::string_view programs = "programs";    // position -> Linux directory
inline constexpr std::string_view addresses = "addresses";  // node name -> "host:port"
inline constexpr std::string_view mms = "mms";              // node name -> "host:port" of its MMS entities
inline constexpr std::string_view decnet = "decnet";        // node name -> "ADDRESS host:port"
}  // namespace section

struct Setting {
  std::string section;
  std::string key;
  std::string value;
};

std::optional<std::string> setting(std::string_view section, std::string_view key);
std::vector<Setting> settings(std::string_view section);
// For a tool that works on the files of a node that is down: what setting() gives while not attached.
void use_settings(std::vector<Setting> settings);

// The owner's private directory for the sockets of the node in `node_directory`. It is not created.
std::string run_directory(const std::string& node_directory);
// Makes `path` unless it is there, and throws unless it is a directory of this user's alone: a socket in any
// other could be taken over.
void make_private_directory(const std::string& path);

// The directory that holds bin/, lib/ and share/.
std::string installation_directory();

}  // namespace qel::platform
