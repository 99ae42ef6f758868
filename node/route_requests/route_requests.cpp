#include "node/route_requests/route_requests.h"

#include <algorithm>

namespace qel::routes {
namespace {

Template entry_template(Table table) {
  Template layout;
  layout.add<NodeName>().add<NodeName>();
  if (table == Table::by_origin)
    return layout.add<NodeName>().add<Text<sizeof OriginRouteEntry::reserved_24>>();
  return layout.add(DataType::u16, std::size(RouteEntry().values), sizeof(U16))
      .add<Text<sizeof RouteEntry::reserved_22>>();
}

Result check(const RouteRequest& request) {
  if (as_text(bytes_of(request.reserved_18)).find_first_not_of('\0') != std::string_view::npos)
    return msg::route_reserved_not_zero;
  if (request.count > most_routes_at_once) return msg::too_many_routes;
  if (request.function < Function::add || request.function > Function::remove_all)
    return routes::msg::bad_route_function;
  if (request.function <= Function::list && !request.data) return rc::bad_argument;
  if (!carries_entry(request.function)) return rc::ok;
  if (!is_valid(request.table)) return routes::msg::bad_route_table;
  for (std::size_t index = 0; const Result bad_name : bad_name_results(request.table)) {
    if (name_in(*request.data, index++).front() == ' ') return bad_name;
  }
  return rc::ok;
}

Result build(ParameterBlock& block, const RouteRequest& request, Message& message) {
  RouteHeader header{RouteHeader::own_version, request.function, request.table};
  header.count = request.count;
  std::string parts;
  const auto append = [&parts](U16& offset, ByteView part) {
    offset = sizeof(RouteHeader) + parts.size();
    parts += as_text(part);
  };
  if (request.key) append(header.key_offset, text_bytes({request.key.get(), key_length(request.table)}));
  if (request.origin) append(header.origin_offset, bytes_of(*request.origin));
  if (carries_entry(request.function)) append(header.entry_offset, bytes_of(*request.data));

  if (const Result failure =
          build_message(block, MessageType::request, sizeof header + parts.size(), message))
    return failure;
  *message->body<RouteHeader>() = header;
  copy_bytes(message->data().subspan(sizeof header), text_bytes(parts));
  const Template layout = request_template(header);
  TemplateOptions options = layout.options();
  return encode_for_destination(message, &options);
}

// Never more than was wanted or has arrived, whatever the answer claims.
Result take_entries(Message& answer, RouteRequest& request) {
  if (answer->data().size() < sizeof(RouteHeader)) return rc::bad_stream;
  const std::size_t arrived = (answer->data().size() - sizeof(RouteHeader)) / sizeof(RouteEntry);
  if (answer->form.has(FormFlag::transfer)) {
    const Template layout = answer_template(request.table, arrived);
    TemplateOptions options = layout.options();
    if (const Result failure = to_internal_form(answer, options)) return failure;
  }
  const bool list = request.function == Function::list;
  const RouteHeader* header = answer->body<RouteHeader>();
  const std::size_t count =
      std::min<std::size_t>(arrived, list ? std::min(request.count.get(), header->count.get()) : 1);
  QEL_MOVDATA(request.data, header + 1, count * sizeof(RouteEntry));
  if (list) request.count = count;
  if (count != 0) return rc::ok;
  return list ? rc::no_further_route : rc::route_not_found;
}

Result exchange(ParameterBlock& block, RouteRequest& request) {
  if (block.timeout == no_wait) return routes::msg::route_request_must_wait;
  if (const Result failure = check(request)) return failure;
  Message message, answer;
  if (const Result failure = build(block, request, message)) return failure;
  if (const Result failure = transact(block, std::move(message), nullptr, &answer)) return failure;
  if (answer->MSGREASON != rc::ok) return answer->MSGREASON;
  const bool returns_entries = request.function == Function::read || request.function == Function::list;
  return returns_entries ? take_entries(answer, request) : rc::ok;
}

}  // namespace

std::span<const Result> bad_name_results(Table table) {
  if (table == Table::by_destination) return routes::bad_route_names_by_destination;
  return routes::bad_route_names_by_origin;
}

std::string_view name_in(const RouteEntry& entry, std::size_t index) {
  return as_text(bytes_of(entry)).substr(index * NodeName::size(), NodeName::size());
}

Template request_template(const RouteHeader& header) {
  Template layout = template_of<RouteHeader>();
  if (header.key_offset != 0) layout.add(DataType::characters, key_length(header.table));
  if (header.origin_offset != 0) layout.add(DataType::characters, sizeof(OriginText));
  return layout.add(entry_template(header.table), header.entry_offset != 0);
}

Template answer_template(Table table, std::size_t entries) {
  return Template(template_of<RouteHeader>()).add(entry_template(table), entries);
}

Result rt_request_table(ParameterBlock& block, RouteRequest& request) {
  return conclude(block, exchange(block, request));
}

}  // namespace qel::routes
