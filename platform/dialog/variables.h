// The dialog variables: names for storage of the application, whose texts are in its code page.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "qel/fields.h"

namespace qel::dialog {

struct Variable {
  bool integer = false;
  char* data = nullptr;
  int length = 0;  // of one element
  int count = 1;
  U16* first_element = nullptr;  // the index words of an array
  U16* first_column = nullptr;

  // In the code page; 0 to `count` - 1.
  std::string_view bytes(int element) const {
    return {data + element * length, static_cast<std::size_t>(length)};
  }
};

class Variables {
 public:
  explicit Variables(std::optional<std::uint16_t> code_page);
  ~Variables();

  // Names are in capitals.
  void define(const std::string& name, const Variable& variable) { variables_[name] = variable; }
  bool remove(const std::string& name) { return variables_.erase(name) != 0; }
  const Variable* find(const std::string& name) const;

  // An element as it can be shown: without control characters or trailing blanks, an integer in decimal.
  std::wstring text(const Variable& variable, int element) const;
  bool fits(const Variable& variable, std::wstring_view text) const;
  void store(const Variable& variable, int element, std::wstring_view text) const;

  // These take a variable that is not defined as blank or 0, and do not store into it.
  std::wstring text(const std::string& name) const;
  std::string word(const std::string& name) const;
  int number(const std::string& name) const;
  void store(const std::string& name, std::string_view bytes) const;
  void store(const std::string& name, int number) const;

 private:
  struct Converters;
  const Converters& converters() const;
  std::wstring decode(std::string_view bytes) const;
  std::optional<std::string> encode(std::wstring_view text) const;

  std::map<std::string, Variable> variables_;
  std::optional<std::uint16_t> code_page_;
  mutable std::unique_ptr<Converters> converters_;
};

std::wstring_view without_trailing_blanks(std::wstring_view text);

}  // namespace qel::dialog
