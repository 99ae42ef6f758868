// The line buffer of a report, its pages, and the two passes over a list of field descriptors.
#include <algorithm>
#include <cstdio>

#include "qel/common.h"
#include "qel/report.h"

namespace qel {
namespace {

constexpr std::size_t last_column = report_line_length - 1;  // holds the line feed
constexpr char form_feed = '\f';

// Gives the context a new buffer, blank except for the kept text at its start. On failure the
// context is unchanged, and the old buffer is left for the caller to release in either case.
Result supply_buffer(ReportContext& context, std::size_t lines, ByteView kept) {
  const std::size_t size = lines * report_line_length;
  char* buffer = lines <= UINT16_MAX ? allocate<char>(size).release() : nullptr;
  if (!buffer) return rc::no_memory;
  std::memset(buffer, ' ', size);
  copy_bytes(std::as_writable_bytes(std::span(buffer, size)), kept);
  context.lines = buffer;
  context.capacity = lines;
  return rc::ok;
}

// Page headings come on top of what the caller has announced, so the buffer grows. Null when it cannot.
char* current_line(ReportContext& context) {
  if (context.failure == rc::ok && context.line >= context.capacity) {
    char* const old = context.lines;
    // A full buffer of 10 lines grows to 21. The old one is released only after its lines have
    // been copied. A failure stays in the context, and from then on put and end_line do nothing.
    context.failure = supply_buffer(context, 2 * context.line + 1,
                                    text_bytes({old, context.capacity * report_line_length}));
    if (context.failure == rc::ok && old) QEL_FREEMAIN(old);
  }
  return context.failure == rc::ok ? context.lines.get() + context.line * report_line_length : nullptr;
}

// What a record holds must not steer the printer.
void put(ReportContext& context, std::size_t column, std::string_view text) {
  char* const line = current_line(context);
  // Text that starts at or beyond the last column is dropped, and longer text is cut there, so the
  // place of the line feed stays free.
  if (!line || column >= last_column) return;
  std::ranges::replace_copy_if(
      text.substr(0, last_column - column), line + column, [](unsigned char c) { return c < ' '; }, ' ');
}

void end_line(ReportContext& context) {
  char* const line = current_line(context);
  if (!line) return;
  // The line feed has a fixed place, so lines keep one length and can be found by multiplication.
  line[last_column] = '\n';
  ++context.line;
  ++context.page_lines;
}

// The format comes from a file, so only one integer conversion is ever handed to the C library.
std::string formatted(std::string_view format, std::uint32_t number, bool word) {
  // With "Count %5ld left" and 42, the conversion is cut out as %5ld, becomes %5d and gives "Count
  // 42 left". A text with no conversion, or with one of another kind, gets the number after a
  // blank: "Count" gives "Count 42".
  const std::size_t start = format.find('%'), letter = format.find_first_not_of("-+ 0123456789l", start + 1);
  if (start == std::string_view::npos || letter == std::string_view::npos ||
      std::string_view("duxX").find(format[letter]) == std::string_view::npos) {
    return std::string(format) + ' ' + std::to_string(number);
  }
  std::string conversion(format.substr(start, letter + 1 - start));
  // The number is passed with 32 bits, so a length letter would make the library read an argument
  // of another size.
  std::erase(conversion, 'l');
  // A 16-bit value is widened with its sign: 65535 prints as -1 under %d, but stays 65535 under
  // %u.
  if (word && format[letter] == 'd') number = static_cast<std::int16_t>(number);
  char digits[report_line_length] = "";
  std::snprintf(digits, sizeof digits, conversion.c_str(), number);
  return std::string(format.substr(0, start)) + digits + std::string(format.substr(letter + 1));
}

std::string field_text(const FieldDescriptor& field, std::string_view label) {
  const bool word = field.flags.has(FieldFlag::word);
  // For an immediate field the pointer itself carries the number and must not be followed, so this
  // test comes first.
  if (field.flags.has(FieldFlag::immediate)) return formatted(label, std::uint16_t(field.data.value()), true);
  const void* data = field.data;
  if (field.flags.has(FieldFlag::number) && data) {
    return formatted(
        label, word ? static_cast<const U16*>(data)->get() : static_cast<const U32*>(data)->get(), word);
  }
  if (!field.flags.has(FieldFlag::text)) return {};
  const auto* text = static_cast<const char*>(data);
  // The text ends at its terminator or at the field's length, whichever comes first, so a full
  // field needs no terminator.
  return std::string(label) + (text ? ' ' + std::string(text, strnlen(text, field.length)) : "");
}

// Visits the descriptors that apply, with those of the sub-lists in their places.
template <class Visit>
void walk(const FieldDescriptor* field, const ReportSource* source, const Visit& visit) {
  for (;; ++field) {
    // A null source means a sub-list: all its descriptors apply, and lists within it are not
    // entered.
    if (!source ||
        field->flags.has(*source == ReportSource::file ? FieldFlag::file : FieldFlag::running_node)) {
      if (source && field->flags.has({FieldFlag::legend, FieldFlag::queue_part}) && field->data) {
        // The line breaks of the sub-list's own descriptor are passed on as bare ones, so that
        // both passes count and write them.
        if (field->flags.has(FieldFlag::line_before)) visit({FieldFlag::line_before});
        walk(static_cast<const FieldDescriptor*>(field->data.get()), nullptr, visit);
        if (field->flags.has(FieldFlag::line_after)) visit({FieldFlag::line_after});
      } else {
        visit(*field);
      }
    }
    // Tested after the visit, so the end descriptor's own flags still take effect. A list without
    // one would be read past its end.
    if (field->flags.has(FieldFlag::end)) return;
  }
}

void break_full_page(ReportContext& context) {
  // A new context starts with a full page, so the first line written brings the first heading. The
  // heading itself does not come through here and so cannot start another page.
  if (context.page_lines < report_page_lines) return;
  if (!context.options.has(ReportOption::no_flush_at_page_break)) _COF705(&context);
  _COF703(&context);
}

std::string_view text_or_none(const char* text) { return text ? text : ""; }

}  // namespace

// Resets the whole context, so it must run before _COF708 supplies the buffer. The headings and
// the title are kept as pointers and may be null; the owner must be given.
Result _COF707(const char* first_heading, const char* second_heading, const char* title, const char* owner,
               ReportContext* context) noexcept {
  if (!context || !owner) return rc::bad_argument;
  *context = {.page_lines = report_page_lines,
              .title = title,
              .headings = {first_heading, second_heading},
              .owner = std::string_view(owner, strnlen(owner, context->owner.size()))};
  return _COTDTE(nullptr, -1, context->date.data(), context->time.data());
}

Result _COF708(std::uint16_t size, ReportContext* context) noexcept {
  context->line = 0;
  // Small sizes are raised to one block, and one line is added for the line that follows a full
  // block.
  return supply_buffer(*context, std::max<std::size_t>(size, report_block_size) / report_line_length + 1, {});
}

Result _COF70B(const FieldDescriptor* list, ReportContext* context, ReportSource source) noexcept {
  std::size_t lines = 0;
  walk(list, &source, [&lines](const FieldDescriptor& field) {
    lines += field.flags.has(FieldFlag::line_before) + field.flags.has(FieldFlag::line_after);
  });
  // The size is in bytes and is limited to the whole lines that fit in 16 bits, so a long list
  // gives that limit and does not wrap.
  context->needed = std::min<std::size_t>(lines, UINT16_MAX / report_line_length) * report_line_length;
  context->counter = 0;
  return rc::ok;
}

// Writes the list's fields, each at its own column of the current line, so several fields can
// share a line until one of them ends it.
Result _COF70C(const FieldDescriptor* list, ReportSource source, ReportContext* context,
               const ReportTexts* texts) noexcept {
  walk(list, &source, [context, texts](const FieldDescriptor& field) {
    if (field.flags.has(FieldFlag::line_before)) {
      break_full_page(*context);
      end_line(*context);
    }
    const std::string text = field_text(field, (*texts)[field.label]);
    // A field with nothing to print returns before the page check, so it cannot start a new page
    // by itself.
    if (text.empty() && !field.flags.has(FieldFlag::line_after)) return;
    break_full_page(*context);
    put(*context, field.column, text);
    if (field.flags.has(FieldFlag::line_after)) end_line(*context);
  });
  // Ends a line left open by the last field, so the next list starts on a fresh one.
  return _COF705(context);
}

Result _COF703(ReportContext* context) noexcept {
  constexpr std::size_t margin = 2, middle = 14, right = 60;
  // Cleared before the heading is written, so that its three lines and the blank one after them
  // count towards the new page.
  context->page_lines = 0;
  ++context->page;
  put(*context, margin,
      context->owner.str() + (context->heading_code != 0 ? std::to_string(context->heading_code) : ""));
  put(*context, middle, text_or_none(context->headings[0]));
  put(*context, right, context->date.str() + "  " + context->time.str());
  // Written straight into the line because put would turn it into a blank. Column 0 is free, as
  // the text starts at the margin, and the first page needs no feed.
  if (char* const line = current_line(*context); line && context->page > 1) line[0] = form_feed;
  end_line(*context);
  put(*context, margin, this_node().view());
  put(*context, middle, text_or_none(context->headings[1]));
  put(*context, right, "Page " + std::to_string(context->page));
  end_line(*context);
  put(*context, middle, text_or_none(context->title));
  end_line(*context);
  end_line(*context);
  return context->failure;
}

// Ends the current line only if it holds something other than blanks, so a second call adds no
// empty line. The last column is left out because it belongs to the line feed.
Result _COF705(ReportContext* context) noexcept {
  const char* const line = current_line(*context);
  if (line && !significant({line, last_column}).empty()) end_line(*context);
  return context->failure;
}

}  // namespace qel
