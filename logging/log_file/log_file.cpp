#include "logging/log_file/log_file.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include "qel/common.h"
#include "qel/nls.h"
#include "qel/segments.h"

namespace qel::logging {
namespace {

using platform::File;
using platform::OpenMode;

constexpr std::uint32_t slot_size = sizeof(LogRecord);

// The ring that a header describes, in slot numbers from 1.
struct Ring {
  explicit Ring(const LogFileHeader& header)
      : slots(header.slots), free_slot(header.write_offset / slot_size), wrapped(header.wrapped == 1) {}

  std::uint32_t count() const { return wrapped ? slots : free_slot - 1; }
  std::uint32_t oldest() const { return wrapped ? free_slot : 1; }
  std::uint32_t newest() const { return before(free_slot); }
  std::uint32_t before(std::uint32_t slot) const { return slot == 1 ? slots : slot - 1; }
  std::uint32_t after(std::uint32_t slot) const { return slot == slots ? 1 : slot + 1; }

  std::uint32_t slots, free_slot;
  bool wrapped;
};

// What a reading function does: slot 0 reads nothing.
struct Step {
  std::uint32_t slot;
  Result answer;
};

Step step_from(const Ring& ring, LogFunction function, std::uint32_t position) {
  const Step top{ring.oldest(), rc::at_oldest_record}, bottom{ring.newest(), rc::at_newest_record};
  const auto forward_to = [&](std::uint32_t slot) {
    return slot == bottom.slot ? bottom : Step{slot, rc::next_record_read};
  };
  const std::uint32_t shown = ring.before(std::clamp(position / slot_size, 1U, ring.slots + 1));
  switch (function) {
    case LogFunction::top:
      return top;
    case LogFunction::bottom:
      return bottom;
    case LogFunction::next:
      if (position == 0) return ring.wrapped ? top : forward_to(top.slot);
      if (!ring.wrapped && shown >= bottom.slot) return {0, rc::at_newest_record};
      return shown == bottom.slot ? bottom : forward_to(ring.after(shown));
    case LogFunction::previous:
      if (position == 0) return ring.wrapped ? bottom : top;
      if (shown == top.slot) return {0, rc::at_oldest_record};
      if (shown > ring.count()) return bottom;
      return ring.before(shown) == top.slot ? top : Step{ring.before(shown), rc::previous_record_read};
    default:
      return {0, rc::function_not_valid};
  }
}

bool read_header(const File& file, LogFileHeader& header) {
  if (!file.read_exactly(0, writable_bytes_of(header))) return false;
  const Ring ring(header);
  return header.signature == LogFileHeader::own_signature && header.write_offset % slot_size == 0 &&
         ring.slots <= UINT16_MAX && ring.free_slot >= 1 && ring.free_slot <= ring.slots;
}

Result open_for_reading(const std::string& path, File& file, LogFileHeader& header) {
  file = File::open(path, OpenMode::read);
  if (!file) return rc::file_open_failed;
  if (!read_header(file, header)) return rc::file_read_failed;
  return Ring(header).count() == 0 ? rc::file_is_empty : rc::ok;
}

// Under another name until it is whole: half a file would keep the logger from ever starting again.
Result create(const std::string& path, std::uint16_t slots) {
  const std::string draft = path + "~";
  const File file = File::open(draft, OpenMode::replace);
  if (!file) return logging::msg::log_file_not_created;
  const std::vector<LogRecord> blanks(slots);
  Result result = rc::ok;
  if (!file.write_at(slot_size, std::as_bytes(std::span(blanks)))) {
    result = logging::msg::log_slots_not_written;
  } else if (!file.write_at(0, bytes_of(LogFileHeader{.slots = slots})) || !file.sync() ||
             !platform::rename_file(draft, path)) {
    result = logging::msg::log_file_unusable;
  }
  if (result != rc::ok) platform::remove_file(draft);
  return result;
}

}  // namespace

std::string in_node_directory(std::string_view name) {
  return make_path(locate_segment<NodeSegment>()->directory.view(), name);
}

std::string log_file_path() { return in_node_directory(locate_segment<LoggerSegment>()->log_file.view()); }

Result LogWriter::open(const std::string& path, std::uint16_t slots) {
  if (!platform::file_exists(path)) {
    if (const Result failure = create(path, std::max<std::uint16_t>(slots, 1))) return failure;
  }
  file_ = File::open(path, OpenMode::update);
  if (!file_) return logging::msg::log_file_not_created;
  return read_header(file_, header_) ? rc::ok : logging::msg::log_file_unusable;
}

Result LogWriter::append(const LogRecord& record, const NodeName& top_node, const NodeName& node) {
  if (!file_.write_at(header_.write_offset, bytes_of(record))) return rc::file_write_failed;
  const Ring ring(header_);
  if (ring.free_slot == ring.slots) header_.wrapped = 1;
  header_.write_offset = ring.after(ring.free_slot) * slot_size;
  header_.top_node = top_node;
  header_.node = node;
  header_.reserved_16 = {};
  header_.last_write = static_cast<std::uint32_t>(std::time(nullptr));
  return file_.write_at(0, bytes_of(header_)) ? rc::ok : rc::file_write_failed;
}

bool LogWriter::close() { return std::exchange(file_, {}).sync(); }

Result read_log_record(const std::string& path, LogFunction function, U32& position, LogRecord& record) {
  File file;
  LogFileHeader header;
  const Result opened = open_for_reading(path, file, header);
  if (opened == rc::file_is_empty) record = {};
  if (opened != rc::ok) return opened;

  const Ring ring(header);
  const Step step = step_from(ring, function, position);
  if (step.slot == 0) return step.answer;
  LogRecord found;
  if (!file.read_exactly(step.slot * slot_size, writable_bytes_of(found))) return rc::file_read_failed;
  record = found;
  position = ring.after(step.slot) * slot_size;
  return step.answer;
}

Result read_whole_log(const std::string& path, std::vector<LogRecord>& records) {
  File file;
  LogFileHeader header;
  if (const Result failure = open_for_reading(path, file, header)) return failure;
  const Ring ring(header);
  records.resize(ring.count());
  const auto length = file.read_at(slot_size, std::as_writable_bytes(std::span(records)));
  if (!length) return rc::file_read_failed;
  records.resize(*length / slot_size);
  std::rotate(records.begin(), records.begin() + std::min<std::size_t>(ring.oldest() - 1, records.size()),
              records.end());
  return rc::ok;
}

std::string printed_lines(const LogRecord& record, std::string_view line_end) {
  std::string text;
  for (std::size_t start = 0; start < sizeof record; start += LogRecord::line_length) {
    std::string line(as_text(bytes_of(record)).substr(start, LogRecord::line_length - 1));
    QEL_BCVT(line.data(), line.size());
    text.append(line).append(line_end);
  }
  return text;
}

}  // namespace qel::logging
