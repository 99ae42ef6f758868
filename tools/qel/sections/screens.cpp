// The section [screens]: loads the installation's screens into the node, or those that an application's
// build has merged with them (`directory`). The panel library is always renewed; a definition that the node
// has already is kept, unless `replace` is true.
#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "operator/definitions/records.h"
#include "platform/core/node.h"
#include "platform/files/file.h"
#include "platform/files/paths.h"
#include "platform/messages/messages.h"
#include "qel/queues.h"
#include "tools/qel/sections/sections.h"

namespace qel::tool {
namespace {

using namespace definitions;

// Where the panel library and the files of records lie.
struct Screens {
  std::string library;
  std::string records;  // a directory
};

Screens installed_screens() {
  const std::string share = platform::installation_directory() + "/share/qel/";
  return {share + "files/" + platform::lower_case(system_panel_library), share + "screens"};
}

// What qel_screens() of an application's build has written. A relative directory lies beside the file.
Screens built_screens(const Table& table, const std::string& directory) {
  const std::filesystem::path place = std::filesystem::path(table.file()).parent_path() / directory;
  const std::filesystem::path library = place / platform::lower_case(system_panel_library);
  if (!std::filesystem::is_regular_file(library))
    table.fail("directory",
               "holds no " + library.filename().string() + ", which qel_screens() of CMake writes");
  return {library.string(), place.string()};
}

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("Cannot read " + path + ".");
  return (std::ostringstream() << file.rdbuf()).str();
}

// In one step, since a session may be reading it.
void write_library(const std::string& path, std::string_view panels) {
  const std::string fresh = path + ".NEW";
  const auto file = platform::File::open(fresh, platform::OpenMode::replace);
  if (!file || !file.write(text_bytes(panels)) || !file.sync() || !platform::rename_file(fresh, path)) {
    throw std::runtime_error("Cannot write " + path + ".");
  }
}

void renew_library(const Screens& screens, Undo& undo) {
  const std::string path =
      locate_segment<OperatorSegment>()->panel_directory.str() + std::string(system_panel_library);
  const std::string panels = read_file(screens.library);
  const std::optional<std::string> present = platform::read_whole_file(path);
  if (present == panels) return;
  write_library(path, panels);
  undo.add([path, present] {
    if (present) {
      write_library(path, *present);
    } else if (!platform::remove_file(path)) {
      throw std::runtime_error("Cannot remove " + path + ".");
    }
  });
}

void require(const DefinitionQueue& queue, Result result) {
  if (result != rc::ok)
    throw std::runtime_error(std::string(queue.name) + ": " + platform::result_text(result));
}

// What a load has changed in one queue: the keys of the records that it added, and the records that it
// replaced as they were.
struct Loaded {
  std::vector<std::string> added, replaced;
};

void unload(const Resource& self, const DefinitionQueue& queue, const Loaded& loaded) {
  if (loaded.added.empty() && loaded.replaced.empty()) return;
  OpenQueue open(self.name(), make_name(queue.name).view());
  require(queue, open.result());
  for (const std::string& key : loaded.added) require(queue, open.remove(text_bytes(key)));
  std::vector<std::byte> present(queue.record_length);
  for (const std::string& record : loaded.replaced) {
    require(queue, open.read_for_update(text_bytes(record).first(queue.key_length), present));
    require(queue, open.write(text_bytes(record)));
  }
}

// The records of a data definition are kept or replaced together: they share a name.
void load(const Resource& self, const Screens& screens, const DefinitionQueue& queue, bool replace,
          Undo& undo) {
  OpenQueue open(self.name(), make_name(queue.name).view());
  require(queue, open.result());
  const std::string records = read_file(screens.records + "/" + std::string(queue.name));
  std::vector<std::byte> present(queue.record_length);
  const auto loaded = std::make_shared<Loaded>();
  undo.add([&self, queue, loaded] { unload(self, queue, *loaded); });
  Name kept;
  for (ByteView rest = text_bytes(records); rest.size() >= queue.record_length;
       rest = rest.subspan(queue.record_length)) {
    const ByteView record = rest.first(queue.record_length);
    if (*record_in<Name>(record) == kept) continue;
    const Result added = open.add(record);
    if (added == rc::ok) {
      loaded->added.emplace_back(as_text(record.first(queue.key_length)));
    } else if (added != rc::key_exists) {
      require(queue, added);
    } else if (replace) {
      require(queue, open.read_for_update(record.first(queue.key_length), present));
      require(queue, open.write(record));
      loaded->replaced.emplace_back(as_text(ByteView(present)));
    } else {
      kept = *record_in<Name>(record);
    }
  }
}

}  // namespace

void read_screens(const Table& table, Plan& plan) {
  const std::string directory = table.text("directory", PATH_MAX, "");
  const Screens screens = directory.empty() ? installed_screens() : built_screens(table, directory);
  plan.server_steps.push_back([replace = table.flag("replace"), screens](const Resource& self, Undo& undo) {
    renew_library(screens, undo);
    for (const DefinitionQueue& queue : {data_queue, key_set_queue, panel_table_queue, view_queue})
      load(self, screens, queue, replace, undo);
  });
}

}  // namespace qel::tool
