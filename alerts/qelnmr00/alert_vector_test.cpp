#include "alerts/qelnmr00/alert_vector.h"

#include <algorithm>

#include "alerts/tables/messages.h"
#include "alerts/testing/scenario.h"

namespace qel::alerts::test {
namespace {

// The main road's definition, read.
Definition main_definition() {
  Definition definition;
  definition.alert_type = 0x11;
  definition.description = 0x3412;
  definition.causes[static_cast<std::size_t>(CauseField::probable_causes)].points = {0x7856};
  definition.causes[static_cast<std::size_t>(CauseField::undetermined_actions)].points = {0x1111};
  definition.identifier = "EXACT";
  return definition;
}

AlertRequest alert_request(std::vector<std::string> texts) {
  return request(alert_number, std::move(texts)).first;
}

// Builds the vector of a request and a definition, and keeps what it logs and what message 508 was given.
struct Built {
  Built(const AlertRequest& request, const Definition& definition, bool workstation = false) {
    const VectorInputs inputs{
        .request = request,
        .definition = definition,
        .workstation_flag = workstation,
        .product_name = "NETWORK MANAGEMENT",
        .hierarchy_name = "QELNMR00",
        .alert_number_text = "4711",
        .text = [this](const std::vector<std::string>& inserts,
                       std::size_t limit) -> std::optional<TextMessage> {
          text_inserts = inserts;
          return TextMessage{437, std::string(std::min<std::size_t>(limit, 20), 'T')};
        },
        .log = [this](std::uint16_t message, LogClass) { logged.push_back(message); },
    };
    vector = build_alert(inputs);
  }

  std::vector<std::uint8_t> keys() const {
    const std::vector<unsigned char> bytes(vector.bytes.begin(), vector.bytes.end());
    return keys_of(subvectors_of(bytes));
  }
  std::optional<Subvector> subvector(std::uint8_t key) const {
    const std::vector<unsigned char> bytes(vector.bytes.begin(), vector.bytes.end());
    const std::vector<Subvector> parts = subvectors_of(bytes);
    const Subvector* found = find(parts, key);
    return found ? std::optional(*found) : std::nullopt;
  }

