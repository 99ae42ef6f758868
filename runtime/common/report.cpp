// Sending a report's lines, and the classes that wrap the report calls.
#include "qel/report.h"

#include <utility>

#include "platform/messages/messages.h"

namespace qel {
namespace {

constexpr Timeout output_wait = 240'000;
// Fields built by Layout carry both flags, so they apply whichever source the report is written
// for.
constexpr Flags<FieldFlag> both_sources{FieldFlag::running_node, FieldFlag::file};

// The job that a context has open, or is about to open.
class Job {
 public:
  // A spooler's name, when given, wins over the printer as the target of the call. The initialiser
  // of call_ reads spooled_, so spooled_ must stay declared first. The printer's name is kept as a
  // pointer and must outlive the job.
  Job(const ResourceBlock& own, const char* spooler, const char* printer, ReportContext& context)
      : spooled_(!name_at(spooler).empty()),
        call_(own.view(), name_at(spooled_ ? spooler : printer), output_wait),
        printer_(printer),
        context_(context) {}

  Result write(std::string_view text, bool last) {
    Result result = rc::ok;
    if (!spooled_) {
      // Three pieces go out as more_follows, more_follows and last_piece; a job that fits in one
      // piece goes out as whole_job.
      const PrintState ending = context_.job_open ? PrintState::last_piece : PrintState::whole_job;
      const PrintBlock print{last ? ending : PrintState::more_follows, std::uint32_t(text.size()),
                             text.data()};
      result = QEL_PRINT(&call_, &print);
    } else {
      if (!context_.job_open) result = spool(SpoolFunction::open, {});
      if (result != rc::ok) return result;
      // Marked before the text is added, so that a job whose first piece fails still counts as
      // open and can be cancelled.
      context_.job_open = 1;
      result = spool(last ? SpoolFunction::close_and_print : SpoolFunction::add, text);
    }
    // After a failure the mark stays as it was, which tells the report's destructor whether there
    // is a job to abandon.
    if (result == rc::ok) context_.job_open = !last;
    return result;
  }

  // A printer takes nothing from others until the job has been ended.
  void abandon() { spooled_ ? spool(SpoolFunction::cancel, {}) : write({}, true); }

 private:
  Result spool(SpoolFunction function, std::string_view text) {
    SpoolBlock block{.function = function,
                     .job = context_.job,
                     .printer = printer_,
                     .length = std::uint32_t(text.size()),
                     .data = text.data()};
    const Result result = QEL_SPOOL(&call_, &block);
    // The job's number goes into the context because every send builds a new Job, which must find
    // it again.
    if (function == SpoolFunction::open) context_.job = block.job;
    return result;
  }

