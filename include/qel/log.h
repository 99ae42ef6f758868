// Log requests, and the entries that the core makes of them for the base logger.
#pragma once

#include "qel/message.h"
#include "qel/operation_code.h"

namespace qel {

enum class LogClass : char { error = 'E', warning = 'W', information = 'I' };

enum class InsertType : std::uint16_t { text = 10, message = 11 };

// A value for one of a message's %1 to %9. A text stays the caller's and must outlive the call.
struct Insert {
  Field<InsertType> type;
  U32 value;

  static Insert text(const char* text) { return {InsertType::text, Far<const char>(text).value()}; }
  static Insert message(std::uint16_t number) { return {InsertType::message, number}; }
  const char* as_text() const { return Far<const char>::from_value(value); }
};
QEL_ASSERT_SIZE(Insert, 6);

inline constexpr std::size_t most_inserts = 9;

// The operation code of a log entry: the type of the message being served, or the call that failed.
struct Operation {
  constexpr Operation(std::uint16_t number = 0) : code(number) {}
  constexpr Operation(MessageType type) : code(number_of(request_of(type))) {}
  constexpr Operation(Field<MessageType> type) : Operation(type.get()) {}

  std::uint16_t code;
};

// The operation codes of calls that send no message of their own.
namespace op {
inline constexpr Operation none{operation_code::general_processing};
inline constexpr Operation purge_resource{operation_code::purge_resource};
inline constexpr Operation initialize_resource{operation_code::initialize_resource};
inline constexpr Operation who_am_i{operation_code::ask_own_name};
inline constexpr Operation start_resource{operation_code::start_resource};
inline constexpr Operation stop_resource{operation_code::stop_resource};
inline constexpr Operation conditional_purge{operation_code::conditional_purge};
}  // namespace op

struct LogRequest {
  U16 operation;
  U16 message;
  Field<LogClass> log_class;
  Bytes<1> reserved_5;
  Far<const char> resource;
  Far<const char> origin;
  Far<const char> destination;
  U16 reserved_18;
  U16 central_copy;
  U16 number;  // shown with the entry
  U16 insert_count;
  Insert inserts[most_inserts];
};
QEL_ASSERT_SIZE(LogRequest, 80);
QEL_ASSERT_OFFSET(LogRequest, resource, 6);
QEL_ASSERT_OFFSET(LogRequest, number, 22);
QEL_ASSERT_OFFSET(LogRequest, inserts, 26);

// The data of a log entry (type 101). The inserts follow, each as its type and then a zero-ended text or
// a message number.
struct LogEntryData {
  U16 operation;
  U16 message;
  Field<LogClass> log_class;
  RESNAME resource;
  RESNAME origin;
  RESNAME destination;
  U16 central_copy;
  Bytes<2> reserved_58;
  U16 number;
  U16 insert_count;
  Bytes<18> reserved_64;
};
QEL_ASSERT_SIZE(LogEntryData, 82);
QEL_ASSERT_OFFSET(LogEntryData, central_copy, 56);
QEL_ASSERT_OFFSET(LogEntryData, insert_count, 62);

// The data of a log entry whose text lies in a message file of its own (type 102). The inserts follow.
struct IdentifiedLogEntryData {
  Text<3> component;
  Text<4> digits;
  Field<LogClass> log_class;
  RESNAME resource;
  RESNAME origin;
  U16 central_copy;
  Bytes<2> reserved_44;
  U16 number;
  U16 file_name_length;
  Text<32> file_name;
  U16 insert_count;
};
QEL_ASSERT_SIZE(IdentifiedLogEntryData, 84);

struct MessageFileName {
  Far<const char> name;
  Far<const char> directory;
};

// For QEL_BASELOG: an entry whose texts all come from the files that it names.
struct BaseLogRequest {
  Far<const char> resource;
  Far<const char> origin;
  Far<const char> destination;
  Field<LogClass> log_class;
  Bytes<1> reserved_13;
  U16 operation;  // 0: none
  U16 message;
  U16 number;
  U16 insert_count;
  MessageFileName message_file;
  MessageFileName operation_file;
  MessageFileName insert_file;
  Bytes<4> reserved_46;
  Insert inserts[most_inserts];
  Bytes<36> reserved_104;
};
QEL_ASSERT_SIZE(BaseLogRequest, 140);
QEL_ASSERT_OFFSET(BaseLogRequest, inserts, 50);

// The data of such a request (type 12). The inserts follow.
struct BaseLogData {
  struct File {
    Text<13> name;
    Text<33> directory;
  };

  RESNAME resource;
  RESNAME origin;
  RESNAME destination;
  Field<LogClass> log_class;
  U16 operation;
  U16 message;
  U16 number;
  U16 insert_count;
  File message_file;
  File operation_file;
  File insert_file;
  Bytes<66> reserved_198;
};
QEL_ASSERT_SIZE(BaseLogData, 264);
QEL_ASSERT_OFFSET(BaseLogData, insert_file, 152);

// Where a message was when it was traced; each has its bit in the status of a directory entry.
enum class TracePoint : std::uint16_t { sent = 1, queued = 2, taken = 4, arrived = 8, answered = 16 };

// The data of a trace request (type 104). The whole traced message follows.
struct TraceRequestData {
  Field<TracePoint> point;
  RESNAME name;
  Bytes<1> name_end;
  U32 length;
};
QEL_ASSERT_SIZE(TraceRequestData, 24);

}  // namespace qel
