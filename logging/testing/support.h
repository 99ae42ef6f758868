// What the tests of logging and tracing share: reading the node's log, and standing in for a session.
#pragma once

#include "logging/log_file/log_file.h"
#include "qel/screen.h"
#include "spool/testing/printers.h"

namespace qel::test {

class LoggingTest : public PrintersTest {
 protected:
  // Waits until the text is among what the first printer has printed.
  [[nodiscard]] bool gets_printed(std::string_view text) const {
    return eventually([&] { return printed().find(text) != std::string::npos; });
  }
};

// The records of the joined node's log, oldest first, once the logger has served all that was sent before.
std::vector<LogRecord> log_records(const Resource& self);
// The records among them of that message.
std::vector<LogRecord> logged(const Resource& self, std::uint16_t message);
[[nodiscard]] bool gets_logged(const Resource& self, std::uint16_t message);

// Sends the screen, and replaces it by the answer; returns the message that the answer shows.
Result exchange_screen(const Resource& self, std::string_view utility, ScreenHeader& header, ByteSpan panel,
                       ByteSpan carried);

// A view as a session keeps it between inputs.
template <class Panel, class Carried>
struct View {
  View(const Resource& session, std::string_view utility, std::string_view view, std::string_view panel_table)
      : session(session), utility(utility), header{.SDBVIEW = view, .SDBPTBL = panel_table} {}

  Result open() {
    panel.flags = PanelFlag::first_input;
    const Result shown = command(header.SDBVIEW.str());
    panel.flags.clear(PanelFlag::first_input);
    return shown;
  }
  Result command(std::string_view word, std::int16_t key = screen_key::enter) {
    header.SDBCMD = word;
    header.SDBKEY = key;
    return exchange_screen(session, utility, header, writable_bytes_of(panel), writable_bytes_of(carried));
  }
  Result enter() { return command(""); }
  Result escape() { return command("", screen_key::escape); }

  const Resource& session;
  std::string_view utility;
  ScreenHeader header;
  Panel panel;
  Carried carried;
};

}  // namespace qel::test
