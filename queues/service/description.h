// From a queue's description to its definition record and back. A plain queue is handled as a table
// description without keys. Refusals are thrown with the field that caused them.
#pragma once

#include "qel/queue_definition.h"
#include "qel/queue_setup.h"
#include "qel/refusal.h"

namespace qel::queues {

// The file name as it is stored.
Text<8> checked_file_name(const TableDescription& description);

// Checks everything else.
QueueDefinition make_definition(const TableDescription& description, const RESNAME& name, Kind kind);

// Takes over the keys' attributes and texts; nothing else may differ.
void apply_change(QueueDefinition& queue, const TableDescription& description);

TableDescription description_of(const QueueDefinition& queue);

}  // namespace qel::queues
