/*
 * Checks a report command, then fetches the blocks it asks for by one of two routes. validate()
 * has to succeed first, since it finds the kind and the file name that later calls use. ask()
 * sends one request to a utility resource and serves both the single read and the walk.
 * read_directory() and read_record() go to the record file instead, through one RecordFile that is
 * opened at first need and closed by the destructor.
 */
#include "node/qelcbr01/command.h"

#include <algorithm>

#include "qel/common.h"
#include "qel/nls.h"
#include "qel/printing.h"
#include "runtime/system/configuration/configuration.h"

namespace qel::reports {
namespace {

using enum Subject;

constexpr Timeout utility_wait = 240'000;
constexpr std::uint16_t most_directory_entries = 500;
constexpr std::string_view system_prefix = "QEL";
// A report task is the resource of this prefix and one hexadecimal digit, its number.
constexpr std::string_view report_task_prefix = "QELCBT0", task_digits = "0123456789ABCDEF";
// check_name() compares these with the first NodeName::size() characters of a name, so each must
// have exactly that length.
constexpr std::string_view withheld_definitions[] = {"QELBLR00", "QELFSR00", "QELICM00", "QELICR00",
                                                     "QELIRR00"};

// The subjects that may come without a kind. The sorted listings are not among them, so
// check_kind() refuses those when the kind is 0.
bool is_walk(Subject subject) {
  return subject == blocks || subject == segments || subject == resources || subject == first_table_entries ||
         subject == second_table_entries;
}

FileKind file_kind_of(const KindEntry& kind) {
  if (kind.kind_class == KindClass::segment) return FileKind::segments;
  if (kind.kind_class != KindClass::node_table) return FileKind::control_blocks;
  return kind.code == kind_code::first_node_table ? FileKind::first_node_table : FileKind::second_node_table;
}

// QELCBR00 ends a walk with a result of its own. These say that it has not answered, or cannot read.
bool cuts_walk_short(Result result) {
  // The first test takes in every code up to not_running, so the order of the codes matters here.
  return result <= rc::not_running || result == rc::core_not_running || result == rc::file_not_found;
}

std::string utility_name(const ControlBlockCommand& body) {
  // Report task 10 gives QELCBT0A. The remainder keeps the index within the sixteen digits.
  if (body.from_report_task == 0) return std::string(system_name::control_blocks);
  return make_name(std::string(report_task_prefix) + task_digits[body.report_task % task_digits.size()])
      .str();
}

}  // namespace

// Holds only for a reference into the table itself; the address of a copy would give a meaningless
// distance.
std::size_t index_of(const KindEntry& kind) { return &kind - system::kind_table().data(); }

// A segment has no name to go on from. The empty one ends walk() after a single block.
std::string_view name_in(ByteView block, const KindEntry& kind, UtilitySource source) {
  if (kind.kind_class == KindClass::directory) return record_in<DirectoryEntry>(block)->name.view();
  if (kind.kind_class == KindClass::node_table) return record_in<NodeTableEntry>(block)->name.view();
  if (kind.kind_class == KindClass::segment) return {};
  const KindLayout& layout = *layout_of(Kind(kind.code));
  // The name lies equally far from the status in both forms. With file_status 8, file_name 20 and
  // live_status 40, the live name would be at 40 + 20 - 8 = 52.
  const std::size_t status = source == UtilitySource::file ? layout.file_status : layout.live_status;
  return record_in<RESNAME>(block.subspan(status + layout.file_name - layout.file_status))->view();
}

// Keeps a reference to `self`, which must outlive the command, but a copy of the body, which is
// completed here before validate() sees it.
Command::Command(const Resource& self, const ControlBlockCommand& body, const RESNAME& sender)
    : self_(self), body_(body) {
  if (subject() == resource) body_.kind = kind_code::directory;
  if (body_.requester.blank()) body_.requester = sender;
}

Command::~Command() {
  if (open_file_) open_file_->close();
}

// The first failure is the answer. check_kind() has to come before choose_file() and check_name(),
// which both read kind_.
Result Command::validate() {
  if (body_.from_report_task != 0) {
    if (from_file()) return rc::source_not_served;
    // Relies on the order of Subject: a report task answers for 5 to 10, from block to resources,
    // and not for node tables or sorted listings.
    if (is_report(body_.command) && subject() >= first_table_entry) return rc::unknown_command;
  }
  if (const Result failure = check_kind()) return failure;
  if (const Result failure = system::CBR_CHECK_REQ(body_)) return failure;
  if (!is_report(body_.command)) return rc::unknown_command;
  choose_file();
  if (const Result failure = check_name()) return failure;
  return body_.printer.blank() && body_.spooler.blank() ? rc::bad_printer_name : rc::ok;
}

Result Command::check_kind() {
  kind_ = system::find_kind(body_.kind);
  if (body_.kind == 0 && !is_walk(subject())) return rc::command_not_for_kind;
  if (body_.kind != 0 && !kind_) return rc::kind_not_for_command;
  if (!from_file() && body_.source != UtilitySource::live) return rc::source_not_allowed;
  // A size of 0 means that the kind has no block in this source. Only a live walk of resources is
  // let through without that test.
  const bool needs_width = kind_ && (from_file() || subject() != resources);
  return needs_width && kind_->size(body_.source) == 0 ? rc::command_not_for_kind : rc::ok;
}

void Command::choose_file() {
  const RelaySegment& relay = *locate_segment<RelaySegment>();
  const struct {
    FileKind kind;
    Subject subject;
    std::string_view name;
  } defaults[] = {{FileKind::control_blocks, blocks, system::definitions_file},
                  {FileKind::segments, segments, system::segments_file},
                  {FileKind::first_node_table, first_table_entries, relay.table_files[0].view()},
                  {FileKind::second_node_table, second_table_entries, relay.table_files[1].view()}};
  file_name_ = body_.file.view();
  for (const auto& row : defaults) {
    // A file named in the command wins; otherwise the first row that fits by subject or by kind
    // fills the name, and later rows find it filled. If none fits, it stays empty.
    if (file_name_.empty() && (row.subject == subject() || (kind_ && row.kind == file_kind_of(*kind_)))) {
      file_name_ = make_path(locate_segment<NodeSegment>()->directory.view(), row.name);
    }
  }
}

Result Command::check_name() const {
  if (kind_ && kind_->kind_class == KindClass::node_table) return rc::ok;
  // Comes before the early return below, so it holds for walks too. The node part plays no role:
  // QELFSR00.QELNODE is refused like QELFSR00.
  if (from_file() &&
      std::ranges::count(withheld_definitions, body_.name.raw().substr(0, NodeName::size())) != 0) {
    return reports::msg::definition_withheld;
  }
  if (!kind_ || kind_->kind_class == KindClass::segment || subject() == blocks || subject() == segments ||
      subject() == resources) {
    return rc::ok;
  }
  const Result validity = QEL_VARN(canonical_name(body_.name.view()).data());
  const bool may_lack_node = kind_->kind_class == KindClass::directory || Kind(kind_->code) == Kind::alias;
  if (validity == rc::name_without_node && !may_lack_node) return rc::name_needs_node;
  // Sorted listings name no block, so an invalid name does not matter from by_name on.
  return validity == rc::invalid_name && subject() < by_name ? validity : rc::ok;
}

bool Command::passes_filter(std::string_view name) const {
  // Under `system` a name must have the prefix, under the remaining filter it must not: QELTQR00
  // passes the first and ZULU the second.
  return body_.filter == NameFilter::all ||
         name.starts_with(system_prefix) == (body_.filter == NameFilter::system);
}

Result Command::ask(UtilityCommand command, const KindEntry& kind, const RESNAME& name,
                    std::string& block) const {
  // Sized before the request is built, because the request holds a bare pointer to these bytes and
  // to the names until QEL_UTIL returns.
  block.assign(kind.size(body_.source), '\0');
  UtilityRequest request{kind.code,
                         command,
                         body_.source,
                         body_.filter,
                         body_.option,
                         body_.from_report_task,
                         body_.report_task,
                         body_.file.data(),
                         name.data(),
                         body_.requester.data(),
                         body_.printer.data(),
                         body_.spooler.data(),
                         block.data(),
                         static_cast<std::uint32_t>(block.size())};
  Call call = self_.call(utility_name(body_), utility_wait);
  return QEL_UTIL(&call, &request);
}

Result Command::copy_named(std::string& block) const {
  const Result result = ask(UtilityCommand::read, *kind_, body_.name, block);
  return result == rc::key_not_found ? reports::msg::definition_not_found : result;
}

Result Command::walk(const KindEntry& kind, const Visit& visit) const {
  std::string block;
  RESNAME name = "";
  do {
    // A blank name asks for the first block. Each later request carries the name of the block
    // before it.
    if (const Result end = ask(UtilityCommand::read_next, kind, name, block))
      return cuts_walk_short(end) ? end : rc::ok;
    // The view is good only during the visit, as the next ask() overwrites the same string.
    if (const Result failure = visit(text_bytes(block))) return failure;
    name = name_in(text_bytes(block), kind, body_.source);
  } while (!name.blank());
  return rc::ok;
}

Result Command::open_file() {
  if (open_file_) return rc::ok;
  const RecordFile file(file_name_, self_.name());
  FileRequest request = file.request();
  if (const Result failure = QEL_FSOPEN_FILE(&request)) return failure;
  // Kept before the class is compared, so that the destructor also closes a file that opened but
  // is of another class.
  open_file_ = file;
  return kind_ && request.kind != file_kind_of(*kind_) ? reports::msg::file_of_other_class : rc::ok;
}

Result Command::read_directory(const KindEntry& kind, std::vector<FileDirectoryEntry>& entries) {
  if (const Result failure = open_file()) return failure;
  FileRequest request = open_file_->request();
  request.number = 1;
  request.tag = kind.code;
  request.most_entries = most_directory_entries;
  if (const Result failure = QEL_FSREAD_DRM(&request)) return failure;
  const CorePtr<FileDirectoryEntry> found(static_cast<FileDirectoryEntry*>(request.record.get()));
  entries.assign(found.get(), found.get() + request.entries);
  return rc::ok;
}

Result Command::read_record(const KindEntry& kind, std::string_view key, std::string& block) {
  if (const Result failure = open_file()) return failure;
  StoredRecord record{.key = key};
  if (const Result failure = open_file_->read(record)) return failure;
  block = std::move(record.data);
  // Callers lay a record type over these bytes, so any other length is refused, though `block` has
  // been replaced by then.
  return block.size() == kind.file_size ? rc::ok : reports::msg::wrong_record_length;
}

}  // namespace qel::reports
