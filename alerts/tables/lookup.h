// The look-up of an alert request in the two alert tables: the message filter says how the request's
// inserts form the key, and the definition that matches that key best says what the alert is.
//
// One AlertLookup per thread. Both tables are opened and closed again for each request.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "alerts/tables/definition.h"
#include "alerts/tables/digits.h"
#include "alerts/tables/messages.h"
#include "qel/alert_request.h"

namespace qel::alerts {

// The rank of a position: 0 to 4 a text key, 5 to 14 a numeric key part, 15 not used.
using PositionCodes = std::array<unsigned, position_count>;
inline constexpr unsigned unused_position = 15, first_numeric_code = 5;

struct LookupSettings {
  std::string own_name;
  std::string filter_table;
  std::string definition_table;
  unsigned retry_limit = 0;
  unsigned retry_delay = 0;  // seconds; 0 gives up at once
  DigitSet digits;
  // Sleeps up to the time given while a table is not ready; false when the resource is stopping.
  std::function<bool(Timeout)> pause;
};

// The search key that a request's texts and numbers make under the position codes.
DefinitionKey search_key_for(const AlertRequest& request, const PositionCodes& codes, const DigitSet& digits);

// A definition's score against the search key (lower is better), or nothing when it does not match.
std::optional<unsigned> match_score(const DefinitionKey& record, const DefinitionKey& search,
                                    const PositionCodes& codes);

class AlertLookup {
 public:
  explicit AlertLookup(LookupSettings settings) : settings_(std::move(settings)) {}

  // Both give 0 to go on, msg::tables_unreachable, or a result that drops the request (logged, except 401).
  Result nm_lookup_filter(const AlertRequest& request);
  Result nm_read_definition(const AlertRequest& request);

  const PositionCodes& codes() const { return codes_; }
  const Definition& definition() const { return definition_; }
  // The alert number as the node writes it, for messages.
  const std::string& alert_number_text() const { return number_text_; }

 private:
  class Table;
  Result search(Table& table, const AlertRequest& request, AlertDefinitionRecord& best);

  LookupSettings settings_;
  PositionCodes codes_{};
  Definition definition_;
  std::string number_text_;
};

// The packed four digits of an alert number.
Bytes<2> packed_alert_number(unsigned number);

}  // namespace qel::alerts
