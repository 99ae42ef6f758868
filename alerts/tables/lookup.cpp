/*
 * Finds the definition of an alert request in two keyed tables. nm_lookup_filter goes first: it
 * reads the filter record by alert number and turns its nibbles into codes_. For the same request,
 * nm_read_definition then uses those codes to build a search key, scan the alert's definitions and
 * keep the one with the lowest match score. Both go through a Table object, which repeats an open
 * or keyed read while the queue is not ready and closes the queue when it goes out of scope, so
 * early returns need no clean-up of their own.
 */
#include "alerts/tables/lookup.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "alerts/tables/messages.h"
#include "qel/queues.h"
#include "qel/resource.h"
#include "qel/templates.h"

namespace qel::alerts {
namespace {

constexpr std::uint16_t table_priority = 20;
constexpr unsigned filter_open_option = 0, definition_open_option = 1;
constexpr unsigned text_key_codes = 5;  // codes 0 to 4
constexpr std::size_t second_number_position = position_count - 1;
// Ten positions at 16 each give at most 160, so 161 lies above any real score. Codes in use end at
// 14, so a limit of 16 holds none of them back until a wildcard is met.
constexpr unsigned worst_score = 161, no_wildcard_yet = 16, wildcard_score = 16;
constexpr unsigned filtered_numbers = 10'000, highest_filtered_number = filtered_numbers - 1;

bool not_ready_to_open(Result result) { return result == rc::queue_busy || result == rc::queue_not_ready; }
bool not_ready_to_read(Result result) { return result == rc::queue_busy || result == rc::element_held; }
// An empty table counts as a missing record, not as a failed call.
bool no_record(Result result) { return result == rc::no_such_key || result == rc::keyed_queue_empty; }

// A to E become the text-key codes 0 to 4 and 0 to 9 become 5 to 14, so text keys rank before
// numeric parts; F gives 15.
unsigned code_of(unsigned nibble) {
  if (nibble >= 0xA && nibble <= 0xE) return nibble - 0xA;
  if (nibble <= 9) return nibble + first_numeric_code;
  return unused_position;
}

bool is_text_key(unsigned code) { return code < text_key_codes; }

// Five decimal digits into group `position`.
void put_number(DefinitionKey& key, std::size_t position, unsigned number) {
  // Filled from the last digit backwards, so 1234 becomes 01234 and digits above the fifth are
  // lost.
  for (std::size_t digit = group_digits; digit-- > 0; number /= 10)
    set_nibble(key.groups.bytes, position * group_digits + digit, number % 10);
}

// The digits that begin the text, at most five, right-aligned.
void put_digits(DefinitionKey& key, std::size_t position, std::string_view text, const DigitSet& digits) {
  std::vector<unsigned> read;
  while (read.size() < group_digits) {
    const auto digit = digits.read(text);
    if (!digit) break;
    read.push_back(digit->value);
    text.remove_prefix(digit->length);
  }
  // With A and 1 read for position 3, the first nibble is 3 * 5 + 5 - 2 = 18 and the group ends in
  // A1. If nothing was read, the group is left as it was.
  const std::size_t first = position * group_digits + group_digits - read.size();
  for (std::size_t i = 0; i < read.size(); ++i) set_nibble(key.groups.bytes, first + i, read[i]);
}

// Offset and length come from the request, so both are cut to the text area; an offset past its
// end gives an empty text.
std::string_view entry_text(const AlertRequest& request, std::size_t entry) {
  const AlertText& text = request.texts[entry];
  const std::size_t offset = std::min<std::size_t>(text.offset, request.text_area.size());
  const std::size_t length = std::min<std::size_t>(text.length, request.text_area.size() - offset);
  return request.text_area.raw().substr(offset, length);
}

bool group_is_wildcard(const DefinitionKey& key, std::size_t position) {
  for (std::size_t digit = 0; digit < group_digits; ++digit)
    if (nibble_at(key.groups.bytes, position * group_digits + digit) != 0) return false;
  return true;
}

bool groups_equal(const DefinitionKey& a, const DefinitionKey& b, std::size_t position) {
  for (std::size_t digit = 0; digit < group_digits; ++digit) {
    const std::size_t at = position * group_digits + digit;
    if (nibble_at(a.groups.bytes, at) != nibble_at(b.groups.bytes, at)) return false;
  }
  return true;
}

// Which text key each text-key position fills: the first such position the first key, and so on.
std::array<std::size_t, position_count> text_key_slots(const PositionCodes& codes) {
  std::array<std::size_t, position_count> slots{};
  std::size_t next = 0;
  // Slots are handed out without a bound, so the codes may hold at most text_key_count text keys;
  // nm_lookup_filter refuses a filter with more. Other positions keep 0, which is no slot of
  // theirs.
  for (std::size_t position = 0; position < position_count; ++position)
    if (is_text_key(codes[position])) slots[position] = next++;
  return slots;
}

Template definition_template() {
  // The 27 octets are the alert number and the groups, and the 358 are what follows the 283-byte
  // key. With 6 and 250 characters between them they add up to 641, the size of the record, and
  // must change along with it.
  constexpr std::size_t leading_octets = 27, trailing_octets = 358;
  return Template()
      .add(DataType::octets, leading_octets)
      .add(DataType::characters, sizeof(DefinitionKey::identifier))
      .add(DataType::characters, text_key_count * text_key_length)
      .add(DataType::octets, trailing_octets);
}

// Covers the 33 bytes of definition_queue_key_length and must stay in step with it.
Template definition_key_template() {
  constexpr std::size_t leading_octets = 27;
  return Template()
      .add(DataType::octets, leading_octets)
      .add(DataType::characters, sizeof(DefinitionKey::identifier));
}

}  // namespace

Bytes<2> packed_alert_number(unsigned number) {
  Bytes<2> packed;
  // 4711 is packed as 47 11; digits above the fourth are lost, so 14711 would give the same key.
  for (std::size_t digit = 4; digit-- > 0; number /= 10) set_nibble(packed.bytes, digit, number % 10);
  return packed;
}

DefinitionKey search_key_for(const AlertRequest& request, const PositionCodes& codes,
                             const DigitSet& digits) {
  DefinitionKey key;
  key.alert_number = packed_alert_number(request.alert_number);
  key.identifier = "";
  for (auto& text_key : key.text_keys) text_key = "";
  const auto slots = text_key_slots(codes);
  // A negative count gives no entries, and too large a count is cut to most_inserts.
  const auto entries = static_cast<std::size_t>(std::clamp<int>(request.text_count, 0, most_inserts));
  for (std::size_t position = 0; position < entries; ++position) {
    const unsigned code = codes[position];
    const unsigned kind = request.texts[position].kind;
    if (code == unused_position) continue;
    if (is_text_key(code)) {
      // The slot follows the order of positions, not the code: with codes 3, 5, 1 the first text
      // fills key 0 and the third fills key 1.
      key.text_keys[slots[position]] =
          kind != 0 ? std::to_string(kind) : std::string(entry_text(request, position));
    } else if (kind != 0) {
      put_number(key, position, kind);
    } else {
      put_digits(key, position, entry_text(request, position), digits);
    }
  }
  // The second number is not one of the texts, so it is filled in whatever text_count says.
  if (codes[second_number_position] < unused_position)
    put_number(key, second_number_position, request.second_number);
  return key;
}

std::optional<unsigned> match_score(const DefinitionKey& record, const DefinitionKey& search,
                                    const PositionCodes& codes) {
  const auto slots = text_key_slots(codes);
  // lowest_wildcard is the lowest code among the wildcards passed so far that stood in for a
  // different value. A specific value counts only while its code is below that, so the order of
  // positions matters.
  unsigned lowest_wildcard = no_wildcard_yet, score = 0;
  for (std::size_t position = 0; position < position_count; ++position) {
    const unsigned code = codes[position];
    if (code == unused_position) {
      score += unused_position;
      continue;
    }
    bool equal = false, wildcard = false;
    if (is_text_key(code)) {
      const auto& text = record.text_keys[slots[position]];
      equal = text.raw() == search.text_keys[slots[position]].raw();
      wildcard = text.blank();
    } else {
      equal = groups_equal(record, search, position);
      wildcard = group_is_wildcard(record, position);
    }
    // With codes 5 and 6 and eight unused positions (120), an exact match scores 131 and a
    // wildcard on code 6 scores 5 + 16 + 120 = 141. A wildcard on code 5 rules out a specific
    // value on code 6, even an equal one.
    if (equal && code < lowest_wildcard) {
      score += code;
    } else if (wildcard) {
      score += wildcard_score;
      // A blank or zero part that equals the search key stands in for nothing, so it does not
      // lower the limit.
      if (!equal) lowest_wildcard = std::min(lowest_wildcard, code);
    } else {
      return std::nullopt;
    }
  }
  return score;
}

// An open table, which is closed on every way out.
class AlertLookup::Table {
 public:
  Table(AlertLookup& lookup, std::string_view name, unsigned option)
      : lookup_(lookup), name_(name), option_(option), call_(lookup.settings_.own_name, name) {
    call_.priority = table_priority;
  }
  // The result of this close is dropped, though close itself logs a failure.
  ~Table() {
    if (open_) close();
  }

