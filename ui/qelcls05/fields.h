// The bodies of UI requests written field by field, and those of answers and indications read so, each
// field converted when the partner holds its data the other way round.
#pragma once

#include <cstring>
#include <string_view>
#include <vector>

#include "qel/ui.h"

namespace qel::ui {

class BodyWriter {
 public:
  BodyWriter(bool convert, std::uint16_t own_page, std::uint16_t partner_page)
      : convert_(convert), own_page_(own_page), partner_page_(partner_page) {}

  void word(std::uint16_t value) { put(&value, sizeof value, 1); }
  void dword(std::uint32_t value) { put(&value, sizeof value, 3); }
  // A text field of `width` bytes, zero-filled behind the text.
  Result text(std::string_view text, std::size_t width);
  // A word, then a zero-ended text.
  Result text_item(std::uint16_t id, std::string_view text);
  void raw(const void* bytes, std::size_t size);

  std::vector<std::byte>& bytes() { return bytes_; }

 private:
  void put(const void* value, std::uint16_t size, std::uint16_t type);

  bool convert_;
  std::uint16_t own_page_, partner_page_;
  std::vector<std::byte> bytes_;
};

class BodyReader {
 public:
  BodyReader(ByteView body, bool convert, std::uint16_t partner_page, std::uint16_t own_page)
      : body_(body), convert_(convert), partner_page_(partner_page), own_page_(own_page) {}

  // False once a field reaches beyond the body; every later read fails too.
  bool word(std::uint16_t& value) { return get(&value, sizeof value, 1); }
  bool dword(std::uint32_t& value) { return get(&value, sizeof value, 3); }
  bool text(char* target, std::size_t width);
  bool skip(std::size_t size);
  std::size_t at() const { return at_; }

 private:
  bool get(void* value, std::uint16_t size, std::uint16_t type);

  ByteView body_;
  bool convert_;
  std::uint16_t partner_page_, own_page_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

}  // namespace qel::ui

namespace qel::ui {

// The insert list of a message: a number where it is not 0, else the text. 5730 for an insert that has
// neither.
Result write_inserts(BodyWriter& body, const InsertItem* inserts, std::uint16_t count);

// The addresses that this process has handed to a UI resource as tokens. Only these are followed when an
// indication brings one back: anything else may come from anywhere.
enum class TokenKind { connection, user_exit, event_record, user_data, alert_exit, alert_record };
void remember_token(TokenKind kind, std::uint32_t token);
bool is_remembered(TokenKind kind, std::uint32_t token);

}  // namespace qel::ui
