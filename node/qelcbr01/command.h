// A report command that has passed its checks, and how it gets at the blocks that it reports.
#pragma once

#include <functional>

#include "qel/record_files.h"
#include "qel/reports/msg.h"
#include "qel/resource.h"
#include "runtime/system/control_blocks/kinds.h"

namespace qel {
namespace reports {

using system::KindClass;
using system::KindEntry;

enum class Subject : std::uint16_t {
  block = 5,
  blocks,
  segment,
  segments,
  resource,
  resources,
  first_table_entry,
  first_table_entries,
  second_table_entry,
  second_table_entries,
  by_name,
  by_number,
  by_length,
  by_state,
};

// Sees one block; a failure ends the walk.
using Visit = std::function<Result(ByteView block)>;

std::size_t index_of(const KindEntry& kind);
// The name by which a walk goes on from this block.
std::string_view name_in(ByteView block, const KindEntry& kind, UtilitySource source);

class Command {
 public:
  Command(const Resource& self, const ControlBlockCommand& body, const RESNAME& sender);
  ~Command();
  Result validate();

  const ControlBlockCommand& body() const { return body_; }
  Subject subject() const { return Subject(body_.command.get()); }
  // Null when no kind is given.
  const KindEntry* kind() const { return kind_; }
  bool from_file() const { return body_.source == UtilitySource::file; }
  std::string_view file() const { return file_name_; }
  bool passes_filter(std::string_view name) const;

  // Through QELCBR00: the named block, and all of a kind.
  Result copy_named(std::string& block) const;
  Result walk(const KindEntry& kind, const Visit& visit) const;

  // Through the record-file server.
  Result read_directory(const KindEntry& kind, std::vector<FileDirectoryEntry>& entries);
  Result read_record(const KindEntry& kind, std::string_view key, std::string& block);

 private:
  Result check_kind();
  Result check_name() const;
  void choose_file();
  Result ask(UtilityCommand command, const KindEntry& kind, const RESNAME& name, std::string& block) const;
  Result open_file();

  const Resource& self_;
  ControlBlockCommand body_;
  const KindEntry* kind_ = nullptr;
  std::string file_name_;
  std::optional<RecordFile> open_file_;
};

}  // namespace reports
}  // namespace qel
