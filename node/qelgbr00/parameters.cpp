/*
 * Splits the start text at commas and blanks, looks up the letter before each equals sign in a
 * table, and lets that row check and store the value. The first fault ends the reading with the
 * result of its row, so the parameters may then be partly filled. Whether a partner is needed is
 * decided at the end, when the order of the keywords no longer matters.
 */
#include "node/qelgbr00/parameters.h"

#include <algorithm>
#include <charconv>

#include "platform/files/paths.h"
#include "qel/bridge/msg.h"
#include "qel/nls.h"

namespace qel::bridge {
namespace {

std::optional<std::int16_t> number_in(std::string_view digits) {
  // Stays -1 when there are no digits or the number does not fit, as from_chars then leaves it
  // alone: "32768" is read to its end but still fails. "1x" fails because the reading stops at the
  // x.
  std::int16_t number = -1;
  const bool whole = std::from_chars(digits.begin(), digits.end(), number).ptr == digits.end();
  return whole && number >= 0 ? std::optional(number) : std::nullopt;
}

template <class Target>
bool choose(std::string_view value, std::string_view yes, std::string_view no, Target& target) {
  target = value == yes;
  return value == yes || value == no;
}

using Value = const std::string&;
struct Keyword {
  char letter;
  Result when_bad;
  bool (*take)(Value value, Parameters& parameters);
};

constexpr Keyword keywords[] = {
    {'A', msg::bad_partner,
     [](Value value, Parameters& to) {
       to.partner = value;
       return value.size() <= RESNAME::size() && QEL_VARN(value.c_str()) != rc::invalid_name;
     }},
    {'B', msg::bad_battery_option,
     [](Value value, Parameters& to) { return to.disable_battery_limit = value == "D"; }},
    {'H', msg::bad_hard_error_action,
     [](Value value, Parameters& to) { return choose(value, "R", "H", to.restart_on_hard_error); }},
    {'P', msg::bad_power_failure_action,
     [](Value value, Parameters& to) { return choose(value, "C", "U", to.stop_on_power_failure); }},
    {'W', msg::bad_watchdog_option,
     [](Value value, Parameters& to) { return choose(value, "E", "D", to.watchdog); }},
    {'G', msg::bad_glitch_time,
     [](Value value, Parameters& to) { return (to.glitch_time = number_in(value)).has_value(); }},
    {'T', msg::bad_partner_wait,
     [](Value value, Parameters& to) { return (to.partner_wait = number_in(value).value_or(0)) > 0; }},
};

}  // namespace

Result read_parameters(std::string_view text, Parameters& parameters) {
  std::string capitals = platform::upper_case(text);
  char* rest = nullptr;
  for (char* token = QEL_TOK(capitals.data(), ", ", &rest); token && *token;
       token = QEL_TOK(nullptr, ", ", &rest)) {
    const Keyword* keyword = std::ranges::find(keywords, token[0], &Keyword::letter);
    // "AB=1" finds the row for A but has a B where the equals sign belongs.
    if (keyword == std::end(keywords) || token[1] != '=') return msg::unknown_keyword;
    if (!keyword->take(token + 2, parameters)) return keyword->when_bad;
  }
  // With P=U the node goes on after a power failure, so somebody has to be told of it.
  return !parameters.stop_on_power_failure && parameters.partner.blank() ? msg::partner_needed : rc::ok;
}

}  // namespace qel::bridge
