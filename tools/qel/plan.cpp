#include "tools/qel/plan.h"

#include <algorithm>
#include <iostream>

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

void Undo::run() noexcept {
  for (auto action = actions_.rbegin(); action != actions_.rend(); ++action) {
    try {
      (*action)();
    } catch (const std::exception& failure) {
      std::cerr << "qel: not undone: " << failure.what() << '\n';
    } catch (...) {
      std::cerr << "qel: a change could not be undone.\n";
    }
  }
  actions_.clear();
}

namespace {

auto& lock_of(SegmentId id, ByteSpan live) {
  return id == SegmentId::relay ? record_in<RelaySegment>(live)->lock
                                : record_in<SegmentHead<NoFlag>>(live)->lock;
}

// Sets back the bytes that a change changed; the others may have changed since, and stay as they are.
void put_back(ByteSpan now, ByteView before, ByteView after) {
  for (std::size_t i = 0; i < std::min({now.size(), before.size(), after.size()}); ++i) {
    if (before[i] != after[i]) now[i] = before[i];
  }
}

// Changes the segment's stored image, and gives it as it was and as it is.
std::pair<std::string, std::string> rewrite_image(SegmentId id, const std::function<void(ByteSpan)>& change) {
  system::RecordStore file;
  system::require(file.open(system::segments_file), system::segments_file);
  std::pair<std::string, std::string> images;
  const auto rewrite = [&] {
    StoredRecord record = system::segment_record(id);
    if (const Result failure = file.read(record)) return failure;
    record.data.resize(kernel::segment_bytes(id).size());
    images.first = record.data;
    change(std::as_writable_bytes(std::span(record.data)));
    images.second = record.data;
    return file.rewrite(record);
  };
  system::require(file.transaction(rewrite), system::segments_file);
  return images;
}

}  // namespace

void change_segment_bytes(Plan& plan, SegmentId id, std::function<void(ByteSpan)> change) {
  std::vector<std::byte> trial(kernel::segment_bytes(id).size());
  change(trial);
  plan.steps.push_back([id, change](Undo& undo) {
    const std::pair<std::string, std::string> stored = rewrite_image(id, change);
    const ByteSpan live = kernel::segment_bytes(id);
    std::vector<std::byte> live_before, live_after;
    {
      const Locked lock(lock_of(id, live));
      live_before.assign(live.begin(), live.end());
      change(live);
      live_after.assign(live.begin(), live.end());
    }
    undo.add([=] {
      rewrite_image(
          id, [&](ByteSpan image) { put_back(image, text_bytes(stored.first), text_bytes(stored.second)); });
      const ByteSpan now = kernel::segment_bytes(id);
      const Locked lock(lock_of(id, now));
      put_back(now, live_before, live_after);
    });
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
