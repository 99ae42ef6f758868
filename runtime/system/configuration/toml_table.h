// A table of a TOML file, read field by field. Whatever is wrong throws std::runtime_error with the file's
// name, the line and the reason.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qel/fields.h"

namespace qel::system {

class Table {
 public:
  static Table read(const std::string& file);

  bool has(std::string_view key) const { return find(key) != nullptr; }
  // The file that the table was read from.
  const std::string& file() const { return file_; }
  std::vector<std::string> keys() const;

  // Each of these marks the field as known. Without a default the field must be there.
  std::string text(std::string_view key, std::size_t longest,
                   std::optional<std::string_view> otherwise = {}) const;
  std::int64_t number(std::string_view key, std::int64_t least, std::int64_t most,
                      std::optional<std::int64_t> otherwise = {}) const;
  std::uint16_t word(std::string_view key, std::optional<std::uint16_t> otherwise = {}) const;
  bool flag(std::string_view key, bool otherwise = false) const;
  // The position of the field's text among `choices`.
  std::size_t choice(std::string_view key, std::initializer_list<std::string_view> choices,
                     std::optional<std::size_t> otherwise = {}) const;
  // Empty when the field is absent.
  std::vector<std::string> texts(std::string_view key) const;
  std::string bytes(std::string_view key, std::size_t longest) const;
  // A list of at most `longest` numbers from 0 to 65535; empty when the field is absent.
  std::vector<std::uint16_t> words(std::string_view key, std::size_t longest) const;
  // A [section] gives one table, and [[sections]] one each.
  std::vector<const Table*> tables(std::string_view key) const;

  // Fails for a field, here or in a table below, that nobody has asked for.
  void refuse_unknown() const;
  // An empty key stands for the table itself.
  [[noreturn]] void fail(std::string_view key, const std::string& reason) const;
  // Says so on standard error, with the file and the line, and goes on.
  void warn(std::string_view key, const std::string& reason) const;

 private:
  struct Value;
  friend struct TableBuilder;

  const Value* find(std::string_view key) const;
  std::string about(std::string_view key, const std::string& reason) const;
  template <class T>
  const T* get(std::string_view key, const char* expected, bool required) const;

  std::string file_;
  std::size_t line_ = 0;
  std::vector<Value> fields_;
};

struct Table::Value {
  std::string key;
  std::size_t line = 0;
  std::variant<std::monostate, std::string, std::int64_t, bool, std::vector<Value>, Table> content;
  mutable bool known = false;
};

}  // namespace qel::system
