#include "node/qelrtr00/sources.h"

#include "node/route_requests/route_requests.h"
#include "platform/files/file.h"

namespace qel::routes {
namespace {

constexpr std::string_view fallback_file = "qelrtfbk.bak", new_fallback_file = "qelrtfbk.tmp";
constexpr std::uint16_t piece_size = 20;
constexpr RouteTableNumber both_tables[] = {RouteTableNumber::first, RouteTableNumber::second};

template <class Fill>
Result install(Fill fill) {
  RouteTable* table = nullptr;
  if (const Result failure = RT_TABLE_CREATE(&table)) return failure;
  for (const RouteTableNumber number : both_tables) {
    if (const Result failure = fill(*table, number)) {
      RT_TABLE_DISCARD(table);
      return failure;
    }
  }
  return swap_route_table(table);
}

Result fetch_table(ParameterBlock& block, RouteTable& table, RouteTableNumber number) {
  const bool second = number == RouteTableNumber::second;
  const OriginText origin{.node = this_node()};
  RouteEntry piece[piece_size], last;
  RouteRequest request{Function::list,
                       second ? Table::by_origin : Table::by_destination,
                       nullptr,
                       second ? &origin : nullptr,
                       0,
                       piece};
  for (;;) {
    request.count = piece_size;
    if (const Result end = rt_request_table(block, request))
      return end == rc::no_further_route ? rc::ok : end;
    if (const Result failure = RT_TABLE_APPEND(&table, piece, request.count, number)) return failure;
    last = piece[request.count - 1];
    request.key = key_of(last, request.table).data();
  }
}

Result read_table(ByteView& rest, RouteTable& table, RouteTableNumber number) {
  const U16* count = record_in<U16>(rest);
  if (!count || rest.size() < sizeof *count + *count * sizeof(RouteEntry))
    return routes::msg::route_file_not_read;
  rest = rest.subspan(sizeof *count);
  for (std::uint16_t left = *count; left > 0;) {
    const std::uint16_t piece = std::min(left, piece_size);
    if (const Result failure = RT_TABLE_APPEND(&table, record_in<RouteEntry>(rest), piece, number))
      return failure;
    rest = rest.subspan(piece * sizeof(RouteEntry));
    left -= piece;
  }
  return rc::ok;
}

std::string image_of(const RouteTable& table) {
  std::string image;
  for (const RouteBlock* block : table.tables) {
    std::string entries;
    for (; block; block = block->next) entries += as_text(std::as_bytes(block->entries()));
    image += as_text(bytes_of(U16(entries.size() / sizeof(RouteEntry))));
    image += entries;
  }
  return image;
}

}  // namespace

Result RT_FETCH(const Resource& self, std::string_view node) {
  Call block = self.call(make_name(route_server, node).view(), route_server_wait);
  return install(
      [&block](RouteTable& table, RouteTableNumber number) { return fetch_table(block, table, number); });
}

Result RT_LOAD_FALLBACK() {
  const auto image = platform::read_whole_file(fallback_file);
  if (!image) return routes::msg::route_file_not_opened;
  ByteView rest = text_bytes(*image);
  return install(
      [&rest](RouteTable& table, RouteTableNumber number) { return read_table(rest, table, number); });
}

Result RT_WRITE_FALLBACK() {
  RouteTable* table = nullptr;
  if (const Result failure = RT_TABLE_HOLD(&table)) return failure;
  if (!table) return rc::no_route_table;
  const std::string image = image_of(*table);
  RT_TABLE_RELEASE(table);

  const auto file = platform::File::open(new_fallback_file, platform::OpenMode::replace);
  if (!file) return routes::msg::route_file_not_opened;
  if (!file.write(text_bytes(image))) return routes::msg::route_file_not_written;
  if (!file.sync()) return routes::msg::route_file_not_closed;
  return platform::rename_file(new_fallback_file, fallback_file) ? rc::ok
                                                                 : routes::msg::route_file_not_renamed;
}

}  // namespace qel::routes
