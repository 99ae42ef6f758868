// Paths, dates and the version check.
#include <ctime>

#include "qel/common.h"
#include "qel/nls.h"
#include "qel/segments.h"

namespace qel {
namespace {

// Twelve is eight characters of name, a dot and three of extension.
constexpr std::size_t longest_name = 8, longest_extension = 3, longest_name_with_extension = 12;
// Three fields of two digits and two separators.
constexpr std::size_t stamp_length = 8;

// The start of a field up to its first blank, not ending in half a character.
std::string first_word(std::string_view field, std::size_t most) {
  std::string word(field.substr(0, most));
  QEL_BCVT(word.data(), word.size());
  // The length is given because the zero byte would otherwise end the list of characters.
  return word.substr(0, word.find_first_of(std::string_view(" \0", 2)));
}

std::string_view field_at(const char* text, std::size_t most) {
  // Looks at no more than `most` bytes, so a full field needs no final zero. A null pointer gives
  // an empty view.
  return {text, text ? strnlen(text, most) : 0};
}

void put_stamp(char* target, const tm& moment, std::string_view fields, char separator) {
  // Fields mdy with a hyphen give the format %m-%d-%y, and 9 March 2024 becomes 03-09-24. Eight
  // bytes are copied without a final zero, and a null target is skipped.
  const char format[] = {'%', fields[0], separator, '%', fields[1], separator, '%', fields[2], '\0'};
  char text[stamp_length + 1]{};
  std::strftime(text, sizeof text, format, &moment);
  if (target) std::memcpy(target, text, stamp_length);
}

}  // namespace

// Joins the parts with one separator: C:\DATA, REPORT and TXT give C:\DATA\REPORT.TXT. An empty
// directory adds no separator, so the path stays relative.
std::string make_path(std::string_view directory, std::string_view name, std::string_view extension) {
  std::string path(directory);
  path.resize(significant({QEL_BCVT(path.data(), path.size()), path.size()}).size());
  const SharedDataSegment* shared = shared_data();
  // The backslash stands in when the shared data segment cannot be reached.
  const char separator = shared ? shared->path_separator : '\\';
  // The second byte of a double-byte character may look like a separator.
  const bool ends_in_separator =
      path.ends_with(separator) && QEL_WHTI(path.c_str(), path.size() - 1) == CharacterClass::single_byte;
  if (!path.empty() && !ends_in_separator) path += separator;
  const std::string ending = first_word(extension, longest_extension);
  // Without an extension the name may bring its own, so twelve characters are let through, as in
  // REPORT.TXT. With one it is cut to eight.
  path += first_word(name, ending.empty() ? longest_name_with_extension : longest_name);
  return ending.empty() ? path : path + "." + ending;
}

Result DMAKEPATH(const char* directory, std::uint16_t directory_length, const char* name,
                 const char* extension, char* path, std::uint16_t, std::uint16_t* result) noexcept {
  // The fields are only bounded here; make_path() cuts them at the first blank. The name gets the
  // same limit as there, so a fixed field is not read past its end.
  const std::string_view ending = field_at(extension, longest_extension);
  const std::size_t name_length = ending.empty() ? longest_name_with_extension : longest_name;
  std::strcpy(path,
              make_path(field_at(directory, directory_length), field_at(name, name_length), ending).c_str());
  return DPATHDONE(path, 0, result);
}

Result DPATHDONE(const char*, std::uint16_t, std::uint16_t* result) noexcept {
  // The path itself needs no finishing, so the outcome is rc::ok each time. The result pointer may
  // be null.
  if (result) *result = rc::ok;
  return rc::ok;
}

Result _FNCAT(const char* directory, std::uint16_t directory_length, const char* name, char* path) noexcept {
  return DMAKEPATH(directory, directory_length, name, nullptr, path, 0, nullptr);
}

Result _PARSEFN(const char* specification, FileNameParts* parts) noexcept {
  const std::string_view whole = significant(specification);
  std::size_t file_start = 0;
  while (const char* separator = QEL_PBRK(specification + file_start, "\\/:", nullptr)) {
    file_start = separator + 1 - specification;
  }
  const std::string_view directory = whole.substr(0, file_start), file = whole.substr(directory.size());
  const std::string_view name = file.substr(0, file.find('.'));
  // The first dot ends the name, so A.B.C splits into A and B.C. Without a dot the minimum stops
  // at the end of the file name, and the extension is empty.
  const std::string_view extension = file.substr(std::min(name.size() + 1, file.size()));
  *parts = {decltype(FileNameParts::directory)::terminated(directory),
            decltype(FileNameParts::name)::terminated(name),
            decltype(FileNameParts::extension)::terminated(extension)};
  // A part that did not fit its field differs from its source. The parts are filled in even then,
  // so the caller has to look at the result.
  return parts->directory == directory && parts->name == name && parts->extension == extension
             ? rc::ok
             : rc::bad_argument;
}

Result _COTDTE(const std::uint32_t* seconds, std::int16_t, char* date, char* time) noexcept {
  constexpr std::string_view date_fields[] = {"mdy", "dmy", "ymd"};  // by DateOrder
  // These separators hold unless QEL_CTRY puts others in their place.
  CountryRecord country{.date_separator = "-", .time_separator = ":"};
  QEL_CTRY(&country);
  // A null pointer and a value of 0 both mean the present moment.
  const std::time_t when = seconds && *seconds != 0 ? *seconds : std::time(nullptr);
  tm moment{};
  localtime_r(&when, &moment);
  put_stamp(date, moment, date_fields[static_cast<int>(country.date_order.get())], country.date_separator[0]);
  put_stamp(time, moment, "HMS", country.time_separator[0]);
  return rc::ok;
}

Result _CHKVER(std::uint16_t level) noexcept {
  const NodeSegment* node = locate_segment<NodeSegment>();
  // The level is compared with the state of the node, so an absent node and one in another state
  // give the same answer.
  return node && node->state == level ? rc::ok : rc::core_not_running;
}

}  // namespace qel
