#include "node/qelrtr01/route_files.h"

#include <algorithm>

#include "qel/nls.h"

namespace qel::routes {
namespace {

// The parts of a request; each is absent when its offset is 0.
struct Parts {
  std::string_view key;
  const OriginText* origin = nullptr;
  const RouteEntry* entry = nullptr;
};

Result find_parts(ByteView request, const RouteHeader& header, Parts& parts) {
  const auto from = [request](std::size_t offset) {
    return offset >= sizeof(RouteHeader) && offset <= request.size() ? request.subspan(offset) : ByteView();
  };
  const std::size_t length = key_length(header.table);
  parts = {as_text(from(header.key_offset)).substr(0, length),
           record_in<OriginText>(from(header.origin_offset)),
           record_in<RouteEntry>(from(header.entry_offset))};
  const bool needs_key = header.function == Function::read || header.function == Function::remove;
  if ((header.key_offset != 0 || needs_key) && std::min(parts.key.size(), parts.key.find('\0')) != length)
    return routes::msg::bad_route_key;
  if (header.origin_offset != 0 && !parts.origin) return routes::msg::bad_route_origin;
  return (header.entry_offset != 0 || carries_entry(header.function)) && !parts.entry ? rc::bad_argument
                                                                                      : rc::ok;
}

Result check_entry(const RouteEntry& entry, Table table) {
  for (std::size_t index = 0; const Result bad_name : bad_name_results(table)) {
    if (QEL_VARN(std::string(significant(name_in(entry, index++))).c_str()) == rc::invalid_name)
      return bad_name;
  }
  const std::size_t reserved =
      table == Table::by_destination ? sizeof entry.reserved_22 : sizeof OriginRouteEntry::reserved_24;
  const bool zero =
      std::ranges::all_of(bytes_of(entry).last(reserved), [](std::byte byte) { return byte == std::byte{}; });
  return zero ? rc::ok : routes::msg::route_reserved_not_zero;
}

Result store(const RecordFile& file, const RouteHeader& header, const RouteEntry& entry) {
  if (const Result failure = check_entry(entry, header.table)) return failure;
  StoredRecord record{.key = key_of(entry, header.table), .data = std::string(as_text(bytes_of(entry)))};
  return header.function == Function::add ? file.add(record) : file.rewrite(record);
}

Result find(const RecordFile& file, std::string_view key, StoredRecord& record) {
  record.key = key;
  const Result result = record.key.blank() ? rc::key_not_found : file.read(record);
  return result == rc::key_not_found ? rc::route_not_found : result;
}

Result list(const RecordFile& file, const RouteHeader& header, const Parts& parts,
            std::vector<RouteEntry>& entries) {
  const bool by_origin = header.table == Table::by_origin;
  if (parts.origin && (!by_origin || parts.origin->keyword != OriginText::own_keyword ||
                       parts.origin->node.raw().find('\0') != std::string_view::npos)) {
    return routes::msg::bad_route_origin;
  }
  const auto before = [by_origin](const RouteEntry& a, const RouteEntry& b) {
    return by_origin
               ? RT_KEY2_CMP(a.name1.data(), a.name2.data(), &b) < 0
               : QEL_NCMP(a.name1.data(), 0, b.name1.data(), 0, NodeName::size(), Comparison::collation) < 0;
  };
  StoredRecord last_sent, record;
  if (const Result failure = parts.key.empty() ? rc::ok : find(file, parts.key, last_sent)) return failure;

  Result result = rc::ok;
  while ((result = file.read_next(record)) == rc::ok) {
    const auto entry = record.as<RouteEntry>();
    if (!parts.key.empty() && !before(last_sent.as<RouteEntry>(), entry)) continue;
    if (parts.origin && entry.name1 != parts.origin->node) continue;
    entries.insert(std::ranges::upper_bound(entries, entry, before), entry);
    if (entries.size() > header.count) entries.pop_back();
  }
  if (result != rc::end_of_file) return result;
  return entries.empty() ? rc::no_further_route : rc::ok;
}

Result both(Result first, Result second) { return first != rc::ok ? first : second; }

}  // namespace

Result RouteFiles::open() const { return both(by_destination_.open(), by_origin_.open()); }
Result RouteFiles::close() const { return both(by_destination_.close(), by_origin_.close()); }

Result RouteFiles::QELRTR01_DISPATCH(ByteView request, std::vector<RouteEntry>& entries) const {
  const auto* header = record_in<RouteHeader>(request);
  if (!header) return rc::bad_argument;
  if (header->version != RouteHeader::own_version) return routes::msg::bad_route_version;
  if (header->count > most_routes_at_once) return routes::msg::too_many_routes;
  if (header->function == Function::remove_all)
    return both(by_destination_.initialize(), by_origin_.initialize());
  if (!is_valid(header->table)) return routes::msg::bad_route_table;
  if (header->function < Function::add || header->function > Function::remove)
    return routes::msg::bad_route_function;
  Parts parts;
  if (const Result failure = find_parts(request, *header, parts)) return failure;

  const RecordFile& file = header->table == Table::by_destination ? by_destination_ : by_origin_;
  if (carries_entry(header->function)) return store(file, *header, *parts.entry);
  if (header->function == Function::list) return list(file, *header, parts, entries);
  StoredRecord record;
  if (const Result failure = find(file, parts.key, record)) return failure;
  if (header->function == Function::remove) return file.remove(record);
  entries = {record.as<RouteEntry>()};
  return rc::ok;
}

}  // namespace qel::routes
