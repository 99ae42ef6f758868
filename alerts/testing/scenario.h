// What the tests of the network-management resource share: a node whose entries become alerts, the stand-in
// host product, and the tables filled through the queue stubs.
#pragma once

#include <memory>

#include "alerts/tables/records.h"
#include "logging/testing/support.h"
#include "qel/alert_request.h"
#include "tests/host_product/host_product.h"
#include "tests/node/node.h"

namespace qel::alerts::test {

using qel::test::HostProduct;
using qel::test::ReceivedVector;

inline constexpr std::string_view resource = "QELNMR00.QELNODE";
inline constexpr std::uint16_t alert_number = 4711;
// An entry logged behind the others, to know when nothing more can come.
inline constexpr std::uint16_t marker_number = 4799;

// The subvector keys of a vector, in order, and where each begins.
struct Subvector {
  std::uint8_t key;
  std::size_t offset;
  std::size_t length;
};
std::vector<Subvector> subvectors_of(const std::vector<unsigned char>& vector);
const Subvector* find(const std::vector<Subvector>& subvectors, std::uint8_t key);

// CRC-32/BZIP2 bit by bit, as the test's own check of the resource's.
std::uint32_t reference_crc(const std::vector<unsigned char>& bytes);

// The keys of a vector's subvectors in order, and the alert ID that its generic alert carries.
std::vector<std::uint8_t> keys_of(const std::vector<Subvector>& subvectors);
std::uint32_t carried_alert_id(const std::vector<unsigned char>& vector, const Subvector& generic);
// What the main road's definition gives: its subvectors, and the ID of its type, description and cause.
inline const std::vector<std::uint8_t> main_road_keys{0x92, 0x01, 0x10, 0x10, 0x93, 0x97, 0x98, 0x31, 0x05};
std::uint32_t main_road_alert_id();
// Whether the vector is the alert of marker_number.
bool is_marker(const std::vector<unsigned char>& vector);

// A field of hexadecimal digits as written, such as "1234 A0111 1".
CodePointField code_points(std::string_view written);

MessageFilterRecord filter(unsigned number, std::string_view positions);
AlertDefinitionRecord definition(unsigned number, std::string_view text_key, unsigned group_2,
                                 std::uint16_t description);

// A request such as the base logger sends, and its length.
std::pair<AlertRequest, std::size_t> request(unsigned number, std::vector<std::string> texts);

// Fills the tables of the node that `self` is on.
void fill_tables_of(const Resource& self);

class AlertsTest : public qel::test::NodeTest {
 protected:
  // Settings of the node, and QELNMR00's definition, in TOML, before the start.
  std::string settings() const;
  // More lines of the network-management settings.
  virtual std::string network_settings() const { return ""; }
  // QELNMR00's start text, whose words choose the destinations.
  virtual std::string start_text() const { return "HOST"; }
  void prepare() override { node.define(settings()); }

  // The filter and the two definitions of the main road, for alert_number, and those of the marker.
  void fill_tables() { fill_tables_of(self); }
  // The same in another node's tables.
  void fill_tables_on(qel::test::Node& other);
  void log_entry(std::uint16_t number, std::vector<LogInsert> inserts);
  // Waits until `count` alerts have come to the product, markers aside. Then it logs a marker and waits for
  // it, and for the held-record queue to be empty: entries reach the request thread in the order that they
  // were logged, it serves one at a time, and while forwarding works it takes a held record before a new
  // request, so nothing can be on its way any more. True when exactly `count` have come by then.
  [[nodiscard]] bool arrived(std::size_t count) { return arrived_at(product_, count); }
  [[nodiscard]] bool arrived_at(const HostProduct& product, std::size_t count);
  // The messages waiting in the held-record queue.
  std::size_t held_count() const;
  // The node's log and console, for a failure's message.
  std::string diagnosis() const;

  std::size_t markers_ = 0;  // logged so far
  qel::test::TemporaryDirectory files_;
  HostProduct product_{node.directory(), files_.path() / "alerts"};
};

}  // namespace qel::alerts::test