  bool spooled_;
  Call call_;
  const char* printer_;
  ReportContext& context_;
};

}  // namespace

Result _COF701(DirectoryEntry* entry, std::uint16_t which, std::uint16_t on) noexcept {
  // What `which` chooses: the started status, the only one that the call sets.
  constexpr std::uint16_t started_status = 1;
  if (!entry || which != started_status) return rc::bad_argument;
  entry->status.set(Status::started, on != 0);
  return rc::ok;
}

Result _COF704(std::uint16_t, MemoryKind kind, std::uint32_t size, void** block) noexcept {
  return QEL_GETMAIN(kind, size, block);
}

Result _COF70E(ParameterBlock* block, ResourceBlock* caller, ResourceBlock* target,
               Timeout timeout) noexcept {
  block->caller = caller;
  block->target = target;
  block->answer_wanted = 0;
  block->timeout = timeout;
  block->priority = ordinary_priority;
  return rc::ok;
}

// Sends the buffered lines in pieces and empties the buffer. A report needs a spooler or a
// printer; with neither name it is refused before anything is touched.
Result _COF70D(const ResourceBlock* own, const char* spooler, const char* printer,
               ReportContext* context) noexcept {
  if (name_at(spooler).empty() && name_at(printer).empty()) return rc::bad_printer_name;
  // Ends a line still being written, which would otherwise not be counted in context->line and
  // would be left out.
  Result result = _COF705(context);
  Job job(*own, spooler, printer, *context);
  std::string piece;
  for (std::size_t index = 0; index < context->line && result == rc::ok; ++index) {
    char* const line = context->lines.get() + index * report_line_length;
    // A line adds at most report_line_length bytes, its line feed included, so checking for that
    // much room keeps each piece within a block. Lines lose their trailing blanks, so a piece can
    // hold more of them than the block size suggests.
    if (piece.size() + report_line_length > report_block_size)
      result = job.write(std::exchange(piece, {}), false);
    piece.append(significant({line, report_line_length - 1})) += '\n';
    // Fields overwrite only their own columns, so old text left here would show through in the
    // next lines.
    std::memset(line, ' ', report_line_length);
  }
  // The lines are dropped after a failure too; they are not sent again.
  context->line = 0;
  const bool last = context->part.has(ReportPart::single) || !context->part.has(ReportPart::list);
  // A list part with no text sends nothing, but a last part goes out even when empty, because it
  // is what closes the job.
  return result == rc::ok && (last || !piece.empty()) ? job.write(piece, last) : result;
}

ReportTexts::ReportTexts(std::string_view file, std::uint16_t count) {
  for (std::uint16_t number = 0; number < count; ++number) {
    // A missing text becomes an empty one, so that a text's index stays equal to its number.
    texts_.push_back(platform::message_text(file, number).value_or(""));
  }
}

Layout& Layout::add(Flags<FieldFlag> flags, std::uint16_t label, ByteView value, std::uint16_t column) {
  flags.set(both_sources);
  // The fields point into values_, since number() passes the bytes of its own parameter, which are
  // gone when it returns. The strings in values_ must therefore not move as more are added.
  const char* kept = value.empty() ? nullptr : values_.emplace_back(as_text(value)).data();
  fields_.push_back({flags, label, kept, static_cast<std::uint16_t>(value.size()), column});
  return *this;
}

// An empty value gives a null pointer, and the field then prints its label alone.
Layout& Layout::label(std::uint16_t label, std::uint16_t column) { return text(label, {}, column); }

Layout& Layout::text(std::uint16_t label, std::string_view text, std::uint16_t column) {
  return add(FieldFlag::text, label, text_bytes(text), column);
}

Layout& Layout::number(std::uint16_t format, std::uint32_t number, std::uint16_t column) {
  return add(FieldFlag::number, format, bytes_of(number), column);
}

Layout& Layout::end_line() { return add(FieldFlag::line_after, no_label, {}, 0); }

// Works on a copy, so the end mark does not get into the layout and more fields can be added
// later.
std::vector<FieldDescriptor> Layout::descriptors() const {
  std::vector<FieldDescriptor> list = fields_;
  list.push_back({{FieldFlag::end, FieldFlag::running_node, FieldFlag::file}});
  return list;
}

// A failure here stays in result_, and add and finish then return it without doing any work. The
// context keeps pointers to the heading texts, so texts must outlive the report.
Report::Report(std::string_view resource, std::string_view owner, const ReportTexts& texts, Headings headings,
               Destination destination)
    : texts_(texts), destination_(destination) {
  own_.set(resource);
  result_ = _COF707(texts[headings.first], texts[headings.second], texts[headings.title],
                    std::string(owner).c_str(), &context_);
  if (result_ == rc::ok) result_ = _COF708(report_block_size, &context_);
}

Report::~Report() {
  // A job is still open when finish was not reached or failed; it must be ended before the context
  // goes.
  if (context_.job_open)
    Job(own_, destination_.spooler.data(), destination_.printer.data(), context_).abandon();
  if (context_.lines) QEL_FREEMAIN(context_.lines);
}

Result Report::add(const Layout& layout) {
  if (result_ == rc::ok)
    result_ = _COF70C(layout.descriptors().data(), ReportSource::running_node, &context_, &texts_);
  // Once the buffered lines fill a block they are sent as a list part, which leaves the job open
  // for more.
  return context_.line * report_line_length >= report_block_size ? send(ReportPart::list) : result_;
}

// Must be called to have the report printed to its end; without it the destructor abandons an open
// job and drops lines not yet sent.
Result Report::finish() { return send({ReportPart::last, ReportPart::single}); }

Result Report::send(Flags<ReportPart> part) {
  context_.part = part;
  if (result_ == rc::ok)
    result_ = _COF70D(&own_, destination_.spooler.data(), destination_.printer.data(), &context_);
  return result_;
}

}  // namespace qel
