// What reaches the alert handler from outside: the data of an alert message of any length, whose count and
// forms may say anything, laid out as the handler's text.
#include "alerts/qelahr00/alert_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qel;
  using namespace qel::alerts;
  const ByteView received(reinterpret_cast<const std::byte*>(data), size);
  const std::optional<ReceivedAlert> alert = read_alert(received);
  if (!alert) return 0;
  if (alert->inserts.size() > most_handled_inserts) std::abort();
  std::string text;
  for (const std::string& insert : AHR_PREP_INSERTS(*alert, "29.12.26  13:30:05  ", "TESTER.NODEA")) {
    if (insert.size() >= insert_area) std::abort();
    text += insert + "\r\n";
  }
  // The values themselves, laid out as a fetched message would be.
  for (const ReceivedInsert& insert : alert->inserts) text += insert.value;
  const std::string prefixed = AHR_PREFIX_ID(text, alert->identifier);
  const std::string lines = wrapped(prefixed);
  if (prefixed.size() > longest_alert_text || lines.size() > longest_alert_text) std::abort();
  (void)AHR_ROWS(lines);
  return 0;
}
