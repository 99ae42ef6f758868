// The windowed UI resource's library (QELUILIB): the UI thread, which owns the windows, the toolkit and
// the applications' connections, and executes the requests that the resource thread posts to its object
// window.
#pragma once

#include "qel/fields.h"
#include "qel/message.h"
#include "qel/window_system.h"

namespace qel::ui {

// The name of a file and its two parts, each zero-ended.
struct ConfiguredFile {
  Text<33> directory;
  Text<13> name;
};

// What the UI thread takes from the node's settings, for its whole life.
struct UiConfiguration {
  U16 alert_indication;  // 1: panels show that alerts wait
  U16 alert_pop_up;      // 1: a new alert also shows a message
  Bytes<46> reserved_4;
  U16 file_set_word;
  ConfiguredFile files[3];
  struct Parts {
    Text<9> name;
    Text<4> extension;
  } parts[3];
};
QEL_ASSERT_SIZE(UiConfiguration, 229);
QEL_ASSERT_OFFSET(UiConfiguration, files[0].directory, 52);
QEL_ASSERT_OFFSET(UiConfiguration, files[2].name, 177);
QEL_ASSERT_OFFSET(UiConfiguration, parts[0].name, 190);
QEL_ASSERT_OFFSET(UiConfiguration, parts[2].extension, 225);

inline constexpr std::uint16_t toolkits_file_set_word = 200;

// Shared by the resource thread, which owns it, and the UI thread, which reports on it. Its first two
// words change together, and a waiter wakes on each change; its owner places it on a 4-byte boundary.
struct UiThreadRecord {
  U16 running;  // 1 once the UI thread has started, 0 once it has ended
  U16 result;   // 0, or why the UI thread could not start
  U32 object_window;
  Far<const char> own_name;
  Far<const UiConfiguration> configuration;
};
QEL_ASSERT_SIZE(UiThreadRecord, 16);

// Answers a UI request with `result` and no data, as the UI thread answers: to the reply-to name that
// the request carries. It logs the refusal.
void refuse_request(MessageHeader* request, std::uint16_t result) noexcept;

// Waits until the running word or the result is no longer as given.
void await_change(const UiThreadRecord& record, std::uint16_t running, std::uint16_t result) noexcept;

extern "C" {
// Runs the windows until the object window is destroyed; a start-up failure leaves its result in the
// record. It ends its thread.
void UI_THREAD(void* record) noexcept;
// Splits a file name into a name part of at most 8 characters and an extension of at most 3, into buffers
// of 9 and 4 bytes. 0, or ui::msg::bad_file_name.
std::uint16_t PARSE_FILENAME(const char* file, char* name, char* extension) noexcept;
}

}  // namespace qel::ui
