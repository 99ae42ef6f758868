/*
 * Fetches texts by number from message files and fills in their inserts. A request goes through
 * catalogue, which loads a file on first use and keeps it, and the inserts are put in only after
 * that, since they differ from call to call. DosGetMessage and result_text both rest on
 * message_text: the one turns its failures into result codes, the other into a substitute text.
 */
#include "platform/messages/messages.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

#include "platform/core/node.h"
#include "platform/files/file.h"
#include "platform/files/paths.h"

namespace qel {
namespace {

using Catalogue = std::map<std::uint16_t, std::string>;

// A file holds a text on one line; "\n" in it stands for a line end, carriage return and line feed.
std::string with_line_ends(std::string_view text) {
  std::string ended;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\\' && at + 1 < text.size() && text[at + 1] == 'n') {
      ended += "\r\n";
      ++at;
    } else {
      ended += text[at];
    }
  }
  return ended;
}

std::optional<Catalogue> load(std::string_view file) {
  const auto own = platform::linux_path(file);
  // A name without a system path gives an empty one, which does not open, so the installed file is
  // tried next.
  std::ifstream input(own.value_or(""));
  if (!input) {
    const std::string name = platform::upper_case(platform::file_name(file));
    input.open(platform::installation_directory() + "/share/qel/messages/" + name);
  }
  // With an empty name the path above would be that of the directory, which may open, hence the
  // second test.
  if (!input || file.empty()) return std::nullopt;
  Catalogue texts;
  for (std::string line; std::getline(input, line);) {
    std::uint16_t number = 0;
    const auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), number);
    // A line that does not begin with a number up to 65535 and a blank is skipped, and of two
    // lines with one number the later holds. At the end of a line, rest points at the string's
    // closing zero, so it may be read.
    if (error == std::errc() && *rest == ' ') texts[number] = with_line_ends(rest + 1);
  }
  return texts;
}

// A file is read once in a process's life. One that is missing is looked for again the next time.
const Catalogue* catalogue(std::string_view file) {
  static std::mutex& mutex = *new std::mutex;
  static auto& loaded = *new std::map<std::string, Catalogue>;
  const std::string key = platform::upper_case(file);
  const std::scoped_lock lock(mutex);
  if (const auto found = loaded.find(key); found != loaded.end()) return &found->second;
  auto texts = load(file);
  // The pointer outlives the lock: a map does not move its entries, and none is erased or changed
  // here.
  return texts ? &loaded.emplace(key, std::move(*texts)).first->second : nullptr;
}

// A single pass, so a %2 within an insert stays as it is. With the one insert "b", "a%1%3%"
// becomes "ab%": %3 has no insert and vanishes, and the last % has no digit after it and is
// copied.
std::string with_inserts(std::string_view text, std::span<const std::string> inserts) {
  std::string filled;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%' || i + 1 == text.size() || text[i + 1] < '1' || text[i + 1] > '9') {
      filled += text[i];
    } else if (const std::size_t index = text[++i] - '1'; index < inserts.size()) {
      filled += inserts[index];
    }
  }
  return filled;
}

}  // namespace

std::optional<std::string> platform::message_text(std::string_view file, std::uint16_t number,
                                                  std::span<const std::string> inserts) {
  const Catalogue* texts = catalogue(significant(file));
  if (!texts || !texts->contains(number)) return std::nullopt;
  return with_inserts(texts->at(number), inserts);
}

// The head is known by its digits at places 3 to 6, counted from 0, and its colon at 7, as in
// "VOM0016: ". The three letters are not compared.
std::string_view platform::without_head(std::string_view text) {
  constexpr std::size_t component_length = 3, digits = 4;
  const bool has_head =
      text.size() >= message_head_length && text[component_length + digits] == ':' &&
      std::ranges::all_of(text.substr(component_length, digits), [](char c) { return c >= '0' && c <= '9'; });
  return has_head ? text.substr(message_head_length) : text;
}

// A number may exist with a head and nothing after it, which counts as no text here.
std::string platform::result_text(Result result, std::span<const std::string> inserts) {
  const auto text = message_text(message_file::results, result, inserts);
  return text && !without_head(*text).empty() ? *text : "Result " + std::to_string(result) + ".";
}

Result DosGetMessage(const char* const* inserts, std::uint16_t insert_count, char* buffer,
                     std::uint16_t buffer_size, std::uint16_t number, const char* file,
                     std::uint16_t* length) noexcept {
  *length = 0;
  // Asked first because message_text returns nullopt alike for a missing file and a missing
  // number.
  if (!catalogue(significant(file))) return dos_rc::file_not_found;
  std::vector<std::string> texts;
  // A null list means no inserts whatever the count says, and a null insert is an empty one.
  for (const char* insert : std::span(inserts, inserts ? insert_count : 0))
    texts.emplace_back(insert ? insert : "");
  const auto text = platform::message_text(file, number, texts);
  if (!text) return dos_rc::no_such_message;
  *length = static_cast<std::uint16_t>(text->copy(buffer, buffer_size));
  return *length == text->size() ? rc::ok : dos_rc::message_too_long;
}

}  // namespace qel
