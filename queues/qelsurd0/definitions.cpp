/*
 * Reads views and record layouts from the definition queues and turns field descriptions into
 * templates. Each call opens the queue that it needs and closes it on return. Field offsets count
 * from the start of the screen data, so the maintenance panel in front of the record has to be
 * allowed for.
 */
#include "queues/qelsurd0/definitions.h"

#include "qel/queues.h"

namespace qel::queues {
namespace {

using namespace definitions;

OpenQueue open_views(const Resource& reader) {
  // The node is configurable; a blank entry means this node.
  const NodeName& node = locate_segment<OperatorSegment>()->definition_nodes[view_queue.node_slot];
  return {reader.name(), make_name(view_queue.name, node.blank() ? this_node_alias : node.view()).view()};
}

std::size_t size_of(const FieldDescription& field) {
  // Widened first, so the product is not computed in a narrower type.
  return std::size_t{field.element_length} * field.element_count;
}

}  // namespace

Result read_view(const Resource& reader, const Text<8>& name, ViewRecord& view) {
  OpenQueue views = open_views(reader);
  if (views.result() != rc::ok) return views.result();
  return views.read(bytes_of(Name(name.view())), writable_bytes_of(view));
}

std::size_t list_views(const Resource& reader, const RESNAME& queue, std::span<Text<8>> views) {
  OpenQueue stored = open_views(reader);
  RESNAME key = queue.view();
  ViewRecord view;
  std::size_t count = 0;
  // The third argument is true for the first read only, which starts at the key; later reads go on
  // from there. An error ends the list just as the last view does.
  while (count < views.size() && stored.read_next(writable_bytes_of(key), writable_bytes_of(view), count == 0,
                                                  {.index = view_resource_index}) == rc::ok) {
    views[count++] = view.name;
  }
  return count;
}

Result read_record_fields(const Resource& reader, const Text<8>& data_definition, Fields& fields) {
  OpenQueue stored(reader.name(), make_name(data_queue.name).view());
  if (stored.result() != rc::ok) return stored.result();
  fields.clear();
  std::size_t count = 0;
  unsigned number = 0;
  do {
    DataRecord record;
    const DataKey key(data_definition.view(), number);
    if (const Result failure = stored.read(bytes_of(key), writable_bytes_of(record))) return failure;
    if (number++ == 0) count = record.field_count;
    // Record 0 alone gives the total. If a record held 10 fields, 23 fields would take records 0
    // to 2 and add 10, 10 and 3.
    fields.insert(fields.end(), record.fields,
                  record.fields + std::min(count - fields.size(), DataRecord::most_fields));
  } while (fields.size() < count);

  const auto flags = std::ranges::find(fields, Name("%FLAGS"), &FieldDescription::name);
  // Drops everything up to and including "%FLAGS". Without that field nothing is left.
  fields.erase(fields.begin(), flags == fields.end() ? flags : flags + 1);
  return rc::ok;
}

Template record_template(std::span<const FieldDescription> fields) {
  Template layout;
  for (const FieldDescription& field : fields) {
    if (field.is_integer()) {
      const bool wide = field.element_length == sizeof(I32);
      layout.add(wide ? DataType::i32 : DataType::i16, field.element_count, wide ? sizeof(I32) : sizeof(I16));
    } else {
      // Text and octets have no byte order, so all elements of the field form one run.
      layout.add(field.is_text() ? DataType::characters : DataType::octets, size_of(field));
    }
  }
  return layout;
}

std::optional<Template> key_template(const Fields& fields, const KeyDefinition& key) {
  const auto first = std::ranges::find_if(fields, [&](const FieldDescription& field) {
    // The panel takes 90 bytes, so a key at record offset 10 needs a field at offset 100.
    return field.offset == sizeof(MaintenancePanel) + key.offset;
  });
  if (first == fields.end()) return std::nullopt;
  auto last = first;
  // Takes whole fields until the key is covered: a key of 12 bytes over two fields of 8 takes
  // both.
  for (std::size_t taken = 0; last != fields.end() && taken < key.length; ++last) taken += size_of(*last);
  return record_template({first, last});
}

}  // namespace qel::queues
