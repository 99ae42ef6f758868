// Resource names. The core stores and delivers "NAME.NODE" blank-filled to 17 characters, with the real
// node name. It also accepts blanks before the dot, a terminating zero, and "QELNODE" for this node.
#pragma once

#include "qel/fields.h"

namespace qel {

using RESNAME = Text<17>;
using NodeName = Text<8>;
// A name and the zero that ends it, in the form the core hands out (blank-filled) or as given.
using TerminatedName = Text<RESNAME::size() + 1>;

inline constexpr std::string_view this_node_alias = "QELNODE";
inline constexpr std::string_view all_nodes = "NET";

constexpr std::string_view resource_part(std::string_view name) {
  return significant(name.substr(0, name.find('.')));
}

// Empty for a name without a node part.
constexpr std::string_view node_part(std::string_view name) {
  name = significant(name);
  const std::size_t dot = name.find('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

constexpr std::string_view resource_part(const std::same_as<RESNAME> auto& name) {
  return resource_part(name.raw());
}
constexpr std::string_view node_part(const std::same_as<RESNAME> auto& name) { return node_part(name.raw()); }

// The name at `text`, which is 17 characters long unless a zero byte ends it earlier.
inline std::string_view name_at(const char* text) {
  return text ? significant({text, strnlen(text, RESNAME::size())}) : std::string_view();
}

// The name of the node that this process has joined; blank before that.
NodeName this_node() noexcept;

// `name` in the form that the core hands out.
RESNAME canonical_name(std::string_view name) noexcept;
RESNAME make_name(std::string_view resource, std::string_view node = this_node_alias) noexcept;

// The one way to compare names: true when both spell the same resource.
bool same_name(std::string_view a, std::string_view b) noexcept;
bool is_on_this_node(std::string_view name) noexcept;

extern "C" {
// Splits a name at its first "." into its resource part and its node part, each blank-filled to 8
// characters (no terminator). A name that QEL_VARN refuses gives that result and writes nothing.
std::uint16_t _QEL_SPLIT_RSN(const char* name, char* resource, char* node) noexcept;
}

// The system resources that the run-time itself addresses.
namespace system_name {
inline constexpr std::string_view supervisor = "QELIRR00.QELNODE";
inline constexpr std::string_view stopper = "QELIRR10.QELNODE";
inline constexpr std::string_view control_blocks = "QELCBR00.QELNODE";
inline constexpr std::string_view control_block_reports = "QELCBR01.QELNODE";
inline constexpr std::string_view logger = "QELBLR00.QELNODE";
inline constexpr std::string_view tracer = "QELSTR00.QELNODE";
inline constexpr std::string_view exceptions = "QELECR00.QELNODE";
inline constexpr std::string_view broadcaster = "QELBCR00.QELNODE";
inline constexpr std::string_view router = "QELICR01.QELNODE";
inline constexpr std::string_view disk_queue = "QELDQR00.QELNODE";
inline constexpr std::string_view queue_server = "QELTQR00.QELNODE";
inline constexpr std::string_view queue_setup = "QELSURA0.QELNODE";
inline constexpr std::string_view queue_maintenance = "QELSURC0.QELNODE";
inline constexpr std::string_view queue_online_maintenance = "QELSURB0.QELNODE";
// The utility that changes passwords, and the partner that supplies the credentials of an embedded
// session: their screens and messages carry passwords, which no copy may show.
inline constexpr std::string_view password_utility = "QELSCUW0.QELNODE";
inline constexpr std::string_view logon_partner = "JYTWRMA2.QELNODE";
}  // namespace system_name

// True for the stop resource of any node.
constexpr bool is_stop_resource(const RESNAME& name) {
  return resource_part(name) == resource_part(system_name::stopper);
}

}  // namespace qel
