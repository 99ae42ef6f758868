// The alert handler's text of an alert: the alert as received, its inserts as texts, the date and time
// line, the identifier in front of the message, lines of at most 78 characters, and the rows of the alert
// text queue. Nothing here reads beyond the bytes that arrived.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "qel/alerts.h"
#include "qel/nls.h"

namespace qel::alerts {

// The text area holds the text and its terminator.
inline constexpr std::size_t alert_text_area = 972;
inline constexpr std::size_t longest_alert_text = alert_text_area - 1;
// Of what an alert carries, only so many inserts are shown and forwarded.
inline constexpr std::size_t most_handled_inserts = 8;
// Each insert text lies in an area of this size with its terminator.
inline constexpr std::size_t insert_area = 80;
inline constexpr std::size_t line_width = 78;

// A definition of what becomes of the alerts of one identifier, or of a whole component.
struct AlertHandlerDefinition {
  AlertIdentifier identifier;  // the severity place blank; or the component and five blanks
  U16 print;
  Text<18> printer;
  U16 forward_text;
  Text<18> text_destination;
  U16 forward_inserts;
  Text<18> insert_destination;
  U16 queue_text;
};
QEL_ASSERT_SIZE(AlertHandlerDefinition, 70);
QEL_ASSERT_OFFSET(AlertHandlerDefinition, printer, 10);
QEL_ASSERT_OFFSET(AlertHandlerDefinition, text_destination, 30);
QEL_ASSERT_OFFSET(AlertHandlerDefinition, insert_destination, 50);
QEL_ASSERT_OFFSET(AlertHandlerDefinition, queue_text, 68);

inline constexpr std::size_t alert_rows = 16, alert_row_width = 80;

// An entry of the alert text queue: the text in rows, blank-filled, ended by a zero byte.
struct AlertTextRecord {
  Bytes<alert_rows * alert_row_width> rows;
};
QEL_ASSERT_SIZE(AlertTextRecord, 1280);

struct ReceivedInsert {
  AlertInsertForm form;
  std::string_view value;  // within the received bytes; shorter than its form says when they end before
};

struct ReceivedAlert {
  AlertIdentifier identifier;
  std::vector<ReceivedInsert> inserts;  // at most most_handled_inserts
};

// The alert in the data part of an alert message; nothing when even its count is not there.
std::optional<ReceivedAlert> read_alert(ByteView data);

// An insert as text, within its area: numbers by their type, texts cut to 79 bytes of whole characters.
std::string insert_text(const ReceivedInsert& insert);

// The date and time in the country's order and separators, on its clock, followed by two blanks.
std::string AHR_DATE_TIME(const CountryRecord& country, const std::tm& moment);

// Insert 0, the date and time line and the origin, and then the alert's own.
std::vector<std::string> AHR_PREP_INSERTS(const ReceivedAlert& alert, std::string_view date_time,
                                          std::string_view origin);

// The text begins with the identifier's component and number, then ": ", unless it does already.
std::string AHR_PREFIX_ID(std::string_view text, const AlertIdentifier& identifier);

// Lines of at most 78 characters, cut after the last blank beyond column 40 where there is one.
std::u16string AHR_WRAP(std::u16string_view text);

// The wrapped text of a fetched message, through wide characters.
std::string wrapped(std::string_view text);

// The record of the alert text queue; what needs more than its rows is left out.
AlertTextRecord AHR_ROWS(std::string_view text);

// The name of a definition field: its text before the first blank.
std::string AHR_COPY_NAME(const Text<18>& field);

}  // namespace qel::alerts