  BuiltVector vector;
  std::vector<std::uint16_t> logged;
  std::vector<std::string> text_inserts;
};

// The hardware product identifier after the sender's software one: a separator, then name, class, machine,
// model (may be empty), serial, plant and level.
TEST(AlertVector, AHardwareTextGivesItsIdentifierWithOrWithoutAModelAndAnUnusableOneAWarning) {
  struct Case {
    std::string text;
    std::uint8_t subfield_length;  // of the hardware subfield; 0: no identifier
  };
  const Case cases[] = {
      {"/PUMP/3/4711/123/1234567/AB/V1", 19},
      {"/PUMP/3/4711//1234567/AB", 16},
      {"/PUMP/3/4711/123/123456/AB", 0},        // a serial of six characters
      {"/PUMP/3/4711/123/1234567/AB/V1/X", 0},  // an eighth field
  };
  for (const Case& c : cases) {
    const AlertRequest request = alert_request({c.text});
    Definition definition = main_definition();
    definition.hardware_entry = 1;
    const Built built(request, definition);
    ASSERT_EQ(built.vector.result, rc::ok) << c.text;
    const std::vector<std::uint8_t>& bytes = built.vector.bytes;
    // The sender's product set identifier: the subvector's three bytes, the software identifier, the
    // hardware.
    const std::vector<Subvector> parts = subvectors_of({bytes.begin(), bytes.end()});
    const auto sender = std::ranges::find_if(parts.rbegin(), parts.rend(),
                                             [](const Subvector& part) { return part.key == 0x10; });
    ASSERT_NE(sender, parts.rend());
    const std::size_t hardware = sender->offset + 3 + bytes[sender->offset + 3];
    const bool has_hardware = hardware < sender->offset + sender->length;
    ASSERT_EQ(has_hardware, c.subfield_length != 0) << c.text;
    EXPECT_EQ(built.logged == std::vector<std::uint16_t>{msg::hardware_text_unusable}, !has_hardware)
        << c.text;
    if (!has_hardware) continue;
    EXPECT_EQ(bytes[hardware + 1], 0x11) << c.text;
    EXPECT_EQ(bytes[hardware + 2], 3) << c.text;  // the class
    EXPECT_EQ(bytes[hardware + 3], c.subfield_length) << c.text;
    EXPECT_EQ(bytes[hardware + 4], 0x00) << c.text;
    EXPECT_EQ(bytes[hardware + 5], c.subfield_length == 19 ? 0x11 : 0x10) << c.text;
    EXPECT_EQ(std::string(bytes.begin() + static_cast<long>(hardware + 6),
                          bytes.begin() + static_cast<long>(hardware + c.subfield_length + 3)),
              c.subfield_length == 19 ? "4711123AB1234567" : "4711AB1234567");
  }
}

// Message 508 gets the names at +149 and +131, then the alert text's entry or else the name at +113.
TEST(AlertVector, TheTextMessageNamesTheResourceTheOriginAndTheAlertText) {
  AlertRequest request = alert_request({"PUMP", "the pump has stopped"});
  request.names[0] = TerminatedName::terminated("FIRST.NODEA");
  request.names[1] = TerminatedName::terminated("SECOND.NODEA");
  request.names[2] = TerminatedName::terminated("THIRD.NODEA");
  Definition definition = main_definition();
  EXPECT_EQ(Built(request, definition).text_inserts,
            (std::vector<std::string>{"THIRD.NODEA", "SECOND.NODEA", "FIRST.NODEA"}));
  definition.alert_text_entry = 2;
  EXPECT_EQ(Built(request, definition).text_inserts,
            (std::vector<std::string>{"THIRD.NODEA", "SECOND.NODEA", "the pump has stopped"}));
}

// User, install and failure causes with references to a long text: more than the host product takes, but
// within what the workstation product does. A single subfield over 255 bytes fits neither.
TEST(AlertVector, CausesWithReferencesFitTheWorkstationsRoomButNotTheHostsAndNoPieceOver255) {
  AlertRequest request = alert_request({std::string(60, 'A'), std::string(251, 'B')});
  Definition definition = main_definition();
  const Reference to_first{0x82, {0x00, 0x10, 0x11}, 1};
  for (const auto& [causes, actions] : {std::pair{CauseField::user_causes, CauseField::user_actions},
                                        {CauseField::install_causes, CauseField::install_actions},
                                        {CauseField::failure_causes, CauseField::failure_actions}}) {
    definition.causes[static_cast<std::size_t>(causes)] = {{0x12A0}, {to_first, to_first, to_first}};
    definition.causes[static_cast<std::size_t>(actions)].points = {0x2000};
  }
  const Built host(request, definition);
  EXPECT_EQ(host.vector.result, msg::vector_too_long);
  EXPECT_EQ(host.logged, std::vector<std::uint16_t>{msg::vector_too_long});

  const Built workstation(request, definition, true);
  ASSERT_EQ(workstation.vector.result, rc::ok);
  EXPECT_GT(workstation.vector.bytes.size(), 512U);
  EXPECT_LE(workstation.vector.bytes.size(), 1024U);
  EXPECT_EQ(workstation.keys(),
            (std::vector<std::uint8_t>{0x92, 0x01, 0x10, 0x10, 0x93, 0x94, 0x95, 0x96, 0x98, 0x31, 0x05}));
  const Subvector user = *workstation.subvector(0x94);
  const std::vector<std::uint8_t>& bytes = workstation.vector.bytes;
  // Causes, their three references of 5 + 60 bytes each, then the actions.
  EXPECT_EQ(bytes[user.offset + 2], 4);
  EXPECT_EQ(bytes[user.offset + 3], 0x01);
  EXPECT_EQ(bytes[user.offset + 6], 65);
  EXPECT_EQ(bytes[user.offset + 7], 0x82);
  EXPECT_EQ(user.length, 2U + 4 + 3 * 65 + 4);

  definition.detailed_data = {{0x82, {0x00, 0x10, 0x11}, 2}};
  EXPECT_EQ(Built(request, definition, true).vector.result, msg::vector_too_long);
}

}  // namespace
}  // namespace qel::alerts::test
