// The alert request: the data message with which a program asks the network-management resource to raise
// an alert. It may end behind the used part of its text area.
#pragma once

#include "qel/log.h"
#include "qel/record_template.h"

namespace qel {

struct AlertText {
  U16 length;
  U16 kind;    // 0, or the number of the message that the text was taken from
  U16 offset;  // in the text area
};

struct AlertMoment {
  U8 years_since_1900;
  U8 month;
  U8 day;
  U8 hour;
  U8 minute;
  U8 second;
};

struct AlertRequest {
  U16 alert_number;
  U16 second_number;
  I16 text_count;
  AlertText texts[most_inserts];
  U16 common_name_length;
  U8 check_byte;  // check_byte_of(moment)
  Text<30> common_name;
  Text<7> program_number;
  Text<6> version;
  U8 product_class;
  AlertMoment moment;
  TerminatedName names[3];
  Text<460> text_area;
  Bytes<1> reserved_627;
};
QEL_ASSERT_SIZE(AlertRequest, 628);
QEL_ASSERT_OFFSET(AlertRequest, check_byte, 62);
QEL_ASSERT_OFFSET(AlertRequest, moment, 107);
QEL_ASSERT_OFFSET(AlertRequest, text_area, 167);

// Changing any one byte changes it.
inline std::uint8_t check_byte_of(const AlertMoment& moment) {
  constexpr unsigned seed = 0x5A, factor = 31;
  unsigned sum = seed;
  for (const std::byte byte : bytes_of(moment)) sum = sum * factor + std::to_integer<unsigned>(byte);
  return static_cast<std::uint8_t>(sum);
}

// The template of a request of which `sent_length` bytes are sent.
inline Template NM_ALERT_TMPL(std::size_t sent_length) {
  constexpr std::size_t date_length = 3, time_length = 3;
  Template layout;
  layout.add<I16>().add<I16>().add<U16>().add(Template().add<I16>().add<I16>().add<I16>(), most_inserts);
  layout.add<I16>().add<Bytes<1>>().add<Text<30>>().add<Text<7>>().add<Text<6>>().add<Bytes<1>>();
  layout.add<Bytes<date_length>>()
      .add<Bytes<time_length>>()
      .add<TerminatedName>()
      .add<TerminatedName>()
      .add<TerminatedName>();
  return layout.add(DataType::characters, sent_length - offsetof(AlertRequest, text_area));
}

}  // namespace qel
