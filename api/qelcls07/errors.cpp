// The errors of the transaction calls: the caller's blocks, the process's error state, a last error for each
// thread, and the texts of TXR.MSG.
#include "api/qelcls07/errors.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstring>
#include <optional>

#include "platform/messages/messages.h"
#include "qel/nls.h"
#include "qel/transaction/msg.h"

namespace qel::transaction {
namespace {

constexpr const char* message_file = "TXR.MSG";
// With its terminating zero a text takes up to 256 bytes, the room that a caller of
// TXEGETLASTERROR must provide.
constexpr std::size_t longest_error_text = 255;
constexpr std::uint16_t error_text_area = 128;

std::uint16_t error_category = 0;

struct LastError {
  std::uint16_t category = 0;
  std::uint32_t code = 0;
  std::string text;
};
// Each thread's own, and gone with it.
thread_local std::optional<LastError> last_error;

// Core errors share one message. Distribution errors have texts of their own only for 2 and 3 with
// an empty high word: 3 gives 703, while 3 with a high word of 1 gives 700. The rest are numbered
// by category, a hundred to each.
std::uint16_t message_number(std::uint16_t category, std::uint16_t number, std::uint16_t high_word) {
  switch (Category(category)) {
    case Category::core:
      return 600;
    case Category::distribution:
      return high_word == 0 && (number == 2 || number == 3) ? 700 + number : 700;
    default:
      return static_cast<std::uint16_t>(category * 100 + number);
  }
}

}  // namespace

std::uint16_t error_state() { return error_category; }
void clear_error_state() { error_category = 0; }

Result failed(Category category, std::uint32_t code, const std::string& text) {
  SETLASTERROR(static_cast<std::uint16_t>(category), code, text.c_str());
  return 1;
}

// The given result becomes the code of the thread's last error; the caller itself gets 1, not the
// result.
Result core_not_started(Result result) {
  return failed(Category::core, result, "QEL is not started.  Start QEL and try again.");
}

extern "C" {

Result _TxeGetErrorMessage(char* buffer, std::uint16_t size, std::uint16_t category, std::uint16_t number,
                           std::uint16_t high_word, unsigned insert_count, ...) noexcept {
  std::array<std::array<char, 33>, 3> written{};
  std::array<const char*, 3> inserts{};
  // Every insert starts as "***", so that a message with more inserts than were passed still has a
  // text for each.
  for (std::size_t i = 0; i < inserts.size(); ++i) {
    std::strcpy(written[i].data(), "***");
    inserts[i] = written[i].data();
  }
  va_list arguments;
  va_start(arguments, insert_count);
  // The arguments come in pairs, an int for the type and then the value. Pairs beyond the third
  // are not read. A type that is neither number nor text takes no value, so the next argument is
  // read as a type.
  for (unsigned i = 0; i < std::min(insert_count, 3u); ++i) {
    const auto type = InsertType(va_arg(arguments, int));
    if (type == InsertType::number) {
      std::snprintf(written[i].data(), written[i].size(), "%d", va_arg(arguments, int));
    } else if (type == InsertType::text) {
      // Only the pointer is kept, so the text must last until the message has been composed.
      inserts[i] = va_arg(arguments, const char*);
    }
  }
  va_end(arguments);
  if (!buffer || size == 0) return rc::bad_argument;
  std::uint16_t length = 0;
  const Result result = DosGetMessage(inserts.data(), 3, buffer, static_cast<std::uint16_t>(size - 1),
                                      message_number(category, number, high_word), message_file, &length);
  // One byte was held back for this zero. Then the text is cut at its first line end, so that
  // callers get a single line.
  buffer[std::min<std::uint16_t>(length, static_cast<std::uint16_t>(size - 1))] = '\0';
  if (char* line_end = std::strchr(buffer, '\n')) *line_end = '\0';
  return result;
}

// Either block may be null, and only what is there is filled; the process's category is recorded
// in any case.
Result TXESETERRORINFO(ParameterBlock* block, TransactionBlock* transaction, std::uint16_t with_text,
                       std::uint16_t category, std::uint32_t number) noexcept {
  error_category = category;
  if (block) {
    const bool passed_on =
        category == 0 || Category(category) == Category::core || Category(category) == Category::distribution;
    // A passed-on number is cut to 16 bits, so 0x10002 becomes 2 here, while error_detail below
    // keeps it whole.
    block->result = passed_on ? static_cast<std::uint16_t>(number) : msg::transaction_failed;
  }
  if (!transaction) return rc::ok;
  transaction->error_category = Category(category);
  transaction->error_detail = static_cast<std::int32_t>(number);
  // An error found before the block's buffer was checked may have none to write to.
  char* output = transaction->output;
  if (with_text == 0 || !output || transaction->output_size == 0) return rc::ok;
  std::array<char, error_text_area> text{};
  // The number is split for message_number: 0x00010003 goes as 3 with a high word of 1.
  _TxeGetErrorMessage(text.data(), text.size(), category, static_cast<std::uint16_t>(number),
                      static_cast<std::uint16_t>(number >> 16), 0);
  // At least 1, as an output size of 0 has returned above, so `room - 1` cannot wrap. With a size
  // of 1 no text fits and only the zero is written.
  const auto room = static_cast<std::uint16_t>(std::min<std::uint32_t>(transaction->output_size, UINT16_MAX));
  const auto length = static_cast<std::uint16_t>(std::min<std::size_t>(std::strlen(text.data()), room - 1));
  std::memset(output, 0, room);
  QEL_NCPY(output, 0, text.data(), 0, length, nullptr);
  output[room - 1] = '\0';
  return rc::ok;
}

Result SETLASTERROR(std::uint16_t category, std::uint32_t code, const char* text) noexcept {
  try {
    LastError& record = last_error.emplace();
    record.category = category;
    // Category and code are stored before the text, so they stand even when the text cannot be
    // allocated and the call gives 1.
    record.code = code;
    record.text = text ? std::string(text).substr(0, longest_error_text) : std::string();
  } catch (...) {
    return 1;
  }
  return rc::ok;
}

Result TXEGETLASTERROR(std::uint16_t* category, std::uint32_t* code, char* text) noexcept {
  // With no error recorded the outputs stay untouched, so a caller must set them beforehand.
  // Reading does not clear the record.
  if (!last_error) return rc::ok;
  if (category) *category = last_error->category;
  if (code) *code = last_error->code;
  if (text) std::memcpy(text, last_error->text.c_str(), last_error->text.size() + 1);
  return rc::ok;
}

}  // extern "C"

}  // namespace qel::transaction
