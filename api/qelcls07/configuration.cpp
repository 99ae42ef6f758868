// A program's configuration file, read against the program's own table of keys, and its transaction trace
// file, written round and round.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "api/qelcls07/errors.h"
#include "platform/files/file.h"
#include "platform/files/paths.h"
#include "qel/core.h"

namespace qel::transaction {
namespace {

// Reads a program's .cfg file line by line, looks each key up in the caller's table and stores the
// value through the pointer found there. It also keeps a trace file of fixed size as a ring:
// TXEINITTRACE creates it full of zeros, and TXECLTWRITETRACE then appends records and returns to
// the start when the next one does not fit. Initialising must come first, since writing opens only
// an existing file and takes the ring's size from it. The write position, record counter and trace
// level are shared by the whole process and have no lock.
constexpr std::size_t longest_line = 255;
// Per process, as the library's data are.
std::uint32_t write_position = 0;
// Runs from 65535 back to 0.
std::uint16_t record_counter = 0;
char trace_level = 0;

// Where NAME.cfg is: as given when the name has a path of its own, else in the current directory or one
// that DPATH lists.
std::optional<std::string> configuration_path(const std::string& file) {
  // Such a name is returned without a search, so a missing file shows up only when it is opened.
  if (file.find_first_of("/ \\") != std::string::npos) return file;
  const char* listed = std::getenv("DPATH");
  return platform::search_path(std::string(platform::current_directory()) + "\\;" + (listed ? listed : ""),
                               file);
}

bool is_word_end(char c) { return c == ' ' || c == '='; }

template <class Number>
Number number_in(std::string_view text) {
  // The zero stands when the text does not begin with a number or the number does not fit the
  // type: 70000 gives 0 for 16 bits, while 12ab gives 12.
  Number value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

void store(const ConfigurationKey& key, std::string_view value) {
  void* target = key.target.get();
  // A key without a target is accepted, and its value is dropped.
  if (!target) return;
  switch (key.type.get()) {
    case KeyType::character:
      *static_cast<char*>(target) = value.empty() ? '\0' : value.front();
      break;
    case KeyType::text:
      std::memcpy(target, value.data(), value.size());
      static_cast<char*>(target)[value.size()] = '\0';
      break;
    case KeyType::number16: {
      const auto number = number_in<std::int16_t>(value);
      std::memcpy(target, &number, sizeof number);
      break;
    }
    case KeyType::number32: {
      const auto number = number_in<std::int32_t>(value);
      std::memcpy(target, &number, sizeof number);
      break;
    }
  }
}

// Writes `bytes` at the stream's position; false when not all of them went.
bool put(std::FILE* stream, const void* bytes, std::size_t size) {
  return std::fwrite(bytes, 1, size, stream) == size;
}

}  // namespace

extern "C" {

Result TXEREADCONFIG(const ConfigurationKey* keys, const char* name) noexcept {
  const std::string file = std::string(name ? name : "") + ".cfg";
  if (const Result down = QEL_INIT(nullptr)) return core_not_started(down);
  const auto path = configuration_path(file);
  if (!path)
    return failed(Category::library, local_error::path_search, "Error in TxeReadConfig - DosSearchPath");
  const platform::Stream stream = platform::open_stream(*path, "r");
  if (!stream)
    return failed(Category::library, local_error::config_not_opened, "Could not open config file " + *path);
  // 255 characters, the newline and the closing zero.
  char line[longest_line + 2];
  while (std::fgets(line, sizeof line, stream.get())) {
    std::string_view text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    // A blank line gives npos; min() turns that into the length, so the prefix removed is never
    // longer than the text.
    const std::size_t start = std::min(text.find_first_not_of(" ="), text.size());
    text.remove_prefix(start);
    const std::size_t end = std::min(std::find_if(text.begin(), text.end(), is_word_end) - text.begin(),
                                     static_cast<std::ptrdiff_t>(text.size()));
    // The test for an empty word comes first because front() needs at least one character. Lines
    // that do not start with a colon are passed over.
    if (end == 0 || text.front() != ':') continue;
    // Only the word is raised to upper case, colon included, so the table must spell its keys that
    // way. The value keeps its case.
    const std::string word = platform::upper_case(text.substr(0, end));
    std::string_view value = text.substr(end);
    if (!value.empty()) value.remove_prefix(1);
    // For ":NAME = Prod 1" the value is " = Prod 1" at first, then "= Prod 1", " Prod 1" here and
    // "Prod 1" in the end. For ":LEVEL 3" there is no equals sign, and "3" is left.
    if (const std::size_t equals = value.find('='); equals != std::string_view::npos)
      value.remove_prefix(equals + 1);
    value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
    // The table ends at an entry whose name is null or empty. An unknown key stops the reading
    // there, with the values of earlier lines already stored.
    const ConfigurationKey* key = keys;
    while (key && key->name && key->name.get()[0] != '\0' && word != key->name.get()) ++key;
    if (!key || !key->name || key->name.get()[0] == '\0')
      return failed(Category::library, local_error::unknown_key,
                    "Unrecognized parameter " + word + " in configuration file.");
    store(*key, value);
  }
  return rc::ok;
}

Result TXEINITTRACE(const char* file, std::uint16_t blocks) noexcept {
  write_position = 0;
  record_counter = 0;
  platform::Stream stream = platform::open_stream(file ? file : "", "wb");
  if (!stream) {
    std::printf("\nCould not open trace file for clearing");
    return 1;
  }
  const char zeros[trace_block] = {};
  for (std::uint16_t i = 0; i < blocks; ++i) {
    if (!put(stream.get(), zeros, sizeof zeros)) {
      std::printf("\nFailure clearing trace file");
      return 1;
    }
  }
  // Buffered bytes may fail to be written only now, so the close is checked. release() keeps the
  // stream's owner from closing it a second time.
  if (std::fclose(stream.release()) != 0) {
    std::printf("\nFailure closing trace file");
    return 1;
  }
  return rc::ok;
}

Result TXECLTWRITETRACE(const char* file, const char* text) noexcept {
  // Counted before the file is opened, so a record that could not be written leaves a gap in the
  // numbers.
  ++record_counter;
  std::uint32_t at = write_position;
  const std::string written = text ? text : "";
  const auto length = static_cast<std::uint32_t>(written.size() + 1);
  platform::Stream stream = platform::open_stream(file ? file : "", "r+b");
  if (!stream)
    return failed(Category::library, local_error::trace_open, "Error in TxeWriteTrace - open error");
  const auto write_failed = [] {
    return failed(Category::library, local_error::trace_write, "Error in TxeWriteTrace - write error");
  };
  if (std::fseek(stream.get(), 0, SEEK_END) != 0)
    return failed(Category::library, local_error::trace_seek, "Error in TxeWriteTrace - seek error");
  const long size = std::ftell(stream.get());
  TraceRecordHead head{.mark = record_mark, .counter = record_counter, .position = at};
  // A record may end exactly at the file's end but not cross it. In a file of 1000 bytes with the
  // position at 900, a text of 99 characters needs 100 bytes and its head, so it goes to the
  // start.
  if (at + sizeof head + length > static_cast<std::uint64_t>(size)) {
    if (at + sizeof head <= static_cast<std::uint64_t>(size)) {
      const U16 wrap = 0;
      if (std::fseek(stream.get(), at, SEEK_SET) != 0 || !put(stream.get(), &wrap, sizeof wrap))
        return write_failed();
      head.mark = 0;
    }
    at = 0;
  }
  if (std::fseek(stream.get(), at, SEEK_SET) != 0)
    return failed(Category::library, local_error::trace_seek, "Error in TxeWriteTrace - seek error");
  // Set before the writes: if one fails, the next record starts at the same place and overwrites
  // the partial one.
  write_position = at;
  head.seconds = static_cast<std::uint32_t>(std::time(nullptr));
  head.text_length = static_cast<std::uint16_t>(length);
  if (!put(stream.get(), &head, sizeof head) || !put(stream.get(), written.c_str(), length))
    return write_failed();
  write_position = at + static_cast<std::uint32_t>(sizeof head) + length;
  if (std::fclose(stream.release()) != 0)
    return failed(Category::library, local_error::trace_close, "Error in TxeWriteTrace - close error");
  return rc::ok;
}

Result TXEFILTERWRITETRACE(const char* file, const char* text) noexcept {
  // The level is a character: '1' and above trace, while the number 1 does not, nor do bytes above
  // 127, which are negative here. A failed write is not reported to the caller.
  if (static_cast<signed char>(trace_level) >= '1') TXECLTWRITETRACE(file, text);
  return rc::ok;
}

Result TXESETTRACELEVEL(std::uint16_t level) noexcept {
  // Only the low byte is kept: 0x0131 becomes 0x31, the character '1'.
  trace_level = static_cast<char>(level & 0xFF);
  return rc::ok;
}

Result TXEGETTRACELEVEL(char* level) noexcept {
  if (level) *level = trace_level;
  return rc::ok;
}

}  // extern "C"

}  // namespace qel::transaction
