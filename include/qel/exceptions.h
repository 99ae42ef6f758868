// Exceptions: reports that a resource, a node or a co-processor has failed, which QELECR00 spreads.
#pragma once

#include "qel/message.h"

namespace qel {

enum class ExceptionClass : std::uint32_t { by_name = 0, process = 1, node = 2, coprocessor = 3 };
enum class ExceptionEvent : std::uint32_t { failed = 1, back = 2 };

// The data of an exception request. Four zero-ended texts follow; the first names what has failed.
struct ExceptionRequest {
  static constexpr std::string_view signature = "XCP";
  Text<4> tag;
  Bytes<8> reporter;
  Field<ExceptionClass> exception_class;
  Text<18> class_name;
  Bytes<2> reserved_34;
  Field<ExceptionEvent> event;
  Bytes<12> details;
  Bytes<18> reserved_52;
  Bytes<8> user_data;
  Bytes<22> reserved_78;
};
QEL_ASSERT_SIZE(ExceptionRequest, 100);
QEL_ASSERT_OFFSET(ExceptionRequest, event, 36);
QEL_ASSERT_OFFSET(ExceptionRequest, user_data, 70);

// Sends such a request to this node's QELECR00, without waiting.
Result report_exception(std::string_view reporter, ExceptionClass what, ExceptionEvent event,
                        std::string_view subject) noexcept;

}  // namespace qel
