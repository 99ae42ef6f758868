// A node's configuration: node.toml for what belongs to the machine, and record files for its information
// segments, its definitions and its node tables.
#pragma once

#include "platform/core/node.h"
#include "qel/segments.h"
#include "runtime/system/storage/record_store.h"

namespace qel::system {

inline constexpr std::string_view settings_file = "node.toml";
inline constexpr std::string_view data_folder = "data";
inline constexpr std::string_view segments_file = "qelcbf00.vqf";
inline constexpr std::string_view definitions_file = "qelcbf01.vqf";

struct NodeSettings {
  std::size_t memory_size = 0;
  std::vector<platform::Setting> settings;
};

// All that throw here throw std::runtime_error with a reason for a person.
NodeSettings read_node_settings(const std::string& node_directory);

// Fills freshly formatted core memory from the configuration files. Throws.
void load_configuration();

// The record that keeps a segment's image.
StoredRecord segment_record(SegmentId id, ByteView image = {});

// Puts an entry in the node table of that index in core memory, in place of one of the same name.
Result enter_in_node_table(std::size_t table, const NodeTableEntry& entry);
// Takes the entry of that name out of it. Its cell stays allocated: a reader may be standing on it.
void remove_from_node_table(std::size_t table, const NodeName& name);

// Throws unless `result` is 0.
void require(Result result, std::string_view subject);

}  // namespace qel::system
