// File lists and file names: the entries of a list, the names that files get on the server's node, and the
// registration id by which a node's distribution programs are named.
#include <cstdio>
#include <cstring>
#include <optional>

#include "api/qelcls07/errors.h"
#include "api/qelcls07/files.h"
#include "qel/core.h"
#include "qel/nls.h"
#include "qel/transaction/msg.h"

namespace qel::transaction {
namespace {

// 16 letters give 4096 extensions, the 20 characters below 8000. The two alphabets have no
// character in common, so a unique name and a response name never get the same extension.
constexpr std::string_view unique_alphabet = "KLMNOPQRSTUVWXYZ";
constexpr std::string_view response_alphabet = "0123456789ABCDEFGHIJ";
constexpr std::string_view no_registration = "TXE_FILE";
constexpr std::size_t longest_id = 8;
// The longest alphabet whose number of extensions, its size cubed, fits 32 bits.
constexpr std::size_t largest_alphabet = 1625;

bool joined() { return QEL_INIT(nullptr) == rc::ok; }

// Entry `number` of the list, counted from 1; nothing when there is none.
std::optional<std::string_view> entry_of(std::int16_t number, const char* list) {
  if (!list || number < 1) return std::nullopt;
  const std::vector<std::string_view> entries = entries_of(list);
  if (static_cast<std::size_t>(number) > entries.size()) return std::nullopt;
  return entries[static_cast<std::size_t>(number) - 1];
}

std::string_view before_dot(std::string_view name) { return name.substr(0, name.find('.')); }

}  // namespace

// Splits at each "!F" and drops what stands before the first. From "!FA.TXT !FB.TXT" come "A.TXT "
// and "B.TXT"; the blanks stay for qualified_name to remove. The entries are views, so the list
// must outlive them.
std::vector<std::string_view> entries_of(std::string_view list) {
  std::vector<std::string_view> entries;
  for (std::size_t at = list.find("!F"); at != std::string_view::npos;) {
    const std::size_t next = list.find("!F", at + 2);
    entries.push_back(list.substr(at + 2, next == std::string_view::npos ? next : next - at - 2));
    at = next;
  }
  return entries;
}

// The first word of the entry: options after a blank, such as " -T", are cut off. An entry of
// blanks only gives an empty name, for the minimum keeps the removal within the entry.
std::string_view qualified_name(std::string_view entry) {
  entry.remove_prefix(std::min(entry.find_first_not_of(' '), entry.size()));
  return entry.substr(0, entry.find(' '));
}

std::string_view listed_file_name(std::string_view qualified) {
  // When nothing is found, npos + 1 is 0 and the whole name remains. A colon does not separate
  // here, so "C:R.TXT" stays whole, while plain_file_name makes "R.TXT" of it.
  return qualified.substr(qualified.find_last_of("/ \\") + 1);
}

std::string_view plain_file_name(std::string_view qualified) {
  const std::string_view name = qualified.substr(qualified.find_last_of("/\\: ") + 1);
  // Names that denote a directory give an empty result, as does a name that ends in a separator;
  // fetch_files takes empty as not to be fetched.
  return name == "." || name == ".." ? std::string_view() : name;
}

bool has_separator(std::string_view name) { return name.find_first_of("/ \\") != std::string_view::npos; }

// Looks among the node's own entries first and follows an alias to its owner and a remote entry to
// its related one; only when that search finds nothing are the partners searched. The result can
// be ok with an empty id, when an own entry's name has no dot where one is expected.
Result registration_id(std::string_view name, std::string& id) {
  id.clear();
  const std::string wanted(name);
  DirectoryEntry* entry = nullptr;
  std::string_view found;
  if (QEL_SRCH_RD(wanted.c_str(), Search::own, &entry) == rc::ok && entry) {
    if (entry->kind == Kind::alias) entry = entry->owner;
    if (entry && entry->kind == Kind::remote) entry = entry->related;
    if (!entry) return rc::not_in_directory;
    const std::string_view held = entry->name.raw();
    // Nine characters are enough for a first part of eight and its dot. "TXSERVER.QELNODE" has its
    // dot at 8 and gives "QELNODE"; a network name gives the part before the dot instead.
    const std::size_t dot = held.substr(0, 9).find('.');
    if (dot != std::string_view::npos) {
      found = entry->kind == Kind::network_name ? held.substr(0, dot) : held.substr(dot + 1, longest_id);
    }
  } else {
    const Result result = QEL_SRCH_RD(wanted.c_str(), Search::partner, &entry);
    if (result != rc::ok || !entry) return result != rc::ok ? result : rc::not_in_directory;
    found = before_dot(entry->name.raw());
  }
  // Ends the id at the first blank or after eight characters, whichever comes first.
  id = found.substr(0, std::min(found.find(' '), longest_id));
  return rc::ok;
}

extern "C" {

Result TXEAPPENDFILETOLIST(char* list, const char* specification, const char* reserved,
                           const char* reserved_2) noexcept {
  if (QEL_INIT(nullptr) != rc::ok) return core_not_started(rc::core_not_running);
  const auto filled = [](const char* text) { return text && text[0] != '\0'; };
  if (!list || !filled(specification) || filled(reserved) || filled(reserved_2)) return 1;
  // "A.TXT" is appended as "!FA.TXT ", the form that entries_of and qualified_name take apart: the
  // marker starts an entry and the blank ends its name. The list must be zero-terminated and have
  // room for the addition.
  for (const char* part : {"!F", specification, " "}) QEL_STRCAT(list, part, 0, nullptr);
  return rc::ok;
}

Result TXEGETFILENAME(std::int16_t number, const char* list, char* output) noexcept {
  if (!joined()) return core_not_started(rc::core_not_running);
  const std::optional<std::string_view> entry = entry_of(number, list);
  if (!entry) {
    // Failures of this call go to the thread's last error and return 1, with the output untouched.
    // TXEGETQUALFILENAME instead empties the output, records the process's category and returns
    // the transaction's message number.
    return failed(Category::library, local_error::not_in_file_list,
                  "File number " + std::to_string(number) + " not found in outfile list");
  }
  const std::string_view name = listed_file_name(qualified_name(*entry));
  if (name.size() > longest_file_name) {
    return failed(Category::check, check_error::name_too_long, "The file name is longer than 49 characters.");
  }
  std::memcpy(output, name.data(), name.size());
  output[name.size()] = '\0';
  return rc::ok;
}

Result TXEGETQUALFILENAME(std::int16_t number, const char* list, char* output) noexcept {
  if (!joined()) return core_not_started(rc::core_not_running);
  const std::optional<std::string_view> entry = entry_of(number, list);
  const std::string_view name = entry ? qualified_name(*entry) : std::string_view();
  if (!entry || name.size() > longest_specification) {
    if (output) output[0] = '\0';
    TXESETERRORINFO(nullptr, nullptr, 0,
                    static_cast<std::uint16_t>(entry ? Category::check : Category::library),
                    entry ? check_error::name_too_long : local_error::not_in_file_list);
    return msg::transaction_failed;
  }
  std::memcpy(output, name.data(), name.size());
  output[name.size()] = '\0';
  return rc::ok;
}

// Writes a sequence number as three digits in the base of the alphabet's length. With 16 letters
// from K to Z, number 291 has the digits 1, 2 and 3 and gives "LMN". The output needs four bytes;
// without an alphabet it becomes empty.
void TXEGENEXTENSION(char* output, const char* alphabet) noexcept {
  const std::string_view digits = alphabet ? std::string_view(alphabet) : std::string_view();
  output[3] = '\0';
  if (digits.empty()) {
    output[0] = '\0';
    return;
  }
  // At 1625 characters the cube is 4291015625 and still fits 32 bits; at 1626 it would wrap and
  // spoil the modulus.
  const std::uint32_t n = static_cast<std::uint32_t>(std::min(digits.size(), largest_alphabet));
  std::uint32_t s = 0;
  QEL_GEN_SEQ(&s);
  // The extensions repeat after n cubed numbers: with 16 letters, number 4096 gives "KKK" again,
  // as 0 does.
  s %= n * n * n;
  for (int position = 2; position >= 0; --position) {
    output[position] = digits[s % n];
    s /= n;
  }
}

void TXEUNIQFILENAME(ResourceBlock* resource, const char*, std::uint16_t, char* output) noexcept {
  std::string id;
  // The empty id is tested separately because registration_id can succeed without finding one; a
  // name must not begin with the dot.
  if (!resource || !resource->name || registration_id(resource->view(), id) != rc::ok || id.empty()) {
    id = no_registration;
  }
  char extension[4] = {};
  TXEGENEXTENSION(extension, unique_alphabet.data());
  std::snprintf(output, made_name_room, "%s.%s", id.c_str(), extension);
}

Result TXECREATERESPFILENAME(char* output, std::uint16_t, const ResponseNameRecord* record) noexcept {
  char extension[4] = {};
  TXEGENEXTENSION(extension, response_alphabet.data());
  const std::string_view base = record ? record->base.view() : std::string_view();
  // The precision limits the base to eight characters and lets snprintf read a view that has no
  // terminating zero. Without a record the name is only the dot and the extension.
  std::snprintf(output, made_name_room, "%.*s.%s",
                static_cast<int>(std::min<std::size_t>(base.size(), longest_id)), base.data(), extension);
  return rc::ok;
}

Result TXEGETREGID(const char* name, char* output) noexcept {
  // Clearing nine bytes terminates an id of up to eight, and leaves the output empty when the
  // search fails.
  std::memset(output, 0, longest_id + 1);
  std::string id;
  if (const Result failure = registration_id(name_at(name), id)) {
    TXESETERRORINFO(nullptr, nullptr, 0, static_cast<std::uint16_t>(Category::core), failure);
    return failure;
  }
  std::memcpy(output, id.data(), id.size());
  return rc::ok;
}

}  // extern "C"

}  // namespace qel::transaction
