// What the definition utilities tell the operator.
#pragma once

#include "qel/definitions/msg.h"
#include "qel/definitions/term.h"
#include "qel/refusal.h"
#include "qel/resource.h"
#include "qel/screen.h"

namespace qel::definitions {

// For the message line: what a command tells when it ends. One that cannot go on throws a Refusal, which the
// utility shows the same way.
struct Notice {
  Result message = rc::ok;
  std::vector<LogInsert> inserts;
  std::string_view field;  // gets the cursor; empty: it stays
  std::uint16_t row = 0;
};
inline Notice notice_of(Refusal refusal) {
  return {refusal.result, std::move(refusal.inserts), refusal.field, refusal.row};
}

// Refuses a name that is blank or has a blank in front of or within it.
void require_name(std::string_view raw, std::uint16_t term, std::string_view field, std::uint16_t row = 0);

// The same text as a panel or a record holds it: zero bytes count as blanks.
bool begins_blank(std::string_view raw);
bool is_blank(std::string_view raw);
// True when a blank is followed by more text.
bool has_gap(std::string_view raw);

}  // namespace qel::definitions
