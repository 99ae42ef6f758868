/*
 * Reads the log straight from its file once the logger has caught up, and plays a session's part
 * in a screen exchange. logged() and gets_logged() build on log_records(), so each look at the log
 * includes its two exchanges with the logger.
 */
#include "logging/testing/support.h"

#include "logging/log_file/digits.h"

namespace qel::test {

std::vector<LogRecord> log_records(const Resource& self) {
  // The logger refuses a request when it comes to it. The second follows the reports that it made meanwhile.
  for (int round = 0; round < 2; ++round) {
    Call block = self.call(system_name::logger, patience);
    SendReceiveBlock exchange;
    EXPECT_EQ(QEL_SNDREC(&block, &exchange), rc::not_served);
  }
  std::vector<LogRecord> records;
  logging::read_whole_log(logging::log_file_path(), records);
  return records;
}

std::vector<LogRecord> logged(const Resource& self, std::uint16_t message) {
  std::vector<LogRecord> records = log_records(self);
  // Compares the four-digit number at the end of the identifier: message 562 is found as "0562".
  std::erase_if(records, [message](const LogRecord& record) {
    return !record.identifier.view().ends_with(logging::decimal(message, 4));
  });
  return records;
}

bool gets_logged(const Resource& self, std::uint16_t message) {
  return eventually([&] { return !logged(self, message).empty(); });
}

Result exchange_screen(const Resource& self, std::string_view utility, ScreenHeader& header, ByteSpan panel,
                       ByteSpan carried) {
  // The lengths have to be set before the header is copied into `screen`, where header, panel and
  // carried area follow each other without gaps.
  header.SDBPDLEN = panel.size();
  header.SDBCALEN = carried.size();
  const std::string screen =
      std::string(as_text(bytes_of(header))).append(as_text(panel)).append(as_text(carried));
  Call block = self.call(utility, patience);
  MessageHeader* received = nullptr;
  const Result result =
      QEL_SCRNIN(&block, record_in<ScreenHeader>(text_bytes(screen)), screen.size(), &received);
  // Takes over the received message before the result is checked, so that it is released on the
  // early return too.
  const Message answer(received);
  if (result != rc::ok) return result;
  ScreenData& data = *screen_data(*answer);
  header = data.header;
  // An answer with a shorter area would leave old bytes at the end of the caller's, so the full
  // size is expected.
  EXPECT_EQ(copy_bytes(panel, data.panel()), panel.size());
  EXPECT_EQ(copy_bytes(carried, data.carried()), carried.size());
  return header.SDBMSGNO;
}

}  // namespace qel::test
