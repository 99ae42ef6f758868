/*
 * Collects the lines that describe one block in a Layout, which the Reporter adds to its report
 * once the block is described. Calls append in the order made and return the sheet, so they can be
 * chained. Values end up in text() or number(), which indent them and end the line, and fixed
 * wording is looked up in the report texts by label number. A sheet that isn't live leaves out
 * what has meaning just in the running node.
 */
#include "node/qelcbr01/sheet.h"

#include <cstdio>

namespace qel::reports {
namespace {

constexpr std::uint16_t indent = 4;
constexpr std::size_t bytes_per_dump_line = 16;

// The order of the rows is the order of the legend. A status without a row here is never printed
// by legend(), even if the caller asks for it.
constexpr std::pair<Status, std::uint16_t> status_labels[] = {
    {Status::started, label::started},
    {Status::defined_at_run_time, label::defined_at_run_time},
    {Status::definition_removed, label::definition_removed},
    {Status::stopping, label::stopping},
    {Status::on_demand, label::on_demand},
    {Status::remote_partner, label::remote_partner},
    {Status::automatic, label::automatic},
    {Status::disk_queued, label::disk_queued},
    {Status::definition_option, label::option_8},
    {Status::network_name_option, label::option_9},
    {Status::trace_sent, label::trace_sent},
    {Status::trace_queued, label::trace_queued},
    {Status::trace_taken, label::trace_taken},
    {Status::trace_arrived, label::trace_arrived},
    {Status::trace_answered, label::trace_answered},
    {Status::wants_process_exceptions, label::process_exceptions},
    {Status::wants_node_exceptions, label::node_exceptions},
    {Status::wants_coprocessor_exceptions, label::coprocessor_exceptions},
};

constexpr std::pair<char, std::uint16_t> class_labels[] = {{'I', label::class_information},
                                                           {'W', label::class_warning},
                                                           {'E', label::class_error},
                                                           {'F', label::class_first},
                                                           {'T', label::class_top}};

}  // namespace

Sheet& Sheet::heading(std::uint16_t label) {
  layout_.line(label);
  return *this;
}

Sheet& Sheet::section(std::uint16_t label) {
  layout_.end_line();
  return heading(label);
}

Sheet& Sheet::text(std::uint16_t label, std::string_view text) {
  layout_.text(label, text, indent).end_line();
  return *this;
}

Sheet& Sheet::number(std::uint16_t format, std::uint32_t number) {
  layout_.number(format, number, indent).end_line();
  return *this;
}

Sheet& Sheet::flag(std::uint16_t label, bool on) {
  return text(label, texts_[on ? label::bit_set : label::bit_clear]);
}

// The letter must match exactly; a lower-case one falls through to the text for other classes.
Sheet& Sheet::class_letter(std::uint16_t label, char letter) {
  for (const auto& [known, name] : class_labels) {
    if (known == letter) return text(label, texts_[name]);
  }
  return text(label, texts_[label::class_other]);
}

// 40 bytes give lines of 16, 16 and 8, the first with a label of its own. Empty data leaves the
// section title and the dump label with no lines below.
Sheet& Sheet::dump(ByteView bytes) {
  section(label::dump_section).text(label::dump, {});
  for (std::size_t at = 0; at < bytes.size(); at += bytes_per_dump_line) {
    std::string line;
    for (const std::byte byte : bytes.subspan(at, std::min(bytes_per_dump_line, bytes.size() - at))) {
      char cell[sizeof "ff"];
      std::snprintf(cell, sizeof cell, "%2x", static_cast<unsigned>(byte));
      // The format pads a small byte with a blank, so 0x0a arrives as " a". The blank is replaced
      // by the first character of the zero text, which must therefore not be empty.
      if (cell[0] == ' ') cell[0] = *texts_[label::dump_zero];
      line.append(cell).append(texts_[label::dump_separator]);
    }
    text(at == 0 ? label::dump_first_line : label::dump_further_line, line);
  }
  return *this;
}

// shown selects which lines appear and status gives their values. With started and stopping in
// shown and just started in status, two lines are printed, one set and one clear.
Sheet& Sheet::legend(Flags<Status> status, Flags<Status> shown) {
  section(label::legend_section);
  for (const auto& [bit, name] : status_labels) {
    if (shown.has(bit)) flag(name, status.has(bit));
  }
  return *this;
}

Sheet& Sheet::queue(const QueuePart& queue) {
  // Leaving before section() keeps an empty section title off the sheet.
  if (!live_) return *this;
  section(label::queue_section).field(label::queue_name, queue.name);
  field(label::most_waiting, queue.most_waiting).field(label::waiting, queue.waiting);
  field(label::first_message, queue.first).field(label::last_message, queue.last);
  return field(label::handover, *record_in<U32>(bytes_of(queue.handover)));
}

}  // namespace qel::reports