  std::string_view name() const { return name_; }
  Call& call() { return call_; }

  // tables_unreachable is passed on without an error entry here; other failures are logged and
  // become call_failed.
  Result open() {
    QueueOpen open{};
    open.mode = static_cast<std::uint16_t>(option_);
    const Result result = reach(MessageType::tq_open, not_ready_to_open, [&] {
      call_.work_area = nullptr;
      return QEL_TQ_OPEN(&call_, &open);
    });
    if (result == rc::ok) {
      handle_ = open.handle;
      open_ = true;
    } else if (result != msg::tables_unreachable) {
      log(MessageType::tq_open, msg::call_failed, {.number = result});
      return msg::call_failed;
    }
    return result;
  }

  // Gives back the queue's own result code, because the caller treats a missing record differently
  // from a failed call.
  Result read(ByteView key, ByteSpan record) {
    QueueRead read{handle_, static_cast<std::uint32_t>(record.size()), record.data(),
                   nullptr, static_cast<std::uint16_t>(key.size()),    const_cast<std::byte*>(key.data()),
                   0};
    return reach(MessageType::tq_read, not_ready_to_read, [&] {
      call_.work_area = nullptr;
      return QEL_TQ_READ(&call_, &read);
    });
  }

  // Runs once, without the repeats of reach. The conversion is attached to the shared call block
  // for this call alone, so the later close does not carry it.
  Result next(ByteSpan key, ByteSpan record, bool first, TemplateOptions* conversion) {
    QueueReadNext next{{handle_, static_cast<std::uint32_t>(record.size()), record.data(), nullptr,
                        static_cast<std::uint16_t>(key.size()), key.data(), 0},
                       first ? std::uint16_t{1} : std::uint16_t{0}};
    call_.work_area = conversion;
    const Result result = QEL_TQ_GETNEXT(&call_, &next);
    call_.work_area = nullptr;
    return result;
  }

