// Report output (VARUVARI): pages of 80-column lines, laid out from field descriptors and sent to a printer
// or a spool resource. A program written in C++ needs only the classes at the end:
//
//   Report report(name(), "QELFSR", texts, {first_heading, second_heading, title}, {spooler, printer});
//   report.add(Layout().line(file_label, file).number(count_format, count).end_line());
//   return report.finish();
#pragma once

#include <deque>
#include <vector>

#include "qel/directory.h"
#include "qel/memory.h"
#include "qel/printing.h"

namespace qel {

inline constexpr std::size_t report_line_length = 80;
inline constexpr std::uint16_t report_page_lines = 61;
// The least room in a line buffer, and the most that one request to the printer carries.
inline constexpr std::size_t report_block_size = 4240;

enum class FieldFlag : std::uint16_t {
  line_before = 0x0001,
  line_after = 0x0004,
  text = 0x0008,       // the label, a blank and the text
  number = 0x0010,     // the label is its format, with one integer conversion
  immediate = 0x0020,  // likewise, but `data` is itself the number
  legend = 0x0040,     // with these two, `data` leads to a further list that applies to both sources
  queue_part = 0x0080,
  running_node = 0x0100,
  file = 0x0200,
  word = 0x0400,  // the number has 16 bits instead of 32
  end = 0x8000,
};

enum class ReportSource : std::uint16_t { running_node = 1, file = 2 };

// A list ends with a descriptor that has FieldFlag::end, which is still laid out.
struct FieldDescriptor {
  Flags<FieldFlag> flags;
  U16 label;
  Far<const void> data;
  U16 length;
  U16 column;
};
QEL_ASSERT_SIZE(FieldDescriptor, 12);

// A job stays open after a part that is `list` and not `single`.
enum class ReportPart : std::uint8_t { list = 0x02, last = 0x04, single = 0x10 };
enum class ReportOption : std::uint8_t { no_flush_at_page_break = 0x01 };

struct ReportContext {
  U16 needed;       // bytes, from the sizing pass
  Far<char> lines;  // a core block that the caller frees; it may move while lines are laid out
  Flags<ReportPart> part;
  Flags<ReportOption> options;
  U16 page_lines;
  U16 line;
  U16 counter;
  U16 heading_code;
  U16 capacity;  // lines in the buffer
  U16 page;
  U16 job_open;
  Far<const char> title;
  Far<const char> headings[2];
  Text<8> owner;
  Text<8> date;
  Text<8> time;
  JobNumber job;
  U16 failure;  // of the layout, for _COF70D to return
};
QEL_ASSERT_OFFSET(ReportContext, heading_code, 14);
QEL_ASSERT_OFFSET(ReportContext, title, 22);

// The labels and formats of a report, by number.
class ReportTexts {
 public:
  ReportTexts() = default;
  explicit ReportTexts(std::vector<std::string> texts) : texts_(std::move(texts)) {}
  // Messages 0 to `count` - 1 of a message file.
  ReportTexts(std::string_view file, std::uint16_t count);

  // Empty for a text that is missing.
  const char* operator[](std::size_t number) const {
    return number < texts_.size() ? texts_[number].c_str() : "";
  }

 private:
  std::vector<std::string> texts_;
};

extern "C" {
// Sets or clears Status::started; `which` must be 1.
Result _COF701(DirectoryEntry* entry, std::uint16_t which, std::uint16_t on) noexcept;
// A block for QEL_FREEMAIN; all pools are core memory.
Result _COF704(std::uint16_t pool, MemoryKind kind, std::uint32_t size, void** block) noexcept;
Result _COF70E(ParameterBlock* block, ResourceBlock* caller, ResourceBlock* target, Timeout timeout) noexcept;

// Opens a report. The three texts stay the caller's.
Result _COF707(const char* first_heading, const char* second_heading, const char* title, const char* owner,
               ReportContext* context) noexcept;
// Supplies a new blank line buffer of at least `size` bytes.
Result _COF708(std::uint16_t size, ReportContext* context) noexcept;
// The sizing pass and the layout pass.
Result _COF70B(const FieldDescriptor* list, ReportContext* context, ReportSource source) noexcept;
Result _COF70C(const FieldDescriptor* list, ReportSource source, ReportContext* context,
               const ReportTexts* texts) noexcept;
// Starts a page, with its heading.
Result _COF703(ReportContext* context) noexcept;
// Ends the current line if anything stands in it.
Result _COF705(ReportContext* context) noexcept;
// Sends the lines and empties the buffer: to the spool resource for that printer, or, when `spooler` is null
// or blank, straight to the printer.
Result _COF70D(const ResourceBlock* own, const char* spooler, const char* printer,
               ReportContext* context) noexcept;
}

// A list of descriptors that keeps copies of the values they show.
class Layout {
 public:
  static constexpr std::uint16_t margin = 2;
  static constexpr std::uint16_t no_label = UINT16_MAX;

  Layout() = default;
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;

  Layout& label(std::uint16_t label, std::uint16_t column = margin);
  Layout& text(std::uint16_t label, std::string_view text, std::uint16_t column = margin);
  // A text that begins at the column itself, which must not be 0.
  Layout& value(std::string_view text, std::uint16_t column) {
    return this->text(no_label, text, column - 1);
  }
  Layout& number(std::uint16_t format, std::uint32_t number, std::uint16_t column = margin);
  // At the start of a line it gives an empty one.
  Layout& end_line();
  Layout& line(std::uint16_t label, std::string_view text = {}) { return this->text(label, text).end_line(); }

  std::vector<FieldDescriptor> descriptors() const;

 private:
  Layout& add(Flags<FieldFlag> flags, std::uint16_t label, ByteView value, std::uint16_t column);

  std::vector<FieldDescriptor> fields_;
  std::deque<std::string> values_;
};

// One print job. Once a step has failed, the later ones give the same result. A report that goes without
// finish() is cancelled as far as it has not been printed.
class Report {
 public:
  struct Headings {
    std::uint16_t first, second, title;
  };
  struct Destination {
    RESNAME spooler;  // blank: straight to the printer
    RESNAME printer;
  };

  // `texts` must outlive the report.
  Report(std::string_view resource, std::string_view owner, const ReportTexts& texts, Headings headings,
         Destination destination);
  ~Report();
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  // For the heading of the pages that begin from now on.
  void set_title(std::uint16_t title) { context_.title = texts_[title]; }
  void set_heading_code(std::uint16_t code) { context_.heading_code = code; }
  // What is added next begins a page.
  void new_page() { context_.page_lines = report_page_lines; }

  Result add(const Layout& layout);
  Result finish();

 private:
  Result send(Flags<ReportPart> part);

  ResourceBlock own_;
  const ReportTexts& texts_;
  Destination destination_;
  ReportContext context_;
  Result result_ = rc::ok;
};

}  // namespace qel
