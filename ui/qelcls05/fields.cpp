#include "ui/qelcls05/fields.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "qel/nls.h"

namespace qel::ui {

void BodyWriter::put(const void* value, std::uint16_t size, std::uint16_t type) {
  const std::size_t at = bytes_.size();
  bytes_.resize(at + size);
  UI_SWAP(convert_ ? 1 : 0, value, bytes_.data() + at, size, type, 0);
}

Result BodyWriter::text(std::string_view text, std::size_t width) {
  const std::size_t at = bytes_.size();
  bytes_.resize(at + width);
  const std::uint16_t length = static_cast<std::uint16_t>(std::min(text.size(), width - 1));
  return UI_XLATE(convert_ ? 1 : 0, text.data(), length, own_page_,
                  reinterpret_cast<char*>(bytes_.data() + at), static_cast<std::uint16_t>(width - 1),
                  partner_page_);
}

Result BodyWriter::text_item(std::uint16_t id, std::string_view text) {
  word(id);
  return this->text(text, text.size() + 1);
}

void BodyWriter::raw(const void* bytes, std::size_t size) {
  const auto* from = static_cast<const std::byte*>(bytes);
  bytes_.insert(bytes_.end(), from, from + size);
}

bool BodyReader::get(void* value, std::uint16_t size, std::uint16_t type) {
  if (failed_ || body_.size() - at_ < size || at_ > body_.size()) return !(failed_ = true);
  UI_SWAP(convert_ ? 1 : 0, body_.data() + at_, value, size, type, 1);
  at_ += size;
  return true;
}

bool BodyReader::text(char* target, std::size_t width) {
  if (failed_ || at_ > body_.size() || body_.size() - at_ < width) return !(failed_ = true);
  const char* field = reinterpret_cast<const char*>(body_.data() + at_);
  const std::size_t length = strnlen(field, width);
  if (length == width) return !(failed_ = true);
  UI_XLATE(convert_ ? 1 : 0, field, static_cast<std::uint16_t>(length), partner_page_, target,
           static_cast<std::uint16_t>(width), own_page_);
  target[width - 1] = '\0';
  at_ += width;
  return true;
}

bool BodyReader::skip(std::size_t size) {
  if (failed_ || at_ > body_.size() || body_.size() - at_ < size) return !(failed_ = true);
  at_ += size;
  return true;
}

extern "C" Result UI_SWAP(std::uint16_t flag, const void* source, void* destination, std::uint16_t length,
                          std::uint16_t type, std::uint16_t direction) noexcept {
  const auto* from = static_cast<const std::byte*>(source);
  auto* to = static_cast<std::byte*>(destination);
  if (flag == 0) {
    std::memmove(to, from, length);
    return rc::ok;
  }
  const std::size_t size = type == 1 || type == 2 ? 2 : type == 3 || type == 4 ? 4 : 0;
  if (size == 0 || direction > 1) return rc::ok;
  std::byte reversed[4];
  std::reverse_copy(from, from + size, reversed);
  std::memcpy(to, reversed, size);
  return rc::ok;
}

extern "C" Result UI_XLATE(std::uint16_t flag, const char* source, std::uint16_t source_length,
                           std::uint16_t source_page, char* destination, std::uint16_t destination_length,
                           std::uint16_t destination_page) noexcept {
  std::memset(destination, 0, destination_length);
  if (flag == 0) {
    std::memcpy(destination, source, std::min(source_length, destination_length));
    return rc::ok;
  }
  std::uint16_t written = 0, taken = 0;
  return QEL_XLAT_SOSI(source_page, source, source_length, destination_page, destination_length, destination,
                       &written, &taken, TextLength::given);
}

}  // namespace qel::ui

namespace qel::ui {
namespace {

class Tokens {
 public:
  void remember(TokenKind kind, std::uint32_t token) {
    const std::scoped_lock lock(mutex_);
    sent_.insert({kind, token});
  }
  bool has(TokenKind kind, std::uint32_t token) {
    const std::scoped_lock lock(mutex_);
    return sent_.contains({kind, token});
  }

 private:
  std::mutex mutex_;
  std::set<std::pair<TokenKind, std::uint32_t>> sent_;
};

// Never destroyed: an exit may run while the process exits.
Tokens& tokens() {
  static auto* kept = new Tokens;
  return *kept;
}

}  // namespace

void remember_token(TokenKind kind, std::uint32_t token) {
  if (token != 0) tokens().remember(kind, token);
}

bool is_remembered(TokenKind kind, std::uint32_t token) { return token != 0 && tokens().has(kind, token); }

}  // namespace qel::ui