  Result close() {
    // Cleared before the call, so that the destructor does not repeat a failed close.
    open_ = false;
    QueueHandle handle{handle_};
    const Result result = QEL_TQ_CLOSE(&call_, &handle);
    if (result == rc::ok) return rc::ok;
    log(MessageType::tq_close, msg::call_failed, {.number = result});
    return msg::call_failed;
  }

  void log(Operation operation, std::uint16_t message, LogDetails details) const {
    details.origin = lookup_.settings_.own_name;
    details.destination = name_;
    log_as(lookup_.settings_.own_name, operation, message, details);
  }

 private:
  template <class NotReady, class Attempt>
  Result reach(Operation operation, NotReady not_ready, Attempt attempt) {
    const LookupSettings& settings = lookup_.settings_;
    // Ends when an attempt gives another result or no further pause is possible. retry_limit does
    // not end it but sets how many pauses pass between warnings: 3 warns after the third and sixth
    // pause, 0 after each one. With a delay other than 0, settings.pause must be set, as calling
    // an empty std::function throws.
    for (unsigned waits = 0;;) {
      const Result result = attempt();
      if (!not_ready(result)) return result;
      if (settings.retry_delay == 0 || !settings.pause(static_cast<Timeout>(settings.retry_delay) * 1000))
        return msg::tables_unreachable;
      if (++waits >= std::max(settings.retry_limit, 1U)) {
        log(operation, msg::table_not_ready, {.log_class = LogClass::warning, .central_copy = false});
        waits = 0;
      }
    }
  }

