#include "logging/qelblr00/record_builder.h"

#include <algorithm>
#include <cctype>

#include "logging/log_file/digits.h"
#include "platform/messages/messages.h"
#include "qel/common.h"
#include "qel/nls.h"

namespace qel::logging {
namespace {

// Without control characters, which would break a record's lines, and not ending in half a character.
template <std::size_t N>
void put(Text<N>& field, std::string_view text) {
  field = significant(text);
  std::replace_if(
      field.data(), field.data() + N, [](unsigned char c) { return std::iscntrl(c); }, ' ');
  QEL_BCVT(field.data(), N);
}

std::string identifier(const TextFile& file, std::uint16_t number) {
  return std::string(Text<TextFile::prefix_length>(file.prefix).raw()) +
         decimal(number, TextFile::number_digits);
}

std::optional<std::string> fetch(const TextFile& file, std::uint16_t number,
                                 std::span<const std::string> inserts = {}) {
  const auto text = platform::message_text(file.path, number, inserts);
  if (!text) return std::nullopt;
  return std::string(significant(platform::without_head(*text)));
}

class RecordBuilder {
 public:
  RecordBuilder(const Resource& logger, Entry& entry, LogRecord& record)
      : entry_(entry),
        record_(record),
        tell_(logger, entry.type, entry.origin),
        own_report_(same_name(entry.resource.view(), logger.name())) {}

  Result build() {
    put(record_.identifier, identifier(entry_.files.messages, entry_.message));
    record_.log_class = entry_.log_class;
    _COTDTE(nullptr, 0, record_.date.data(), record_.time.data());
    put(record_.resource, entry_.resource.view());
    put(record_.origin, entry_.origin.view());
    put(record_.destination, entry_.destination.view());
    if (entry_.number != 0 || identified()) record_.number = decimal(entry_.number, record_.number.size());
    if (entry_.operation) put(record_.operation, operation_text(*entry_.operation));
    return put_message_text(insert_texts());
  }

 private:
  bool identified() const { return entry_.type == MessageType::identified_log_entry; }
  bool base_log() const { return entry_.type == MessageType::base_log; }

  // Each report comes back as an entry, so a missing text of a report would be reported for ever.
  void missing(Result number, const TextFile& file) const {
    if (!own_report_) tell_(number, file.path);
  }

  std::string operation_text(std::uint16_t operation) const {
    const TextFile& file = entry_.files.operations;
    const auto text = fetch(file, operation);
    if (text && !text->empty()) return *text;
    if (!text || !base_log()) missing(report::no_operation_text, file);
    return !text && base_log() ? "" : identifier(file, operation);
  }

  std::vector<std::string> insert_texts() {
    std::vector<std::string> texts;
    for (EntryInsert& insert : entry_.inserts) {
      if (insert.message) {
        const auto text = fetch(entry_.files.inserts, *insert.message);
        if (!text)
          missing(identified() ? report::insert_file_unusable : report::no_insert_text, entry_.files.inserts);
        insert.text = text.value_or(" ");
      }
      texts.push_back(insert.text);
    }
    return texts;
  }

  Result put_message_text(std::span<const std::string> inserts) {
    const auto text = fetch(entry_.files.messages, entry_.message, inserts);
    if (text && !text->empty()) {
      put(record_.text, *text);
      return rc::ok;
    }
    if (!text || !base_log()) missing(report::no_message_text, entry_.files.messages);
    put(record_.text, std::string(record_.identifier.raw()) + (identified() ? ' ' : entry_.log_class));
    return !text && base_log() ? report::no_message_text : rc::ok;
  }

  Entry& entry_;
  LogRecord& record_;
  Reporter tell_;
  bool own_report_;
};

}  // namespace

Result build_record(const Resource& logger, Entry& entry, LogRecord& record) {
  return RecordBuilder(logger, entry, record).build();
}

}  // namespace qel::logging
