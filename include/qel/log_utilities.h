// The records of the base-logger file and of the trace files, and the requests that read and list them.
#pragma once

#include "qel/log.h"
#include "qel/request.h"

namespace qel {

class Template;

// Three lines of 80 characters, ready to be shown.
struct LogRecord {
  static constexpr std::size_t line_length = 80;

  Text<7> identifier = "";  // the component and the message's number
  char log_class = ' ';
  char reserved_8 = ' ';
  Text<8> date = "";
  char reserved_17 = ' ';
  Text<8> time = "";
  char reserved_26 = ' ';
  NodeName top_node = "";
  char reserved_35 = ' ';
  NodeName node = "";
  char reserved_44 = ' ';
  Text<35> operation = "";

  RESNAME resource = "";
  char reserved_97 = ' ';
  RESNAME origin = "";
  char reserved_115 = ' ';
  RESNAME destination = "";
  char reserved_133 = ' ';
  Text<5> number = "";
  Text<21> reserved_139 = "";

  Text<line_length> text = "";
};
QEL_ASSERT_SIZE(LogRecord, 240);
QEL_ASSERT_OFFSET(LogRecord, operation, 45);
QEL_ASSERT_OFFSET(LogRecord, number, 134);

enum class LogFunction : std::uint16_t {
  next = 1,
  previous = 2,
  top = 3,
  bottom = 4,
  print_log = 5,
  spool_log = 6,
  print_catalogue = 7,
  spool_catalogue = 8,
};

struct LogUtilityRequest {
  // On the node whose log it reads.
  static constexpr std::string_view server = "QELBLUR0";

  U32 position;  // as the last answer gave it; 0 at first
  Field<LogFunction> function;
  NodeName node;  // for the heading of a listing
  RESNAME printer;
  RESNAME spooler;
  LogRecord record;
};
QEL_ASSERT_SIZE(LogUtilityRequest, 288);

// How a trace record begins. The first bytes of the traced message follow.
struct TraceRecordHeader {
  U32 seconds;
  U16 milliseconds;
  RESNAME sender;
  RESNAME destination;
  NodeName tracing_node;
  Text<8> reserved_48;
  RESNAME traced_at;  // the resource or transport block whose trace option asked for the record
  Bytes<1> reserved_73;
  U32 reserved_74;
  Field<TracePoint> point;
  U16 result;
  U16 reason;
  Field<MessageType> type;
  U32 captured_length;
};
QEL_ASSERT_SIZE(TraceRecordHeader, 90);
QEL_ASSERT_OFFSET(TraceRecordHeader, point, 78);

inline constexpr std::size_t longest_trace_record = 512;

// The start of a trace record in a list of them.
struct TraceSlot {
  U16 index;  // from 0
  U16 reserved_2;
  TraceRecordHeader header;
  Bytes<108> captured;
  Bytes<38> reserved_202;

  ByteSpan record() { return writable_bytes_of(*this).subspan(offsetof(TraceSlot, header), record_length); }
  static constexpr std::size_t record_length = sizeof header + sizeof captured;
};
QEL_ASSERT_SIZE(TraceSlot, 240);

inline constexpr std::size_t trace_page_slots = 6;
using TracePage = std::array<TraceSlot, trace_page_slots>;
using CapturedBytes = Text<longest_trace_record>;

enum class TraceAction : std::uint16_t { read_page = 2, read_captured = 3, print = 4, spool = 5 };

// In the answer the reply area follows: a TracePage or CapturedBytes.
struct TraceUtilityRequest {
  // On the node whose trace files it reads.
  static constexpr std::string_view server = "QELSTUR0";
  static constexpr std::uint16_t last_page = 0xFFFF;

  U16 must_be_zero;
  U16 index;  // of the first record wanted; in the answer to `read_page`, of the next
  U16 reply_size;
  U16 reserved_6;
  Field<TraceAction> action;
  NodeName node;
  Text<12> file;       // blank: the current trace file
  Text<20> directory;  // blank: the node's
  RESNAME printer;
  RESNAME spooler;
  Far<void> reply;  // the requester's buffer for the reply area
};
QEL_ASSERT_SIZE(TraceUtilityRequest, 88);
QEL_ASSERT_OFFSET(TraceUtilityRequest, printer, 50);

constexpr std::size_t reply_size_of(TraceAction action) {
  if (action == TraceAction::read_page) return sizeof(TracePage);
  return action == TraceAction::read_captured ? sizeof(CapturedBytes) : 0;
}

// Describes an answer with that many bytes of data: the request and, if it is there, the reply area.
Template trace_answer_layout(TraceAction action, std::size_t data_length);

extern "C" {
// Sends a finished record to the base logger that the block's target names; 0 once it is queued.
Result QEL_SNDLOG(ParameterBlock* block, const LogRecord* record) noexcept;

// QELCLS01. Both copy the answer back whatever its result, in our own representation.
Result QEL_LOG_UTIL(ParameterBlock* block, LogUtilityRequest* request) noexcept;
Result QEL_TRACE_UTIL(ParameterBlock* block, TraceUtilityRequest* request) noexcept;
}

}  // namespace qel
