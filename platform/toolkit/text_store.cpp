// The text store: texts that records name by a 16-bit token in place of a pointer, such as a container
// record's tree text and the texts of its details. A text is stored once; its token stays valid for the
// life of the process.
#include <map>
#include <string>
#include <vector>

#include "platform/toolkit/toolkit.h"

namespace qel::platform::toolkit {
namespace {

// Tokens are 1 to 65535; 0 names no text.
constexpr std::size_t most_stored_texts = 0xFFFF;

class TextStore {
 public:
  static TextStore& instance() {
    static TextStore store;
    return store;
  }

  // 0 when the store holds as many texts as tokens can name.
  std::uint16_t token_of(const std::string& text) {
    if (const auto found = tokens_.find(text); found != tokens_.end()) return found->second;
    if (texts_.size() >= most_stored_texts) return 0;
    texts_.push_back(text);
    const auto token = static_cast<std::uint16_t>(texts_.size());
    tokens_.emplace(text, token);
    return token;
  }

  const std::string* text_of(std::uint16_t token) const {
    return token >= 1 && token <= texts_.size() ? &texts_[token - 1u] : nullptr;
  }

 private:
  TextStore() = default;

  std::vector<std::string> texts_;
  std::map<std::string, std::uint16_t, std::less<>> tokens_;
};

}  // namespace

std::optional<std::string> stored_text(std::uint16_t token) {
  const std::string* text = TextStore::instance().text_of(token);
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

std::uint16_t store_text(const std::string& text) { return TextStore::instance().token_of(text); }

}  // namespace qel::platform::toolkit

namespace qel {

extern "C" ToolkitCode PyxStoreText(const char* text, U16* field) noexcept {
  if (!platform::toolkit::Toolkit::instance().started) return toolkit_code::not_started;
  if (!text || !field) return toolkit_code::not_allowed;
  const std::uint16_t token = platform::toolkit::store_text(text);
  if (token == 0) return toolkit_code::text_store_full;
  *field = token;
  return toolkit_code::done;
}

}  // namespace qel
