/*
 * Builds the table records and requests that the alert tests start from, reads the vectors that
 * come back, and decides when no more can come. Records are packed digit by digit into nibbles and
 * go into the filter and definition tables through OpenQueue. The vector readers work with offsets
 * counted from the start of the whole vector. The expected alert ID is computed from the same
 * values that the definitions hold, so the two must change together. The tables must hold the
 * marker's rows before arrived_at is called, because it logs a marker and waits for its alert.
 */
#include "alerts/testing/scenario.h"

#include <algorithm>

#include "qel/queues.h"
#include "runtime/kernel/directory.h"

namespace qel::alerts::test {

// Each subvector starts with its length byte, which counts itself, and then its key. The walk
// begins behind the first four bytes. A length below 2 ends it, since it could not cover the
// length and key, and 0 would never move on.
std::vector<Subvector> subvectors_of(const std::vector<unsigned char>& vector) {
  std::vector<Subvector> found;
  for (std::size_t at = 4; at < vector.size() && vector[at] >= 2;) {
    found.push_back({vector[at + 1], at, vector[at]});
    at += vector[at];
  }
  return found;
}

// The first match wins where a key occurs twice, as 0x10 does in main_road_keys. The pointer leads
// into the caller's list and must not outlive it.
const Subvector* find(const std::vector<Subvector>& subvectors, std::uint8_t key) {
  for (const Subvector& subvector : subvectors)
    if (subvector.key == key) return &subvector;
  return nullptr;
}

std::uint32_t reference_crc(const std::vector<unsigned char>& bytes) {
  std::uint32_t crc = 0xFFFF'FFFF;
  for (const unsigned char byte : bytes) {
    // Bits are taken from the high end, so each byte enters at the top of the register.
    crc ^= static_cast<std::uint32_t>(byte) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = crc & 0x8000'0000 ? crc << 1 ^ 0x04C1'1DB7 : crc << 1;
  }
  return ~crc;
}

std::vector<std::uint8_t> keys_of(const std::vector<Subvector>& subvectors) {
  std::vector<std::uint8_t> keys;
  for (const Subvector& subvector : subvectors) keys.push_back(subvector.key);
  return keys;
}

std::uint32_t carried_alert_id(const std::vector<unsigned char>& vector, const Subvector& generic) {
  // Four bytes from offset 7 of the subvector, high byte first: 12 34 56 78 gives 0x12345678. The
  // vector must hold at least 11 bytes from generic.offset on.
  constexpr std::size_t id_offset = 7, id_length = 4;
  std::uint32_t carried = 0;
  for (std::size_t byte = 0; byte < id_length; ++byte)
    carried = carried << 8 | vector[generic.offset + id_offset + byte];
  return carried;
}

std::uint32_t main_road_alert_id() {
  // In order: type 0x11, description 0x3412 and cause 7856, as definition() writes them for group
  // 42, then six bytes of FF.
  return reference_crc({0x11, 0x34, 0x12, 0x78, 0x56, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
}

bool is_marker(const std::vector<unsigned char>& vector) {
  const std::vector<Subvector> parts = subvectors_of(vector);
  const Subvector* detailed = find(parts, 0x98);
  if (!detailed) return false;
  const std::string text(vector.begin() + static_cast<long>(detailed->offset),
                         vector.begin() + static_cast<long>(detailed->offset + detailed->length));
  return text.find(std::to_string(marker_number)) != std::string::npos;
}

CodePointField code_points(std::string_view written) {
  CodePointField field{};
  std::size_t count = 0;
  for (const char c : written) {
    // Spaces take no digit, so "1234 A0111 1" gives ten. Letters must be upper case, or the value
    // would not fit a nibble.
    if (c == ' ') continue;
    set_nibble(field.digits.bytes, count++, static_cast<unsigned>(c <= '9' ? c - '0' : c - 'A' + 10));
  }
  field.digit_count = static_cast<std::uint8_t>(count);
  return field;
}

namespace {

void pack_number(std::byte* bytes, unsigned number) {
  // Filled from the right: 42 becomes 0, 0, 4, 2. Of a number above 9999 the last four digits
  // remain.
  for (std::size_t digit = 4; digit-- > 0; number /= 10) set_nibble(bytes, digit, number % 10);
}

}  // namespace

MessageFilterRecord filter(unsigned number, std::string_view positions) {
  MessageFilterRecord record{};
  pack_number(record.alert_number.bytes, number);
  record.override = Override::defined;
  for (std::size_t position = 0; position < position_count; ++position) {
    // Positions beyond the string get F, so "A0" sets the first to A, the second to 0 and the rest
    // to F.
    const char c = position < positions.size() ? positions[position] : 'F';
    set_nibble(record.positions.bytes, position, static_cast<unsigned>(c <= '9' ? c - '0' : c - 'A' + 10));
  }
  return record;
}

AlertDefinitionRecord definition(unsigned number, std::string_view text_key, unsigned group_2,
                                 std::uint16_t description) {
  AlertDefinitionRecord record{};
  pack_number(record.key.alert_number.bytes, number);
  // group_2 goes into the second run of group_digits nibbles, right-aligned with leading zeros.
  for (std::size_t digit = group_digits, value = group_2; digit-- > 0; value /= 10)
    set_nibble(record.key.groups.bytes, group_digits + digit, static_cast<unsigned>(value % 10));
  record.key.identifier = group_2 == 0 ? "ANY" : "EXACT";
  for (auto& key : record.key.text_keys) key = "";
  record.key.text_keys[0] = text_key;
  record.alert_type = 0x11;
  record.description.bytes[0] = std::byte(description >> 8);
  record.description.bytes[1] = std::byte(description & 0xFF);
  record.causes[static_cast<std::size_t>(CauseField::probable_causes)] = code_points("7856");
  record.causes[static_cast<std::size_t>(CauseField::undetermined_actions)] = code_points("1111");
  record.override = Override::defined;
  return record;
}

std::pair<AlertRequest, std::size_t> request(unsigned number, std::vector<std::string> texts) {
  AlertRequest request{};
  request.alert_number = static_cast<std::uint16_t>(number);
  request.common_name = "TEST PRODUCT";
  request.common_name_length = 12;
  request.program_number = "1234567";
  request.version = "010000";
  request.product_class = 4;
  request.moment = {126, 12, 29, 8, 30, 15};
  // Computed from the moment, so it has to follow that assignment.
  request.check_byte = check_byte_of(request.moment);
  for (auto& name : request.names) name = TerminatedName::terminated("TESTER.NODEA");
  std::size_t used = 0;
  for (const std::string& text : texts) {
    // The texts lie end to end with no separator: "PUMP" and "42" start at 0 and 4. Together they
    // must fit text_area.
    text.copy(request.text_area.data() + used, text.size());
    request.texts[request.text_count] = {text.size(), 0, used};
    request.text_count = static_cast<std::int16_t>(request.text_count + 1);
    used += text.size();
  }
  return {request, offsetof(AlertRequest, text_area) + used + 1};
}

// The lines of network_settings() come before [[program]], so their keys belong to
// [network_management]. start_text() is put between quotes unescaped and must not contain one.
std::string AlertsTest::settings() const {
  return R"(
[network_management]
forwarding_level = "E"
network_name = "PLANTNET"
)" + network_settings() +
         R"(
[[program]]
name = "QELNMR00"
program = "qelnmr00"
on_demand = true
start_text = ")" +
         start_text() + "\"\n";
}

void fill_tables_of(const Resource& self) {
  // A failed assertion leaves just this lambda, so the records after a refused one are still
  // added.
  const auto add = [&self](std::string_view table, ByteView record) {
    OpenQueue queue(self.name(), table);
    ASSERT_EQ(queue.add(record), rc::ok) << table;
  };
  for (const unsigned number : {unsigned{alert_number}, unsigned{marker_number}}) {
    // Position 1 a text key, position 2 a numeric key part.
    add("QELNMFT0.QELNODE", bytes_of(filter(number, "A0")));
    add("QELNMDT0.QELNODE", bytes_of(definition(number, "PUMP", 0, 0x9999)));
    // The descriptions differ so that an alert ID made from 0x3412 shows that this definition was
    // chosen and not the general one.
    add("QELNMDT0.QELNODE", bytes_of(definition(number, "PUMP", 42, 0x3412)));
  }
}

void AlertsTest::fill_tables_on(qel::test::Node& other) {
  EXPECT_TRUE(other
                  .run([] {
                    Resource filler;
                    ASSERT_EQ(filler.open("FILLER"), rc::ok);
                    fill_tables_of(filler);
                  })
                  .passed());
}

void AlertsTest::log_entry(std::uint16_t number, std::vector<LogInsert> inserts) {
  self.log(op::none, number, {.log_class = LogClass::error, .inserts = std::move(inserts)});
}

bool AlertsTest::arrived_at(const HostProduct& product, std::size_t count) {
  const auto came = [&product](bool markers) {
    return static_cast<std::size_t>(std::ranges::count_if(
        product.vectors(), [&](const ReceivedVector& vector) { return is_marker(vector.bytes) == markers; }));
  };
  // On failure no marker has been logged yet, so markers_ still agrees with the log.
  if (!qel::test::eventually([&] { return came(false) >= count; })) return false;
  log_entry(marker_number, {std::string("PUMP"), std::string("42")});
  ++markers_;
  if (!qel::test::eventually([&] { return came(true) >= markers_ && held_count() == 0; })) return false;
  // The waits accept a surplus. An extra alert shows here, behind the marker: with a count of 2
  // and three arrivals the result is false.
  return came(false) == count && came(true) == markers_;
}

std::size_t AlertsTest::held_count() const {
  const DirectoryEntry* queue = qel::test::find_resource("QELNMHQ0.QELNODE");
  // A queue that is not found counts as empty.
  return queue ? queue->state->queue_length : 0;
}

}  // namespace qel::alerts::test

namespace qel::alerts::test {

std::string AlertsTest::diagnosis() const {
  std::string text;
  for (const LogRecord& record : qel::test::log_records(self)) {
    text += std::string(record.identifier.raw()) + " " + std::string(record.operation.view()) + " " +
            std::string(record.resource.view()) + " " + std::string(record.destination.view()) + " " +
            std::string(record.number.view()) + " " + std::string(record.text.view()) + "\n";
  }
  return text + node.console();
}

}  // namespace qel::alerts::test
