// Exceptions: reports that a resource, a node or a co-processor has failed, which QELECR00 spreads.
#pragma once

#include "qel/request.h"

namespace qel {

enum class ExceptionClass : std::uint32_t { by_name = 0, process = 1, node = 2, coprocessor = 3 };
enum class ExceptionEvent : std::uint32_t { failed = 1, back = 2 };

// The reporter's own; they are only carried.
struct ExceptionDetails {
  U32 code;
  U16 subcode;
  I16 values[2];
  Text<2> letters;
};

// The data of an exception request. Four zero-ended texts follow; the first names what has failed.
struct ExceptionRequest {
  static constexpr std::string_view signature = "XCP";
  Text<4> tag;
  Bytes<8> reporter;
  Field<ExceptionClass> exception_class;
  Text<18> class_name;
  Bytes<2> reserved_34;
  Field<ExceptionEvent> event;
  ExceptionDetails details;
  Bytes<18> reserved_52;
  Bytes<8> user_data;
  Bytes<22> reserved_78;
};
QEL_ASSERT_SIZE(ExceptionRequest, 100);
QEL_ASSERT_OFFSET(ExceptionRequest, event, 36);
QEL_ASSERT_OFFSET(ExceptionRequest, user_data, 70);

// What a notification (type 250) tells. In a message its four texts follow it, each zero-ended.
struct ExceptionRecord {
  static constexpr std::string_view signature = "XNT";
  Text<4> tag;
  Field<ExceptionClass> exception_class;
  Text<18> class_name;
  Bytes<8> reporter;
  Text<2> reporter_end;
  ExceptionDetails details;
  Field<ExceptionEvent> event;
  Far<const char> subject;   // a resource's name, a node's name or a co-processor's number
  Far<const char> aliases;   // this node's aliases for what has failed, 17 characters each
  Far<const char> involved;  // further nodes, 8 characters each, or the co-processor's resources, 17 each
  Far<const char> remark;
  Bytes<8> user_data;
  Bytes<56> reserved_76;
};
QEL_ASSERT_SIZE(ExceptionRecord, 132);
QEL_ASSERT_OFFSET(ExceptionRecord, event, 48);
QEL_ASSERT_OFFSET(ExceptionRecord, user_data, 68);

enum class ExceptionText : std::uint16_t { subject = 1, aliases = 2, involved = 3, remark = 4 };

// Asks whether one of an unpacked record's texts, read as a list of resource names, holds `name`.
struct ExceptionQuery {
  U32 reserved_0;
  Field<ExceptionText> text;
  U16 reserved_6;
  Far<const ExceptionRecord> record;
  Far<const char> name;
};
QEL_ASSERT_SIZE(ExceptionQuery, 16);

extern "C" {
// Sends the record with its texts to the block's target and returns once it is queued. It starts no
// program but the trace resource.
Result QEL_NOTIFY(ParameterBlock* block, const ExceptionRecord* record) noexcept;
// Points the record at the start of `data` at its texts; rc::bad_argument when one of them does not end.
Result QEL_UNPACK_NOTIFY(void* data, std::uint32_t length) noexcept;
// 0 or rc::not_listed.
Result QEL_EXCP_ACCESS_QUAL(const ExceptionQuery* query) noexcept;
}

// Whether `name` is one of the names, as wide as it each, that one of a record's lists holds.
template <std::size_t width>
bool is_listed(const Text<width>& name, std::string_view list) {
  for (std::size_t at = 0; at < list.size(); at += width) {
    if (name == list.substr(at, width)) return true;
  }
  return false;
}

// The record of a notification, its texts unpacked; null with the reason when a text does not end
// (rc::bad_argument), or when the class is none of a process, a node or a co-processor (rc::not_served).
inline const ExceptionRecord* unpacked_notice(MessageHeader& notice, Result& result) {
  const ByteSpan data = notice.data();
  result = QEL_UNPACK_NOTIFY(data.data(), data.size());
  if (result != rc::ok) return nullptr;
  const auto* exception = notice.body<ExceptionRecord>();
  const ExceptionClass what = exception->exception_class;
  if (what >= ExceptionClass::process && what <= ExceptionClass::coprocessor) return exception;
  result = rc::not_served;
  return nullptr;
}

// Whether the failure that an unpacked record tells ends `resource`: it is the resource, its node, or one of
// the co-processor's resources.
inline bool concerns(const ExceptionRecord& exception, const RESNAME& resource) {
  const std::string_view subject = name_at(exception.subject);
  if (exception.exception_class == ExceptionClass::process) return resource == subject;
  if (exception.exception_class == ExceptionClass::node) return node_part(resource) == subject;
  const ExceptionQuery query{.text = ExceptionText::involved, .record = &exception, .name = resource.data()};
  return QEL_EXCP_ACCESS_QUAL(&query) == rc::ok;
}

// The record and its texts, as they travel.
std::string flat_form(const ExceptionRecord& record);

// Sends an exception request to this node's QELECR00, without waiting.
Result report_exception(std::string_view reporter, ExceptionClass what, ExceptionEvent event,
                        std::string_view subject) noexcept;

}  // namespace qel
