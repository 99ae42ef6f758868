// The requests that QELRTR01, the keeper of a node's route files, serves; and the client that sends them.
#pragma once

#include "qel/messaging.h"
#include "qel/record_template.h"
#include "qel/routes.h"
#include "qel/routes/msg.h"

namespace qel {
namespace routes {

// For a bad name of an entry of either table, in the order of its names.
inline constexpr Result bad_route_names_by_destination[] = {msg::bad_destination_by_destination,
                                                            msg::bad_next_node_by_destination};
inline constexpr Result bad_route_names_by_origin[] = {
    msg::bad_origin_by_origin, msg::bad_destination_by_origin, msg::bad_next_node_by_origin};
inline constexpr Result bad_route_value[] = {msg::bad_first_value, msg::bad_second_value,
                                             msg::bad_third_value};

inline constexpr std::string_view route_server = "QELRTR01";
inline constexpr Timeout route_server_wait = 180'000;
inline constexpr std::uint16_t most_routes_at_once = 50;

enum class Function : std::uint16_t { add = 1, write = 2, read = 3, list = 4, remove = 5, remove_all = 6 };
enum class Table : std::uint16_t { by_destination = 1, by_origin = 2 };

constexpr bool is_valid(Table table) { return table == Table::by_destination || table == Table::by_origin; }
constexpr bool carries_entry(Function function) {
  return function == Function::add || function == Function::write;
}
constexpr std::size_t key_length(Table table) {
  return NodeName::size() * (table == Table::by_destination ? 1 : 2);
}

inline std::string_view key_of(const RouteEntry& entry, Table table) {
  return as_text(bytes_of(entry)).substr(0, key_length(table));
}

// An entry begins with two or three names; these are the results for a bad one, in their order.
std::span<const Result> bad_name_results(Table table);
std::string_view name_in(const RouteEntry& entry, std::size_t index);

// Selects the entries of table 2 whose first name is `node`.
struct OriginText {
  static constexpr std::string_view own_keyword = "orig=";
  Text<5> keyword = own_keyword;
  NodeName node;
};
QEL_ASSERT_SIZE(OriginText, 13);

// How a request and its answer begin. The offsets count from here, and 0 means absent.
struct RouteHeader {
  static constexpr std::uint16_t own_version = 1;
  U16 version;
  Field<Function> function;
  Field<Table> table;
  U16 key_offset;
  U16 origin_offset;
  U16 count;
  U16 entry_offset;
  Text<18> reserved_14;
};
QEL_ASSERT_SIZE(RouteHeader, 32);

// Of the parts that the header says are present.
Template request_template(const RouteHeader& header);
Template answer_template(Table table, std::size_t entries);

struct RouteRequest {
  Field<Function> function;
  Field<Table> table;
  Far<const char> key;
  Far<const OriginText> origin;
  U16 count;             // wanted; after a list, received
  Far<RouteEntry> data;  // the entry to store, or room for those wanted
  Bytes<18> reserved_18;
};
QEL_ASSERT_SIZE(RouteRequest, 36);

// Sends the request to the block's target and waits. It gives the core's result, or else the server's.
Result rt_request_table(ParameterBlock& block, RouteRequest& request);

}  // namespace routes
}  // namespace qel
