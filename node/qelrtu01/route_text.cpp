#include "node/qelrtu01/route_text.h"

#include <charconv>

namespace qel::routes {
namespace {

constexpr std::string_view white_space = " \t\r\n", comment_start = "/*", comment_end = "*/";
constexpr std::size_t longest_token = 50;

class Tokens {
 public:
  explicit Tokens(std::string_view text) : rest_(text) { take(); }

  // Both are empty at the end of the text.
  std::string_view peek() const { return next_; }
  std::string_view take() {
    const std::string_view token = next_;
    rest_.remove_prefix(std::min(rest_.find_first_not_of(white_space), rest_.size()));
    next_ = rest_.substr(0, std::min(rest_.find_first_of(white_space), longest_token));
    rest_.remove_prefix(next_.size());
    return token;
  }

 private:
  std::string_view rest_, next_;
};

Result skip_comment(Tokens& tokens) {
  if (!tokens.peek().empty() && tokens.take() != comment_start)
    return routes::msg::route_text_without_comment;
  while (!tokens.peek().empty()) {
    if (tokens.take() == comment_end) return rc::ok;
  }
  return routes::msg::route_text_cut_off;
}

Result read_entry(Tokens& tokens, Table table, RouteEntry& entry) {
  for (ByteSpan place = writable_bytes_of(entry); const Result bad_name : bad_name_results(table)) {
    const std::string_view name = tokens.take();
    if (name.empty()) return routes::msg::route_text_cut_off;
    if (name.size() > NodeName::size()) return bad_name;
    place = place.subspan(copy_bytes(place, bytes_of(NodeName(name))));
  }
  for (std::size_t index = 0; table == Table::by_destination && index < std::size(entry.values); ++index) {
    const std::string_view digits = tokens.take();
    if (digits.empty()) return routes::msg::route_text_cut_off;
    std::int16_t value = -1;
    if (std::from_chars(digits.begin(), digits.end(), value).ptr != digits.end() || value < 0)
      return routes::bad_route_value[index];
    entry.values[index] = value;
  }
  return rc::ok;
}

}  // namespace

Result read_route_text(std::string_view text, const std::function<Result(Table, RouteEntry&)>& take) {
  Tokens tokens(text);
  for (const Table table : {Table::by_destination, Table::by_origin}) {
    if (const Result failure = skip_comment(tokens)) return failure;
    const std::string_view end = table == Table::by_destination ? comment_start : "";
    while (tokens.peek() != end) {
      RouteEntry entry;
      if (const Result failure = read_entry(tokens, table, entry)) return failure;
      if (const Result failure = take(table, entry)) return failure;
    }
  }
  return rc::ok;
}

}  // namespace qel::routes
