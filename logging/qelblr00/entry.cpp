/*
 * Reads the logger's three kinds of message into one Entry and checks the text files that entries
 * draw on. read_entry picks the layout by message type, read_common fills in what the kinds share,
 * and a function for each kind adds the rest. An ordinary entry uses the node's files, which
 * find_text_files must have prepared; the other two kinds name their own. Inserts given by number
 * keep an empty text here, to be looked up later.
 */
#include "logging/qelblr00/entry.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "logging/log_file/log_file.h"
#include "platform/messages/messages.h"
#include "qel/common.h"
#include "qel/nls.h"

namespace qel::logging {
namespace {

// Reads leading digits: "0012" gives 12. Text that starts with no digit, or a number above 65535,
// leaves 0.
std::uint16_t number_in(std::string_view text) {
  std::uint16_t number = 0;
  std::from_chars(text.data(), text.data() + text.size(), number);
  return number;
}

// The prefix is that of the first text that begins with its own identifier. False at a gap in the numbers.
bool find_prefix(TextFile& file, std::uint16_t first, std::size_t shortest) {
  constexpr std::uint16_t last = 999;
  // Ends at the first text that proves the prefix, so gaps behind it do not matter. If no text up
  // to 999 does, the result is still true and the prefix stays empty.
  for (std::uint16_t number = first; number <= last && file.prefix.empty(); ++number) {
    const auto text = platform::message_text(file.path, number);
    if (!text) return false;
    // Text 7 "APP0007: Mixing" qualifies, because the four digits behind "APP" give 7. The length
    // is tested first, before the text is cut up.
    if (text->size() >= shortest && platform::without_head(*text) != *text &&
        number_in(text->substr(TextFile::prefix_length, TextFile::number_digits)) == number) {
      file.prefix = text->substr(0, TextFile::prefix_length);
    }
  }
  return true;
}

std::vector<EntryInsert> read_inserts(ByteView flat, std::size_t count) {
  std::vector<EntryInsert> inserts;
  // The count comes from the sender and may be far too high, so it is capped at most_inserts and
  // the loop also ends when the data do. Each pass uses up at least the type field. The bytes 0A
  // 00 "text" 00 0B 00 01 00 give the text "text" and then message 1.
  while (inserts.size() < std::min(count, most_inserts)) {
    const auto* type = record_in<Field<InsertType>>(flat);
    if (!type) break;
    flat = flat.subspan(sizeof *type);
    std::size_t length = sizeof(U16);
    if (*type == InsertType::text) {
      std::string text(as_text(flat).substr(0, as_text(flat).find('\0')));
      // One more for the zero byte. If that byte is missing, the text runs to the end of the data,
      // and the min() below keeps the step within them.
      length = text.size() + 1;
      QEL_BCVT(text.data(), text.size());
      // A type with nothing behind it becomes a single blank, while a text that is just its zero
      // byte stays empty.
      inserts.push_back({flat.empty() ? " " : std::string(significant(text))});
    } else if (const auto* number = record_in<U16>(flat)) {
      inserts.push_back({.message = *number});
    }
    flat = flat.subspan(std::min(length, flat.size()));
  }
  return inserts;
}

// What all three kinds have under the same names.
template <class Data>
const Data* read_common(const MessageHeader& message, Entry& entry) {
  // No data means that the body is too short for this kind; the entry then keeps its defaults
  // apart from the type.
  const Data* data = message.body<Data>();
  if (!data) return nullptr;
  entry.log_class = static_cast<char>(data->log_class.get());
  entry.resource = data->resource;
  entry.origin = data->origin;
  entry.number = data->number;
  entry.inserts = read_inserts(message.data().subspan(sizeof *data), data->insert_count);
  return data;
}

void read_log_entry(const LogEntryData& data, const TextFiles& node_files, Entry& entry) {
  entry.operation = data.operation;
  entry.message = data.insert_count != 0 ? QEL_XMSG(data.message) : data.message.get();
  entry.destination = data.destination;
  entry.central_copy = data.central_copy == 1;
  entry.files = node_files;
}

void read_identified_entry(const IdentifiedLogEntryData& data, Entry& entry) {
  entry.message = number_in(data.digits.raw());
  entry.central_copy = data.central_copy == 1;
  // The given length counts, not the field's content: "APP.MSGjunk" with length 7 is "APP.MSG".
  const std::string file(significant(data.file_name.raw().substr(0, data.file_name_length)));
  // One file serves for messages and inserts, with the component as prefix.
  entry.files.messages = entry.files.inserts = {file, std::string(data.component.raw())};
}

// A file that a base-log request names has the start of its name as its prefix.
Result name_file(const BaseLogData::File& given, Result complaint, const Reporter& tell, TextFile& file) {
  const std::string_view name = given.name.view();
  file = {make_path(given.directory.view(), name),
          std::string(name.substr(0, std::min(name.find('.'), TextFile::prefix_length)))};
  if (name.find('.') != name.npos) return rc::ok;
  tell(complaint, std::string(name));
  return complaint;
}

Result read_base_log(const BaseLogData& data, const Reporter& tell, Entry& entry) {
  entry.message = data.message;
  entry.destination = data.destination;
  // Operation 0 stands for none: the entry's operation stays unset and the operation file is not
  // checked.
  if (data.operation != 0) {
    entry.operation = data.operation;
    const Result failure =
        name_file(data.operation_file, report::bad_operation_file_name, tell, entry.files.operations);
    if (failure) return failure;
  }
  entry.files.inserts.path = make_path(data.insert_file.directory.view(), data.insert_file.name.view());
  const auto by_number = [](const EntryInsert& insert) { return insert.message.has_value(); };
  // The insert file matters only for inserts given by number, so its name may be blank if there
  // are none. read_common must have read the inserts before this.
  if (data.insert_file.name.blank() && std::ranges::any_of(entry.inserts, by_number)) {
    tell(report::bad_insert_file_name, entry.files.inserts.path);
    return rc::no_path;
  }
  return name_file(data.message_file, report::bad_message_file_name, tell, entry.files.messages);
}

}  // namespace

Result find_text_files(TextFiles& files) {
  const LoggerSegment& settings = *locate_segment<LoggerSegment>();
  if (settings.operation_file.blank() || settings.message_file.blank() || settings.insert_file.blank()) {
    return rc::no_path;
  }
  files = {{in_node_directory(settings.operation_file.view())},
           {in_node_directory(settings.message_file.view())},
           {in_node_directory(settings.insert_file.view())}};
  // Operations are searched from text 0 and must have something behind their head; messages are
  // searched from text 1, where the head is enough.
  if (!find_prefix(files.operations, 0, message_head_length + 1)) return report::operation_file_unusable;
  if (!find_prefix(files.messages, 1, message_head_length)) return report::message_file_unusable;

  char text[LogRecord::line_length];
  std::uint16_t length = 0;
  const char* path = files.inserts.path.c_str();
  // The insert file gets no prefix. It passes if its text 1 can be read into one log line.
  if (const Result failure = DosGetMessage(nullptr, 0, text, sizeof text, 1, path, &length)) {
    std::printf("BLF22:variable insert error = %d\n      filename = %s\n      message number = 1\n", failure,
                path);
    return report::insert_file_unusable;
  }
  return rc::ok;
}

Result read_entry(const Resource& logger, const MessageHeader& message, const TextFiles& node_files,
                  Entry& entry) {
  entry.type = message.MSGTYPE;
  if (entry.type == MessageType::base_log) {
    const auto* data = read_common<BaseLogData>(message, entry);
    // The reporter takes the origin from the entry, so it is made only once read_common has filled
    // that in.
    return data ? read_base_log(*data, Reporter(logger, entry.type, entry.origin), entry) : rc::bad_argument;
  }
  if (entry.type == MessageType::log_entry) {
    const auto* data = read_common<LogEntryData>(message, entry);
    if (data) read_log_entry(*data, node_files, entry);
    return data ? rc::ok : rc::bad_argument;
  }
  // Whatever is neither of the two types above is read as an identified entry, so callers must
  // pass no other type.
  const auto* data = read_common<IdentifiedLogEntryData>(message, entry);
  if (data) read_identified_entry(*data, entry);
  return data ? rc::ok : rc::bad_argument;
}

}  // namespace qel::logging