  AlertLookup& lookup_;
  std::string name_;
  unsigned option_;
  Call call_;
  std::uint32_t handle_ = 0;
  bool open_ = false;
};

Result AlertLookup::nm_lookup_filter(const AlertRequest& request) {
  // Codes of the previous request must not survive an early return.
  codes_.fill(unused_position);
  const unsigned number = request.alert_number;
  // A filter names its alert in four packed digits, so a larger number has none; a key of its last four
  // digits would take another alert's filter and definitions.
  const bool filterable = number <= highest_filtered_number;
  // 12345 is written as the digit 1 followed by 2345, while 42 becomes 0042.
  number_text_ = (filterable ? "" : settings_.digits.write(number / filtered_numbers)) +
                 settings_.digits.four_digits(number);
  const Bytes<2> key = packed_alert_number(number);

  Table table(*this, settings_.filter_table, filter_open_option);
  if (const Result result = table.open()) return result;
  MessageFilterRecord record{};
  // A number above 9999 takes the path of a missing record: it is logged as no_filter_record and
  // ends in call_failed.
  const Result read = filterable ? table.read(bytes_of(key), writable_bytes_of(record)) : rc::no_such_key;
  if (read == msg::tables_unreachable) return read;
  // A record marked not_defined ends the look-up without a log entry, unlike an absent one.
  if (read == rc::ok && record.override == Override::not_defined) return rc::no_such_key;
  if (no_record(read)) {
    table.log(MessageType::tq_read, msg::no_filter_record,
              {.inserts = {logging::insert::network_settings, number_text_}});
    return msg::call_failed;
  }
  if (read != rc::ok) {
    table.log(MessageType::tq_read, msg::call_failed, {.number = read});
    return msg::call_failed;
  }

  unsigned text_keys = 0;
  for (std::size_t position = 0; position < position_count; ++position) {
    codes_[position] = code_of(nibble_at(record.positions.bytes, position));
    if (is_text_key(codes_[position])) ++text_keys;
  }
  // text_key_slots would otherwise hand out a sixth slot, past the end of text_keys.
  if (text_keys > text_key_count) {
    table.log(op::none, msg::too_many_text_keys, {.inserts = {number_text_}});
    return msg::too_many_text_keys;
  }
  // The last position belongs to the second number, which search_key_for writes into a digit
  // group, while match_score would compare a text key for such a code.
  if (is_text_key(codes_[second_number_position])) {
    table.log(op::none, msg::malformed_field,
              {.inserts = {insert::position_code, number_text_, std::string()}});
    return msg::malformed_field;
  }
  // A failed close fails the look-up too, although codes_ is already filled.
  return table.close();
}

Result AlertLookup::search(Table& table, const AlertRequest& request, AlertDefinitionRecord& best) {
  const DefinitionKey wanted = search_key_for(request, codes_, settings_.digits);
  const Template layout = definition_template(), key_layout = definition_key_template();
  TemplateOptions key_options = key_layout.options();
  TemplateOptions conversion = layout.options();
  conversion.aligned = 1;
  conversion.second = &key_options;

  // The scan starts from the alert number followed by zeros, the lowest key this alert can have.
  std::array<std::byte, definition_queue_key_length> key{};
  std::memcpy(key.data(), &wanted.alert_number, sizeof wanted.alert_number);
  // No position scores below its own code, so a record that reaches this sum cannot be beaten and
  // the scan may stop.
  const unsigned exact = std::accumulate(codes_.begin(), codes_.end(), 0U);
  unsigned best_score = worst_score;
  for (bool first = true;; first = false) {
    AlertDefinitionRecord record{};
    const Result read = table.next(key, writable_bytes_of(record), first, &conversion);
    if (read == rc::end_of_queue || read == rc::keyed_queue_empty) break;
    // The start key need not exist in the queue, so no_such_key is accepted like ok and the record
    // is examined.
    if (read != rc::ok && read != rc::no_such_key) {
      table.log(MessageType::tq_getnext, msg::call_failed, {.number = read});
      return msg::call_failed;
    }
    // Relies on records coming in key order: a different alert number means this alert's
    // definitions are past.
    if (std::memcmp(&record.key.alert_number, &wanted.alert_number, sizeof wanted.alert_number) != 0) break;
    const auto score = match_score(record.key, wanted, codes_);
    // On equal scores the record read first stays.
    if (score && *score < best_score) {
      best_score = *score;
      best = record;
      if (*score == exact) break;
    }
  }
  return best_score < worst_score ? rc::ok : rc::no_such_key;
}

// Needs codes_ and number_text_ as nm_lookup_filter left them for the same request.
Result AlertLookup::nm_read_definition(const AlertRequest& request) {
  definition_ = {};
  Table table(*this, settings_.definition_table, definition_open_option);
  if (const Result result = table.open()) return result;
  AlertDefinitionRecord best{};
  if (const Result result = search(table, request, best)) return result;
  // The mark is checked on the best match alone, so a not_defined record hides a more general one
  // that is defined.
  if (best.override == Override::not_defined) return rc::no_such_key;

  // Serves both as the callback of read_definition_record and for the failure it returns;
  // inconsistent_definition is logged as a warning, other results as errors.
  const auto report = [&](const Problem& problem) {
    const bool warning = problem.result == msg::inconsistent_definition;
    table.log(op::none, static_cast<std::uint16_t>(problem.result),
              {.log_class = warning ? LogClass::warning : LogClass::error,
               .inserts = {problem.insert, number_text_, definition_.identifier}});
  };
  const std::optional<Problem> failure = read_definition_record(best, definition_, report);
  if (failure) {
    report(*failure);
    return failure->result;
  }
  return table.close();
}

}  // namespace qel::alerts
