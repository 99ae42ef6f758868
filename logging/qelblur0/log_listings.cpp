#include "logging/qelblur0/log_listings.h"

#include <algorithm>

#include "logging/log_file/log_file.h"
#include "platform/messages/messages.h"
#include "qel/logging/label.h"

namespace qel::logging {
namespace {

constexpr std::size_t records_per_page = 10, catalogue_lines_per_page = 46;

class Heading {
 public:
  Heading(std::string_view path, const NodeName& node) {
    for (std::uint16_t i = 0; i < lines_.size(); ++i) {
      lines_[i] = platform::message_text(in_node_directory(message_file::labels), label::log_heading + i)
                      .value_or("");
    }
    std::string& line = lines_[file_line];
    line.resize(std::max(line.size(), path_column + PathField::size() + node_from_end), ' ');
    line.replace(path_column, PathField::size(), PathField(path).raw());
    line.replace(line.size() - node_from_end, node.size(), NodeName(node.view()).raw());
  }

  std::string next_page() {
    std::string& line = lines_[page_line];
    line.resize(std::max(line.size(), page_from_end), ' ');
    const std::string number = std::to_string(++page_);
    line.replace(line.size() - page_from_end, number.size(), number);
    std::string text = "\f";
    for (const std::string& each : lines_) text += each + "\n";
    return text + "\n";
  }

 private:
  using PathField = Text<45>;
  static constexpr std::uint16_t label_count = label::log_heading_end - label::log_heading + 1;
  static constexpr std::size_t page_line = 2, page_from_end = 14;
  static constexpr std::size_t file_line = 3, path_column = 12, node_from_end = 13;

  std::array<std::string, label_count> lines_;
  int page_ = 0;
};

// A help text is one line in its file, and may be longer than a printer's.
std::string wrapped(std::string_view text) {
  constexpr std::string_view indent = "         ";
  constexpr std::size_t width = LogRecord::line_length - 1 - indent.size();
  std::string lines;
  while (!text.empty()) {
    const std::size_t length = text.size() <= width ? text.size() : std::min(text.rfind(' ', width), width);
    lines.append(indent).append(text.substr(0, length)).append("\n");
    text.remove_prefix(std::min(text.find_first_not_of(' ', length), text.size()));
  }
  return lines;
}

}  // namespace

Result list_log(Listing& listing, const NodeName& node) {
  // All at once: the logger may overwrite the oldest records while the printer works.
  const std::string path = log_file_path();
  std::vector<LogRecord> records;
  if (const Result failure = read_whole_log(path, records)) return failure;
  Heading heading(path, node);
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i % records_per_page == 0 && !listing.put(heading.next_page())) break;
    if (!listing.put(printed_lines(records[i], "\n") + "\n")) break;
  }
  return rc::ok;
}

Result list_catalogue(Listing& listing, const NodeName& node) {
  std::string name = locate_segment<LoggerSegment>()->message_file.str();
  const std::string path = in_node_directory(name);
  const std::string help_path = in_node_directory(name.insert(std::min(name.find('.'), name.size()), "H"));
  Heading heading(path, node);
  if (!listing.put(heading.next_page())) return rc::ok;

  std::size_t lines_on_page = 0;
  for (unsigned number = 0; number <= UINT16_MAX; ++number) {
    // The catalogue shows where the inserts go.
    static const std::string marks[] = {"%1", "%2", "%3", "%4", "%5", "%6", "%7", "%8", "%9"};
    const auto text = platform::message_text(path, number, marks);
    if (!text) break;
    if (text->size() <= message_head_length) continue;
    const auto help = platform::message_text(help_path, number, marks);
    if (!help) break;
    const std::string item =
        text->substr(0, LogRecord::line_length) + "\n" + wrapped(platform::without_head(*help)) + "\n";
    const std::size_t lines = std::ranges::count(item, '\n');
    lines_on_page += lines;
    if (lines_on_page >= catalogue_lines_per_page) {
      lines_on_page = lines;
      if (!listing.put(heading.next_page())) break;
    }
    if (!listing.put(item)) break;
  }
  return rc::ok;
}

}  // namespace qel::logging
