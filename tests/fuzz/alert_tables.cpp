// What the alert-table utilities take from outside: screen text that an operator typed, and records read
// from a table file, which anyone may have written. Text that converts to a record is shown back and must
// convert to the same record again; a record of any bytes is shown within its screen fields.
#include <cstdlib>
#include <cstring>

#include "alerts/tables/conversions.h"
#include "alerts/tables/definition.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using namespace qel;
using namespace qel::alerts;

// The input's first byte modulo 4 is cast to this type, so a new case also needs a larger modulus
// to be reached.
enum class Case : std::uint8_t { filter_screen, definition_screen, filter_record, definition_record };

// Pads with blanks, because the input may hold fewer than N characters.
template <std::size_t N>
std::array<char, N> screen_from(fuzz::Input& input) {
  std::array<char, N> screen;
  screen.fill(' ');
  const std::string_view text = input.text(N);
  std::ranges::copy(text, screen.begin());
  return screen;
}

template <class Record>
Record record_from(fuzz::Input& input) {
  Record record{};
  copy_bytes(writable_bytes_of(record), input.bytes(sizeof record));
  return record;
}

// Compares records, not screens, so the text shown back may differ from what was typed as long as
// it converts to the same record. Both directions must use the same digit set.
template <class Record, std::size_t N, class Convert>
void round_trip(std::array<char, N> screen, Convert convert, const DigitSet& digits) {
  Record record{};
  std::uint16_t error = 0;
  if (convert(Direction::to_record, error, record, std::span<char, N>(screen), digits) != rc::ok) {
    // Refusing typed text is fine, but the error number left behind has to lie within 0 to 21.
    if (error > 21) std::abort();
    return;
  }
  std::array<char, N> shown;
  convert(Direction::to_screen, error, record, std::span<char, N>(shown), digits);
  // Zeroed just as the first record was, so bytes that the conversion leaves alone compare equal
  // in the memcmp over the whole record.
  Record again{};
  if (convert(Direction::to_record, error, again, std::span<char, N>(shown), digits) != rc::ok) std::abort();
  if (std::memcmp(&record, &again, sizeof record) != 0) std::abort();
}

// The array has one character more than the converter is told of. That last one holds a marker,
// and a changed marker shows that the conversion wrote past its N characters.
template <class Record, std::size_t N, class Convert>
void shown(Record record, Convert convert, const DigitSet& digits) {
  std::array<char, N + 1> screen;
  screen.back() = '\x7f';
  std::uint16_t error = 0;
  convert(Direction::to_screen, error, record, std::span<char, N>(screen.data(), N), digits);
  if (screen.back() != '\x7f') std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const auto which = static_cast<Case>(input.byte() % 4);
  // An even second byte keeps the default digits; an odd one substitutes sixteen letters, so 'a'
  // to 'p' stand for the digits in both directions.
  const DigitSet digits = input.byte() % 2 == 0 ? DigitSet() : DigitSet("abcdefghijklmnop");
  switch (which) {
    case Case::filter_screen:
      round_trip<MessageFilterRecord>(screen_from<filter_screen_length>(input), nm_filter_convert, digits);
      break;
    case Case::definition_screen:
      round_trip<AlertDefinitionRecord>(screen_from<definition_screen_length>(input), nm_definition_convert,
                                        digits);
      break;
    case Case::filter_record:
      shown<MessageFilterRecord, filter_screen_length>(record_from<MessageFilterRecord>(input),
                                                       nm_filter_convert, digits);
      break;
    case Case::definition_record: {
      // The same record is both checked and shown. The outcome of the check is ignored, since even
      // a record with problems must fit its screen.
      const auto record = record_from<AlertDefinitionRecord>(input);
      (void)check_definition_record(record);
      shown<AlertDefinitionRecord, definition_screen_length>(record, nm_definition_convert, digits);
      break;
    }
  }
  return 0;
}
