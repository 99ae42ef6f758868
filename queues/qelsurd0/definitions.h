// What QELSURD0 reads from the definition queues of the operator interface.
#pragma once

#include "operator/definitions/records.h"
#include "qel/record_template.h"
#include "qel/resource.h"
#include "queues/qelsurd0/panels.h"

namespace qel::queues {

using Fields = std::vector<definitions::FieldDescription>;

Result read_view(const Resource& reader, const Text<8>& name, definitions::ViewRecord& view);
// Fills `views` with the names of those whose resource is `queue`, and returns how many those are.
std::size_t list_views(const Resource& reader, const RESNAME& queue, std::span<Text<8>> views);
// The fields of a data definition that make up the record: those behind "%FLAGS".
Result read_record_fields(const Resource& reader, const Text<8>& data_definition, Fields& fields);

Template record_template(std::span<const definitions::FieldDescription> fields);
// Nothing for a key at whose offset no field begins.
std::optional<Template> key_template(const Fields& fields, const KeyDefinition& key);

}  // namespace qel::queues
