// `qel init`.
#include <algorithm>
#include <fstream>
#include <iostream>

#include "platform/files/file.h"
#include "platform/files/paths.h"
#include "qel/nls.h"
#include "runtime/kernel/node_state.h"
#include "runtime/system/configuration/configuration.h"
#include "tools/qel/node_control.h"
#include "tools/qel/plan.h"
#include "tools/qel/verbs.h"

namespace qel::tool {
namespace {

namespace fs = std::filesystem;
using system::RecordStore;
using system::require;

// The settings below name the same file for LPT1, so the two must change together.
constexpr std::string_view printer_file = "lpt1.txt";
// Also stored in the relay segment, where qel undefine reads which files belong to the node
// tables.
constexpr std::string_view node_table_files[] = {"qelcbf02.vqf", "qelcbf03.vqf"};
constexpr std::uint16_t most_definitions = 10'000, most_table_nodes = 1'000;

// Written as it stands and read back at once by make_node, so it has to remain valid as settings.
constexpr std::string_view settings_text =
    R"(# What this node needs from its machine. A change takes effect at the node's next start.
# Relative paths count from this directory. Resources and all other settings are made with `qel define`.

# Core memory, which holds all messages that are on their way.
memory_mib = 32

# How long a waiting process polls for its hand-off before it sleeps, in microseconds; 0 turns that off.
# spin_microseconds = 200

# Where to look for programs before the installation's own.
program_directories = []

# Further drives for the programs' paths. Drive C is the folder "data" here.
[drives]
# D = "/srv/plant"

# Devices: a printer or serial device, a named pipe or a plain file.
[devices]
LPT1 = "lpt1.txt"

# The network addresses of this node and of its partners, by node name.
[addresses]
# NODE1 = "127.0.0.1:13901"
)";

fs::path shared(std::string_view folder) {
  return fs::path(platform::installation_directory()) / "share/qel" / folder;
}

void create_configuration(const NodeName& name) {
  require(RecordStore::create(system::segments_file,
                              {segment_sizes.size(), kernel::NodeState::segment_room, FileKind::segments, 1}),
          system::segments_file);
  require(RecordStore::create(system::definitions_file,
                              {most_definitions, widest_record, FileKind::control_blocks, 1}),
          system::definitions_file);
  const FileKind table_kinds[] = {FileKind::first_node_table, FileKind::second_node_table};
  for (int i = 0; i < 2; ++i) {
    require(RecordStore::create(node_table_files[i],
                                {most_table_nodes, sizeof(NodeTableEntry), table_kinds[i], 1}),
            node_table_files[i]);
  }

  RecordStore segments;
  require(segments.open(system::segments_file), system::segments_file);
  const auto store_images = [&] {
    for (std::uint16_t index = 0; index < segment_sizes.size(); ++index) {
      // The ids follow the order of segment_sizes, counted from first_segment_id: index 2 has the
      // id first_segment_id + 2.
      const auto id = SegmentId(first_segment_id + index);
      // The bytes start as zero, and so does whatever is not set below.
      std::vector<std::byte> image(segment_sizes[index]);
      if (id == SegmentId::node)
        *record_in<NodeSegment>(ByteSpan(image)) = {.name = name, .directory = "C:\\"};
      if (id == SegmentId::relay) {
        *record_in<RelaySegment>(ByteSpan(image)) = {
            .table_files = {node_table_files[0], node_table_files[1]}};
      }
      // Comes last, because the assignments above write a whole segment, its head included, and
      // would wipe the id.
      record_in<SegmentHead<NoFlag>>(ByteSpan(image))->id = id;
      if (const Result failure = segments.put(system::segment_record(id, image))) return failure;
    }
    return rc::ok;
  };
  // One transaction, so the file holds the images of all segments or of none.
  require(segments.transaction(store_images), system::segments_file);
}

void make_node(const fs::path& directory, const NodeName& name) {
  // Lets nobody but the owner into the directory.
  fs::permissions(directory, fs::perms::owner_all);
  fs::copy(shared("files"), directory / system::data_folder);
  // Appending creates the file when it is missing and keeps the content of one that is there:
  // init_node does not refuse a directory for having it.
  std::ofstream(directory / printer_file, std::ios::app).flush();
  // The stream is a temporary, closed at the end of this statement, so the next one reads the
  // complete file.
  std::ofstream(directory / system::settings_file) << settings_text;
  // Holds while the configuration files are created, and is dropped afterwards; LoadedNode reads
  // the settings for itself.
  platform::use_settings(system::read_node_settings(directory).settings);
  // Many small writes follow. They are synced together at the end, and the node counts as made
  // only if that succeeds.
  platform::defer_syncs();
  create_configuration(name);
  platform::use_settings({});

  std::vector<std::string> defaults;
  for (const fs::path& file : fs::directory_iterator(shared("defaults"))) defaults.push_back(file);
  // The directory is listed in no certain order; sorting applies the defaults in the same order
  // each time.
  std::ranges::sort(defaults);
  apply_definitions(defaults);
  if (!platform::sync_deferred(directory / system::data_folder))
    throw std::runtime_error("Cannot write the node's files.");
}

}  // namespace

int init_node(const std::string& given_name) {
  const std::string name = platform::upper_case(given_name);
  // The length is tested first, then the name as the node part of a resource name: "NODE1" is
  // tried as "X.NODE1".
  if (name.size() > NodeName::size() || QEL_VARN(("X." + name).c_str()) != rc::ok ||
      name == this_node_alias || name == all_nodes) {
    throw std::runtime_error(
        "A node's name has up to 8 characters, begins with a letter, and is not QELNODE or NET.");
  }
  const fs::path directory = node_directory();
  // Both are looked for before anything is created. The clean-up below relies on it, since
  // whatever it removes must have been made by this run.
  for (const std::string_view part : {system::settings_file, system::data_folder}) {
    if (fs::exists(directory / part))
      throw std::runtime_error((directory / part).string() + " exists already.");
  }
  fs::create_directories(directory);
  try {
    make_node(directory, name);
  } catch (...) {
    // Removes just the two parts that would make the next qel init refuse; the directory itself
    // and the printer's file stay.
    fs::remove_all(directory / system::data_folder);
    fs::remove(directory / system::settings_file);
    throw;
  }
  std::cout << "Node " << name << " is ready in " << directory.string() << ".\n";
  return 0;
}

}  // namespace qel::tool
