// What reaches network management from outside: alert requests of any length and content, alert records
// relayed by another node, and the alert definitions that an operator has stored, built into vectors.
#include <cstring>

#include "alerts/qelnmr00/alert_vector.h"
#include "alerts/qelnmr00/received.h"
#include "alerts/tables/lookup.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using namespace qel;
using namespace qel::alerts;

// A definition whose references name every text entry, and whose hardware entry is the first.
AlertDefinitionRecord referring_definition() {
  AlertDefinitionRecord record{};
  record.alert_type = 0x11;
  record.description.bytes[0] = std::byte{0x34};
  // Stores one hex digit per nibble, so '7' becomes 7 and 'D' becomes 13. Only digits and capital
  // letters convert properly. The count is kept beside the bytes because it can be odd: the first
  // string below has 25 digits, which end halfway through a byte.
  const auto put = [](CodePointField& field, std::string_view digits) {
    for (std::size_t at = 0; at < digits.size(); ++at)
      set_nibble(field.digits.bytes, at,
                 static_cast<unsigned>(digits[at] <= '9' ? digits[at] - '0' : digits[at] - 'A' + 10));
    field.digit_count = static_cast<std::uint8_t>(digits.size());
  };
  put(record.causes[0], "12D0011111201111130111114");
  put(record.causes[static_cast<std::size_t>(CauseField::undetermined_actions)], "12C001111150111116");
  put(record.detailed_data, "011111701111180111119");
  record.alert_text_entry = 0x20;
  record.hardware_entry = 0x10;
  return record;
}

// A refusal by build_alert is a valid outcome for outside data, so the size checks apply only to a
// vector reported as built.
void build(const AlertRequest& request, const Definition& definition, bool workstation) {
  const VectorInputs inputs{
      .request = request,
      .definition = definition,
      .workstation_flag = workstation,
      .product_name = "PRODUCT",
      .hierarchy_name = "QELNMR00",
      .alert_number_text = "0001",
      .text = [](const std::vector<std::string>& inserts, std::size_t limit) -> std::optional<TextMessage> {
        // Indexes three inserts without a check, so the caller has to pass at least that many. The
        // text is cut to the limit it is given, which keeps long inserts within what the builder
        // asked for.
        std::string text = inserts[0] + inserts[1] + inserts[2];
        if (text.size() > limit) text.resize(limit);
        return TextMessage{437, text};
      },
      .log = [](std::uint16_t, LogClass) {},
  };
  const BuiltVector built = build_alert(inputs);
  if (built.result != rc::ok) return;
  const std::size_t limit = workstation ? 1024 : 512;
  if (built.bytes.size() > limit || built.bytes.size() < hierarchy_length) std::abort();
  // The vector begins with its own total length, low byte first: 0x2C then 0x01 means 300 bytes.
  // The length check above has to come before this read.
  if ((built.bytes[0] | built.bytes[1] << 8) != static_cast<int>(built.bytes.size())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  // One byte decides two things: its remainder by 3 picks the case, and bit 0x10 sets the
  // workstation flag where a vector is built. 0x12 is 18, so it takes case 0 with the flag set.
  const std::uint8_t mode = input.byte();
  const ByteView rest = input.rest();
  switch (mode % 3) {
    case 0: {
      const std::optional<AlertRequest> request = accepted_request(rest);
      if (!request) break;
      Definition definition;
      // True means that the definition was refused. This one is fixed, so a refusal aborts here,
      // while in the default case it just ends the input.
      if (read_definition_record(referring_definition(), definition, [](const Problem&) {})) std::abort();
      build(*request, definition, mode & 0x10);
      break;
    }
    case 1: {
      std::vector<std::byte> record(rest.begin(), rest.end());
      // prepare_record gets only records that accepted_record has passed; it works on a copy
      // because the input itself is read-only.
      if (accepted_record(record)) prepare_record(record);
      break;
    }
    default: {
      AlertDefinitionRecord record{};
      // A short input leaves the rest of the record zero, and a long one is cut at the record's
      // size.
      std::memcpy(&record, rest.data(), std::min(rest.size(), sizeof record));
      (void)check_definition_record(record);
      Definition definition;
      if (read_definition_record(record, definition, [](const Problem&) {})) break;
      AlertRequest request{};
      request.text_count = 9;
      // Nine texts of 50 bytes laid end to end, the last running from 400 to 450, so that the
      // stored definition has filled text to refer to.
      for (std::size_t entry = 0; entry < 9; ++entry) request.texts[entry] = {50, 0, entry * 50};
      std::memset(request.text_area.data(), 'x', request.text_area.size());
      build(request, definition, mode & 0x10);
    }
  }
  return 0;
}
