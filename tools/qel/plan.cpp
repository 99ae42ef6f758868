#include "tools/qel/plan.h"

#include "qel/nls.h"
#include "runtime/kernel/node_state.h"
#include "runtime/system/configuration/configuration.h"

namespace qel::tool {

RESNAME read_name(const Table& table, std::string_view key, std::optional<std::string_view> otherwise) {
  const std::string text = table.text(key, RESNAME::size(), otherwise);
  if (text.empty() && otherwise) return "";
  const std::string whole = node_part(text).empty() ? text + "." + std::string(this_node_alias) : text;
  if (whole.size() > RESNAME::size() || QEL_VARN(whole.c_str()) == rc::invalid_name) {
    table.fail(key, "must be NAME or NAME.NODE, with up to 8 characters in each part");
  }
  return canonical_name(whole);
}

NodeName read_node_name(const Table& table, std::string_view key) {
  const std::string text = table.text(key, NodeName::size());
  if (QEL_VARN(("X." + text).c_str()) != rc::ok) table.fail(key, "is not a node's name");
  return node_part(make_name("X", text));
}

void change_segment_bytes(Plan& plan, SegmentId id, std::function<void(ByteSpan)> change) {
  std::vector<std::byte> trial(kernel::segment_bytes(id).size());
  change(trial);
  plan.steps.push_back([id, change] {
    system::RecordStore file;
    system::require(file.open(system::segments_file), system::segments_file);
    const auto rewrite = [&] {
      StoredRecord record = system::segment_record(id);
      if (const Result failure = file.read(record)) return failure;
      record.data.resize(kernel::segment_bytes(id).size());
      change(std::as_writable_bytes(std::span(record.data)));
      return file.rewrite(record);
    };
    system::require(file.transaction(rewrite), system::segments_file);
    const ByteSpan live = kernel::segment_bytes(id);
    const EnsureLocked lock(id == SegmentId::relay ? record_in<RelaySegment>(live)->lock
                                                   : record_in<SegmentHead<NoFlag>>(live)->lock);
    change(live);
  });
}

void set_name(const Table& table, std::string_view key, RESNAME& field) {
  if (table.has(key)) field = read_name(table, key, "");
}

void set_word(const Table& table, std::string_view key, U16& field) { field = table.word(key, field); }

void set_letter(const Table& table, std::string_view key, std::string_view letters, char& field) {
  if (!table.has(key)) return;
  const std::string text = table.text(key, 1);
  if (text.empty() || letters.find(text) == std::string_view::npos) {
    table.fail(key, "must be one of the letters " + std::string(letters));
  }
  field = text[0];
}

void set_directory(const Table& table, std::string_view key, std::span<char> field) {
  if (!table.has(key)) return;
  std::string text = table.text(key, field.size());
  if (!text.empty() && !text.ends_with('\\')) text += '\\';
  if (text.size() > field.size() || (!text.empty() && text.find(':') != 1)) {
    table.fail(key,
               "must begin with a drive and be shorter than " + std::to_string(field.size()) + " characters");
  }
  text.resize(field.size(), ' ');
  text.copy(field.data(), field.size());
}

}  // namespace qel::tool
