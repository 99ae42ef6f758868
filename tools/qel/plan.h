// What a set of definition files asks for. All of it is read and checked before anything changes.
#pragma once

#include <functional>
#include <vector>

#include "qel/resource.h"
#include "runtime/system/configuration/definitions.h"
#include "runtime/system/configuration/toml_table.h"

namespace qel::tool {

using system::Table;

// What has been changed so far, each change with what puts it back, so that a file that is refused halfway
// changes nothing. An action runs where the change was made: in the node's configuration, or with its
// servers.
class Undo {
 public:
  void add(std::function<void()> action) { actions_.push_back(std::move(action)); }
  // Last first. What cannot be put back is reported on the error stream, and the rest still is.
  void run() noexcept;

 private:
  std::vector<std::function<void()>> actions_;
};

using Step = std::function<void(Undo& undo)>;
using ServerStep = std::function<void(const Resource& self, Undo& undo)>;

// The tables that the steps refer to live as long as the plan. A step throws when it fails, after it has
// put back what it changed itself, and adds the undoing of what it did to `undo` once it has done it.
struct Plan {
  std::vector<system::Definition> definitions;
  std::vector<const Table*> sources;  // where each definition was written
  // Run after the definitions are made, with the node's configuration in core memory.
  std::vector<Step> steps;
  // Run after those, on a node whose storage servers are running; one that is down is started for them.
  // Their undoing runs while the servers still are.
  std::vector<ServerStep> server_steps;

  template <class Record>
  void define(const Table& source, const Record& record) {
    definitions.push_back(*system::Definition::from(bytes_of(record)));
    sources.push_back(&source);
  }
};

// A section of a definition file. Reading it changes nothing but the plan.
struct Section {
  std::string_view name;
  void (*read)(const Table& table, Plan& plan);
};
// In the order in which they are read, and so in which their steps run.
std::span<const Section> sections();

void apply_definitions(const std::vector<std::string>& files);

// A resource's name in canonical form; one without a node part is on this node. An empty default gives
// blanks.
RESNAME read_name(const Table& table, std::string_view key, std::optional<std::string_view> otherwise = {});
NodeName read_node_name(const Table& table, std::string_view key);

// Plans to change a segment, in its file and in the running node. `change` sets only the fields that the
// table has, and is also tried out on a copy at once.
void change_segment_bytes(Plan& plan, SegmentId id, std::function<void(ByteSpan)> change);

template <class Segment, class Change>
void change_segment(Plan& plan, Change change) {
  change_segment_bytes(plan, Segment::segment_id,
                       [change](ByteSpan image) { change(*record_in<Segment>(image)); });
}

// For `change`: each sets the field if the table has the key.
template <std::size_t N>
void set_text(const Table& table, std::string_view key, Text<N>& field) {
  if (table.has(key)) field = table.text(key, N);
}
void set_name(const Table& table, std::string_view key, RESNAME& field);
void set_word(const Table& table, std::string_view key, U16& field);
void set_letter(const Table& table, std::string_view key, std::string_view letters, char& field);
// A drive and path that ends with its separator.
void set_directory(const Table& table, std::string_view key, std::span<char> field);
template <class Bit>
void set_flag(const Table& table, std::string_view key, Flags<Bit>& flags, Bit bit) {
  flags.set(bit, table.flag(key, flags.has(bit)));
}

}  // namespace qel::tool
