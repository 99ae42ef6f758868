/*
 * Parses a TOML file into a tree of tables that remembers the line of each field, then hands out
 * fields with their type and range checked. TableBuilder copies the parser's nodes into that tree,
 * so nothing of the parser's result is needed afterwards. The typed readers go through get or find
 * and mark what they touch, although the table is const. refuse_unknown relies on those marks and
 * therefore belongs after the last read.
 */
#include "runtime/system/configuration/toml_table.h"

#include <toml++/toml.h>

#include <algorithm>
#include <iostream>
#include <stdexcept>

namespace qel::system {

// A friend of Table, so that it can fill the private fields. It holds the file name by reference
// and must not outlive it.
struct TableBuilder {
  const std::string& file;

  Table table(const toml::table& source) const {
    Table built;
    built.file_ = file;
    built.line_ = source.source().begin.line;
    for (const auto& [key, node] : source) built.fields_.push_back(value(std::string(key.str()), node));
    // The parser yields keys in its own sorted order. Sorting by line brings back the order of the
    // file, and a stable sort leaves fields on one line in the parser's order.
    std::ranges::stable_sort(built.fields_, {}, &Table::Value::line);
    return built;
  }

  // A node of another type, such as a float or a date, keeps the empty content, so a typed read of
  // it fails with that reader's "must be" message. Items of a list get the key of the list.
  Table::Value value(const std::string& key, const toml::node& node) const {
    Table::Value built{key, node.source().begin.line};
    if (node.is_string()) built.content = node.as_string()->get();
    if (node.is_integer()) built.content = node.as_integer()->get();
    if (node.is_boolean()) built.content = node.as_boolean()->get();
    if (node.is_table()) built.content = table(*node.as_table());
    if (node.is_array()) {
      auto& items = built.content.emplace<std::vector<Table::Value>>();
      for (const toml::node& item : *node.as_array()) items.push_back(value(key, item));
    }
    return built;
  }
};

Table Table::read(const std::string& file) {
  try {
    return TableBuilder{file}.table(toml::parse_file(file));
  } catch (const toml::parse_error& error) {
    const std::size_t line = error.source().begin.line;
    throw std::runtime_error(file + (line != 0 ? ":" + std::to_string(line) : "") + ": " + error.what());
  }
}

std::string Table::about(std::string_view key, const std::string& reason) const {
  const Value* field = find(key);
  const std::string subject = key.empty() ? "" : "\"" + std::string(key) + "\" ";
  return file_ + ":" + std::to_string(field ? field->line : line_) + ": " + subject + reason;
}

void Table::fail(std::string_view key, const std::string& reason) const {
  throw std::runtime_error(about(key, reason));
}

void Table::warn(std::string_view key, const std::string& reason) const {
  std::cerr << "Warning: " << about(key, reason) << '\n';
}

const Table::Value* Table::find(std::string_view key) const {
  const auto found = std::ranges::find(fields_, key, &Value::key);
  return found != fields_.end() ? &*found : nullptr;
}

// Returns null only for an absent field that is not required, because fail does not return. The
// pointer leads into this table and holds as long as the table does.
template <class T>
const T* Table::get(std::string_view key, const char* expected, bool required) const {
  const Value* field = find(key);
  if (!field && required) fail(key, "is missing");
  if (!field) return nullptr;
  field->known = true;
  if (!std::holds_alternative<T>(field->content)) fail(key, std::string("must be ") + expected);
  return &std::get<T>(field->content);
}

// Listing a key does not mark it as known; the caller still has to read the field.
std::vector<std::string> Table::keys() const {
  std::vector<std::string> all;
  for (const Value& field : fields_) all.push_back(field.key);
  return all;
}

std::string Table::text(std::string_view key, std::size_t longest,
                        std::optional<std::string_view> otherwise) const {
  // The field is required exactly when there is no default, so the default below is dereferenced
  // only when there is one.
  const auto* value = get<std::string>(key, "a text in quotes", !otherwise);
  if (value && value->size() > longest)
    fail(key, "is longer than " + std::to_string(longest) + " characters");
  return value ? *value : std::string(*otherwise);
}

// Both bounds are allowed values. A default is returned without being compared with them.
std::int64_t Table::number(std::string_view key, std::int64_t least, std::int64_t most,
                           std::optional<std::int64_t> otherwise) const {
  const auto* value = get<std::int64_t>(key, "a whole number", !otherwise);
  if (value && (*value < least || *value > most)) {
    fail(key, "must be between " + std::to_string(least) + " and " + std::to_string(most));
  }
  return value ? *value : *otherwise;
}

std::uint16_t Table::word(std::string_view key, std::optional<std::uint16_t> otherwise) const {
  // The range check comes before the cast, so no value from the file loses bits.
  return static_cast<std::uint16_t>(number(key, 0, UINT16_MAX, otherwise));
}

bool Table::flag(std::string_view key, bool otherwise) const {
  const bool* value = get<bool>(key, "true or false", false);
  return value ? *value : otherwise;
}

std::size_t Table::choice(std::string_view key, std::initializer_list<std::string_view> choices,
                          std::optional<std::size_t> otherwise) const {
  // The default stands in only for an absent field; a text that is not among the choices still
  // fails.
  if (otherwise && !has(key)) return *otherwise;
  const auto found = std::ranges::find(choices, text(key, SIZE_MAX));
  if (found != choices.end()) return found - choices.begin();
  std::string list;
  for (const std::string_view name : choices)
    list += (list.empty() ? "\"" : ", \"") + std::string(name) + "\"";
  fail(key, "must be one of " + list);
}

std::vector<std::string> Table::texts(std::string_view key) const {
  std::vector<std::string> all;
  const auto* items = get<std::vector<Value>>(key, "a list of texts", false);
  // An absent field becomes an empty span, so the loop is skipped and the result is empty.
  for (const Value& item : items ? std::span(*items) : std::span<const Value>()) {
    if (!std::holds_alternative<std::string>(item.content)) fail(key, "must be a list of texts");
    all.push_back(std::get<std::string>(item.content));
  }
  return all;
}

std::string Table::bytes(std::string_view key, std::size_t longest) const {
  std::string all;
  const auto* items = get<std::vector<Value>>(key, "a list of bytes", false);
  for (const Value& item : items ? std::span(*items) : std::span<const Value>()) {
    const auto* byte = std::get_if<std::int64_t>(&item.content);
    // The whole list is refused for one bad item: 256 fails here instead of being cut to 0 by the
    // cast.
    if (!byte || *byte < 0 || *byte > UINT8_MAX) fail(key, "must be a list of numbers from 0 to 255");
    all += static_cast<char>(*byte);
  }
  if (all.size() > longest) fail(key, "has more than " + std::to_string(longest) + " bytes");
  return all;
}

std::vector<std::uint16_t> Table::words(std::string_view key, std::size_t longest) const {
  std::vector<std::uint16_t> all;
  const auto* items = get<std::vector<Value>>(key, "a list of numbers", false);
  for (const Value& item : items ? std::span(*items) : std::span<const Value>()) {
    const auto* word = std::get_if<std::int64_t>(&item.content);
    if (!word || *word < 0 || *word > UINT16_MAX) fail(key, "must be a list of numbers from 0 to 65535");
    all.push_back(static_cast<std::uint16_t>(*word));
  }
  if (all.size() > longest) fail(key, "has more than " + std::to_string(longest) + " numbers");
  return all;
}

std::vector<const Table*> Table::tables(std::string_view key) const {
  const Value* field = find(key);
  if (!field) return {};
  field->known = true;
  std::vector<const Table*> all;
  const auto* items = std::get_if<std::vector<Value>>(&field->content);
  // A single table is treated as a list of one by laying a span over the field itself. The
  // pointers returned lead into this table and must not be used after it is gone.
  for (const Value& item : items ? std::span(*items) : std::span(field, 1)) {
    if (!std::holds_alternative<Table>(item.content)) fail(key, "must be a section");
    all.push_back(&std::get<Table>(item.content));
  }
  return all;
}

void Table::refuse_unknown() const {
  for (const Value& field : fields_) {
    // Fields are in file order, so the first unknown one is reported. Only fields carry a mark
    // that counts; for a list the mark is on the list, and each table in it is then checked for
    // its own fields.
    if (!field.known) fail(field.key, "is not known here");
    const auto* items = std::get_if<std::vector<Value>>(&field.content);
    for (const Value& item : items ? std::span(*items) : std::span(&field, 1)) {
      if (const auto* inner = std::get_if<Table>(&item.content)) inner->refuse_unknown();
    }
  }
}

}  // namespace qel::system
