/*
 * Turns trace records into text for printing: banner() makes the page heading, and record() the
 * lines about one message with a dump of its captured bytes. The fixed words come from the node's
 * label file through text(), while values are padded to set widths so that the columns line up.
 * The form chosen for the printer decides between the listing's layout and that of the trace.
 */
#include "logging/trace_file/trace_text.h"

#include <algorithm>

#include "logging/log_file/digits.h"
#include "logging/log_file/log_file.h"
#include "platform/messages/messages.h"
#include "qel/common.h"
#include "qel/logging/label.h"
#include "qel/nls.h"

namespace qel::logging {

// Each value is the number of a message in the label file, which is why text() can look a label up
// by a plain cast.
enum class TracePrinter::Label : std::uint16_t {
  frame = label::trace_frame,
  listing_title = label::trace_listing_title,
  trace_title = label::system_trace_title,
  file = label::trace_file,
  directory = label::trace_directory,
  node = label::trace_node,
  stamp = label::trace_stamp,
  index = label::trace_index,
  point = label::trace_point,
  taken = label::trace_taken,
  sent = label::trace_sent,
  arrived = label::trace_arrived,
  answered = label::trace_answered,
  queued = label::trace_queued,
  sender = label::trace_sender,
  destination = label::trace_destination,
  transport = label::trace_transport,
  result = label::trace_result,
  reason = label::trace_reason,
  type = label::trace_type,
  dump_title = label::trace_dump_title,
  dump_columns = label::trace_dump_columns,
  dump_rule = label::trace_dump_rule,
};

namespace {

// Drops the text's own trailing padding, then fills it up with blanks to N characters.
template <std::size_t N>
std::string padded(std::string_view text) {
  return std::string(Text<N>(significant(text)).raw());
}

// Both columns are padded, so a last line with fewer bytes still has its asterisks in the same
// places. No bytes give an empty text.
std::string dump(ByteView bytes) {
  constexpr std::size_t hexadecimal_width = 56, rest_of_line = 6;
  std::string text;
  for (std::size_t offset = 0; offset < bytes.size(); offset += dump_line_bytes) {
    const DumpLine line = DBCS_Display(bytes, offset, dump_line_bytes, {true, '_'});
    text += padded<hexadecimal_width>(line.hexadecimal) + "*" + padded<dump_line_bytes>(line.characters) +
            "*" + std::string(rest_of_line, ' ') + "\n";
  }
  return text;
}

}  // namespace

// Shows the bytes from `offset` on, at most `count` of them, in hexadecimal and as characters. An
// offset behind the last byte gives an empty line.
DumpLine DBCS_Display(ByteView bytes, std::size_t offset, std::size_t count, DumpStyle style) {
  constexpr unsigned last_ascii = '~';
  CountryRecord country;
  QEL_CTRY(&country);
  const std::size_t end = std::min(offset + count, bytes.size());
  DumpLine line;
  bool second_half = false;
  // Starts at byte 0 and not at `offset`: whether a byte is the first or second half of a
  // double-byte character depends on those before it. Starting at `offset` could take a second
  // half for a first one and shift all pairs after it.
  for (std::size_t i = 0; i < end; ++i) {
    const auto byte = std::to_integer<unsigned>(bytes[i]);
    // A byte that follows a first half is a second half, even if its value could be a lead byte
    // too.
    const bool first_half =
        !second_half && country.double_byte == 1 && QEL_TCHI(byte) == CharacterClass::lead_byte;
    if (i >= offset) {
      line.hexadecimal += hexadecimal(byte, 2) + (style.blanks_between_bytes ? " " : "");
      // A character cut by the edge of the line gets the mark in place of each half. With 16 bytes
      // a line and a pair at bytes 15 and 16, the first line ends with the mark and the second
      // begins with it. A first half at the very end of the data is marked as well.
      const bool split = (first_half && i + 1 == end) || (second_half && i == offset);
      // Control characters become dots. Bytes above '~' are shown where the country has
      // double-byte characters and are dots elsewhere: 0x85 is kept in the one case and becomes
      // '.' in the other.
      const bool shown = byte >= ' ' && (byte <= last_ascii || country.double_byte == 1);
      line.characters += split ? style.split_mark : shown ? static_cast<char>(byte) : '.';
    }
    second_half = first_half;
  }
  return line;
}

// A missing label is logged and left empty, so the printing goes on with a gap. Callers therefore
// have to cope with an empty text.
std::string TracePrinter::text(Label label) const {
  const auto found =
      platform::message_text(in_node_directory(message_file::labels), static_cast<std::uint16_t>(label));
  if (!found) resource_.log(MessageType::trace, dos_rc::no_such_message, {.central_copy = false});
  return found.value_or("");
}

std::string TracePrinter::banner(std::string_view file, std::string_view directory) const {
  constexpr std::size_t node_width = 9, file_width = 20, directory_width = 32;
  const std::string frame = text(Label::frame) + "\n";
  const std::string title = text(form_ == Form::listing ? Label::listing_title : Label::trace_title);
  return "\f" + frame +                                                                      //
         "*" + title + text(Label::node) + padded<node_width>(this_node().view()) + "*\n" +  //
         "*" + text(Label::file) + padded<file_width>(file) + "*\n" +                        //
         "*" + text(Label::directory) + padded<directory_width>(directory) + "*\n" + frame;
}

std::string TracePrinter::record(const TraceRecordHeader& header, ByteView captured, unsigned index) const {
  constexpr std::pair<TracePoint, Label> points[] = {{TracePoint::sent, Label::sent},
                                                     {TracePoint::queued, Label::queued},
                                                     {TracePoint::taken, Label::taken},
                                                     {TracePoint::arrived, Label::arrived},
                                                     {TracePoint::answered, Label::answered}};
  constexpr std::size_t stamp_width = 11, digits = 4;
  const bool listing = form_ == Form::listing;

  Text<8> date, time;
  const std::uint32_t seconds = header.seconds;
  _COTDTE(&seconds, 0, date.data(), time.data());
  const std::string stamp = padded<stamp_width>(date.raw()) + padded<stamp_width>(time.raw()) + " ";
  // The stamp takes 11 + 11 + 1 = 23 characters and overwrites as many at the start of the label,
  // whose remainder follows it. A label shorter than that is replaced whole.
  std::string lines = (listing ? "\n\n" : "\n") + text(Label::stamp).replace(0, stamp.size(), stamp);
  if (listing) lines += text(Label::index) + decimal(index, digits);
  const std::string point = text(Label::point);
  // Cuts one character off the end of the label in a listing and two otherwise. The min() keeps
  // the subtraction from wrapping around when the label is shorter, as a missing one is: 0 -
  // min(0, 2) = 0.
  lines += point.substr(0, point.size() - std::min<std::size_t>(point.size(), listing ? 1 : 2));
  // A point that is not in the table adds no word, and the line just ends.
  for (const auto& [code, label] : points) {
    if (header.point == code) lines += text(label);
  }
  lines += "\n";

  const auto name = [](const RESNAME& given) { return padded<RESNAME::size()>(given.view()); };
  // Only these two points get a line with the resource that the message was traced at; for the
  // others it is left out.
  if (header.point == TracePoint::sent || header.point == TracePoint::arrived) {
    lines += text(Label::transport) + name(header.traced_at) + "\n";
  }
  lines +=
      text(Label::sender) + name(header.sender) + text(Label::destination) + name(header.destination) + "\n";
  lines += text(Label::type) + decimal(number_of(request_of(header.type)), digits) + text(Label::result) +
           decimal(header.result, digits) + text(Label::reason) + decimal(header.reason, digits) + "\n\n";
  for (const Label label : {Label::dump_title, Label::dump_columns, Label::dump_rule})
    lines += text(label) + "\n";
  return lines + dump(captured);
}

}  // namespace qel::logging
