// Translation between code sets. Host text marks each run of double-byte characters with a shift-out byte
// before it and a shift-in byte behind it.
#include <algorithm>
#include <optional>
#include <utility>

#include "core/qelnls/code_page.h"
#include "core/qelnls/code_sets.h"
#include "core/qelnls/conversion_tables.h"

namespace qel {
namespace {

using namespace nls;

// Counts are in bytes. They part ways as soon as shift bytes are added or dropped, so taken tells
// how far the source was consumed and written how much of the target counts.
struct Outcome {
  Result result = rc::ok;
  std::size_t written = 0;
  std::size_t taken = 0;
};

// Stops at the shorter of the two lengths, so a source that does not fit still leaves its
// beginning in the target along with the error. A null map copies the bytes unchanged.
Outcome map_bytes(std::string_view source, std::span<char> target, const std::uint8_t* map) {
  const std::size_t count = std::min(source.size(), target.size());
  for (std::size_t i = 0; i < count; ++i)
    target[i] = map ? static_cast<char>(map[byte_at(&source[i])]) : source[i];
  return {count < source.size() ? rc::translation_too_long : rc::ok, count, count};
}

// Both bytes of an entry must lie inside the table, or the pair becomes two missing characters. In
// a table of 10 bytes, offset 8 is the last to yield an entry. Callers pass the table size itself
// as the offset to ask for the missing character.
void look_up(std::span<const std::uint8_t> table, std::size_t offset, char* pair, char missing) {
  pair[0] = offset + 1 < table.size() ? static_cast<char>(table[offset]) : missing;
  pair[1] = offset + 1 < table.size() ? static_cast<char>(table[offset + 1]) : missing;
}

std::span<const std::uint8_t> conversion_table(const NlsSegment& data, int index) {
  return {data.conversion_tables[index].get(), data.conversion_table_sizes[index]};
}

// Replaces the two bytes in place, which is why the code is read before anything is stored.
void pc_character_to_host(const NlsSegment& data, char* pair) {
  const WideChar code = wide(byte_at(pair), byte_at(pair, 1));
  const LeadByteRange first = data.translation_lead_bytes[0], second = data.translation_lead_bytes[1];
  auto table = conversion_table(data, 0);
  // For Japan one table serves both directions, and its host part starts at this offset. Cutting
  // that part off makes a too large offset end in blanks instead of bytes meant for the other
  // direction.
  if (data.country == japan) table = table.first(japanese_host_table_start);
  // Out of range on purpose of the lookup: a lead byte that matches no range below keeps this
  // offset and yields two host blanks.
  std::size_t offset = table.size();
  if (byte_at(pair) >= first.first && byte_at(pair) <= first.last) {
    offset = pc_offset(code, first.first, first_range_bias);
  } else if (data.country == japan) {
    offset = pc_offset(code, second.first, second_range_bias);
  }
  look_up(table, offset, pair, host_blank);
}

// The highest accepted host code depends on the country, and a code outside the range becomes two
// PC blanks. Japan reads the tail of table 0, the other countries table 1.
void host_character_to_pc(const NlsSegment& data, WideChar code, char* pair) {
  const WideChar last_code =
      data.country == japan || data.country == china ? last_host_code_short_range : last_host_code_long_range;
  const auto table = data.country == japan ? conversion_table(data, 0).subspan(japanese_host_table_start)
                                           : conversion_table(data, 1);
  look_up(table, code >= first_host_code && code <= last_code ? host_offset(code) : table.size(), pair, ' ');
}

// Copies PC text with its shift bytes, as far as it fits, and closes a run that is left open.
Outcome insert_shifts(const CodePage& page, std::string_view source, std::span<char> target) {
  Outcome outcome;
  std::size_t &written = outcome.written, &taken = outcome.taken;
  bool open = false, half = false;
  // A turn writes one byte, either a shift that takes nothing from the source or a source byte.
  // With a target of 5 bytes, one single-byte character, one double-byte character and another
  // single-byte one fill it as character, shift-out, pair, shift-in; 3 of the 4 source bytes are
  // taken and the result is translation_too_long.
  while (taken < source.size() && written < target.size()) {
    const char byte = source[taken];
    // Tested only at the start of a character, since a trail byte may have a value that also
    // serves as a lead byte.
    if (!half && page.is_lead(byte) != open) {
      open = !open;
      target[written++] = open ? shift_out : shift_in;
      continue;
    }
    // A shift code inside the PC text would be read as a real shift by pc_to_host, so it is
    // replaced here.
    target[written++] = byte == shift_out || byte == shift_in ? '?' : byte;
    half = open && !half;
    ++taken;
  }
  if (taken < source.size()) outcome.result = rc::translation_too_long;
  if (!open) return outcome;

  // The text or the target ended between lead and trail byte. The lone lead byte gives its place
  // to the shift-in, so the length stays the same. A translation_too_long found above is kept.
  if (half) {
    target[written - 1] = shift_in;
    if (outcome.result == rc::ok) outcome.result = rc::character_cut;
  } else if (written < target.size()) {
    target[written++] = shift_in;
  } else {
    // No room for the shift-in: a bare shift-out goes, or else the last character and the byte before it.
    const std::size_t dropped = target[written - 1] == shift_out ? 1 : 3;
    std::ranges::fill(target.last(dropped), ' ');
    written -= dropped;
    outcome.result = rc::translation_too_long;
  }
  return outcome;
}

// For a double-byte page the work takes two passes: insert_shifts lays the PC text with its shifts
// into the target, then the loop translates it there. The second pass never changes the length,
// and an error from the first is returned only after the part that fitted is translated.
Outcome pc_to_host(const CodePage& page, std::string_view source, std::span<char> target) {
  const NlsSegment& data = page.data();
  if (!page.double_byte()) return map_bytes(source, target, data.pc_to_host.data());
  Outcome outcome = insert_shifts(page, source, target);
  bool open = false;
  for (std::size_t i = 0; i < outcome.written; ++i) {
    if (target[i] == shift_out || target[i] == shift_in) {
      open = target[i] == shift_out;
    } else if (!open) {
      target[i] = static_cast<char>(data.pc_to_host[byte_at(&target[i])]);
    } else if (data.conversion_tables_loaded == 0) {
      // Only the bytes before this one are translated, so written is cut back to them. They
      // include the shift-out just passed.
      return {rc::no_double_byte_tables, i, outcome.taken};
    } else {
      // This increment and the one in the loop header step over both bytes. The translated trail
      // byte is thus never mistaken for a shift.
      pc_character_to_host(data, &target[i++]);
    }
  }
  return outcome;
}

// Shift bytes are checked and dropped, so the PC text is never longer than the host text. On an
// error the counts stop at the byte or character that caused it, and what was written before it
// stays valid.
Outcome host_to_pc(const CodePage& page, std::string_view source, std::span<char> target) {
  const NlsSegment& data = page.data();
  if (!page.double_byte()) return map_bytes(source, target, data.host_to_pc.data());
  std::size_t written = 0, taken = 0;
  bool open = false;
  while (taken < source.size()) {
    const char byte = source[taken];
    if (byte == shift_out || byte == shift_in) {
      // Tables are demanded only when a double-byte run begins, so text without such runs can be
      // translated while none are loaded.
      if (byte == shift_out && data.conversion_tables_loaded == 0)
        return {rc::no_double_byte_tables, written, taken};
      // True for a shift-out within a run and for a shift-in outside one.
      if (open == (byte == shift_out)) return {rc::shifts_out_of_turn, written, taken};
      open = !open;
      ++taken;
      continue;
    }
    const std::size_t width = open ? 2 : 1;
    // Both limits are tested for the whole character before anything is stored, so a pair is never
    // split. With one byte of room left in a run, the pair stays untaken.
    if (taken + width > source.size()) return {rc::character_cut, written, taken};
    if (written + width > target.size()) return {rc::translation_too_long, written, taken};
    if (open) {
      host_character_to_pc(data, wide(byte, source[taken + 1]), &target[written]);
    } else {
      target[written] = static_cast<char>(data.host_to_pc[byte_at(&byte)]);
    }
    written += width;
    taken += width;
  }
  // A run still open at the end is reported, but the text has been translated in full and the
  // counts cover it.
  return {open ? rc::shift_in_missing : rc::ok, written, taken};
}

// Chooses the direction for a pair of code sets. When neither side can reach the other directly,
// it calls itself twice, with the code page in effect as the stop between.
Outcome translate(const CodePage& page, std::uint16_t from, std::uint16_t to, std::string_view source,
                  std::span<char> target) {
  const std::uint16_t pc = page.data().code_page_in_effect;
  switch (translation_between(from, to)) {
    case Translation::same:
      return map_bytes(source, target, nullptr);
    case Translation::pc_to_host:
      return pc_to_host(page, source, target);
    case Translation::host_to_pc:
      return host_to_pc(page, source, target);
    // Nothing is written for such a pair, yet the source counts as taken and the result is ok.
    case Translation::accepted:
      return {.taken = source.size()};
    case Translation::through_pc: {
      // Without this test a leg equal to the whole request would call itself without end.
      if (pc == from || pc == to) break;
      // The intermediate text gets no more room than the target, so it must fit that size even if
      // the final text would be shorter.
      std::string between(target.size(), '\0');
      const Outcome first = translate(page, from, pc, source, between);
      // The target is still untouched at this point, hence a written count of 0.
      if (first.result != rc::ok) return {first.result, 0, first.taken};
      const Outcome second = translate(page, pc, to, {between.data(), first.written}, target);
      // The second leg counts its taken bytes in the intermediate text, so the caller gets the
      // count of the first leg, which refers to the source.
      return {second.result, second.written, first.taken};
    }
    case Translation::not_supported:
      break;
  }
  return {rc::code_sets_not_supported};
}

// If both code sets are unknown, the source is the one reported.
Result check_code_sets(std::uint16_t source, std::uint16_t target) {
  if (!is_code_set(source)) return nls_rc::unknown_source_code_set;
  return is_code_set(target) ? rc::ok : nls_rc::unknown_target_code_set;
}

// Follows the run rule of insert_shifts without writing. The step uses the width of the character
// just seen, because the body updates open first. A pair between two single-byte characters gives
// 2; a pair alone gives 1 for its start and 1 from the open run added at the end.
std::size_t shifts_needed(const CodePage& page, std::string_view text) {
  std::size_t shifts = 0;
  bool open = false;
  for (std::size_t i = 0; i < text.size(); i += open ? 2 : 1) {
    if (page.is_lead(text[i]) != std::exchange(open, page.is_lead(text[i]))) ++shifts;
  }
  return shifts + open;
}

// The source blank is stripped from the end of a field, the target blank fills it up again.
struct Blanks {
  char source, target;
};

// An empty result means that no blank is defined for the pair, which QEL_XLAT_TBLNK answers with
// bad_argument. The representation matters only when both code sets are equal.
std::optional<Blanks> blanks_between(const NlsSegment& data, std::uint16_t from, std::uint16_t to) {
  const bool host_like = data.representation == 1 || data.representation == 2 || data.representation == 4;
  if (from == data.pc_code_page && to == data.host_code_page) return Blanks{' ', host_blank};
  if (from == data.host_code_page && to == data.pc_code_page) return Blanks{host_blank, ' '};
  if (from == to) return host_like ? Blanks{host_blank, host_blank} : Blanks{' ', ' '};
  if (from == data.exchange_code_set || to == data.exchange_code_set) return Blanks{' ', ' '};
  return std::nullopt;
}

}  // namespace

// Early returns leave both counts untouched; once translate has run they are set even on failure.
// Either pointer may be null.
Result QEL_XLAT_SOSI(std::uint16_t source_set, const char* source, std::uint16_t source_length,
                     std::uint16_t target_set, std::uint16_t target_size, char* target,
                     std::uint16_t* written, std::uint16_t* taken, TextLength mode) noexcept {
  if (!source || !target || mode > TextLength::given) return nls_rc::bad_argument;
  const CodePage page;
  const std::uint16_t pc = page.data().code_page_in_effect;
  // Code pages in this range may go on without the loaded tables.
  if (page.data().ae_tables_loaded == 0 && (pc < euc_japanese || pc > euc_korean))
    return rc::no_translation_tables;
  if (const Result unknown = check_code_sets(source_set, target_set)) return unknown;

  // In terminated mode the terminator is translated too, if it lies within source_length: "AB" in
  // a field of 10 gives 3 bytes, a field of 10 without a null gives 10.
  const std::size_t length = mode == TextLength::given
                                 ? source_length
                                 : std::min<std::size_t>(strnlen(source, source_length) + 1, source_length);
  // A copy, since callers translate in place.
  const Outcome outcome =
      translate(page, source_set, target_set, std::string(source, length), {target, target_size});
  if (written) *written = outcome.written;
  if (taken) *taken = outcome.taken;
  return outcome.result;
}

// The length is input in given mode and output in both modes. In terminated mode it is first
// replaced by the text length including the terminator.
Result QEL_COUNT_XLATSTR(std::uint16_t source_set, const char* text, std::uint16_t target_set,
                         std::uint16_t* length, TextLength mode) noexcept {
  if (!text || !length || mode > TextLength::given) return nls_rc::bad_argument;
  if (const Result unknown = check_code_sets(source_set, target_set)) return unknown;
  if (mode == TextLength::terminated) *length = std::strlen(text) + 1;
  // The view keeps the original length, so the changes to *length below do not affect the scan.
  const std::string_view source(text, *length);
  const CodePage page;
  const Translation translation = translation_between(source_set, target_set);
  // A translation in two legs is refused here, although QEL_XLAT_SOSI can perform it.
  if (translation == Translation::through_pc || translation == Translation::not_supported) {
    return rc::code_sets_not_supported;
  }
  if (translation == Translation::pc_to_host) *length += shifts_needed(page, source);
  if (translation != Translation::host_to_pc || !page.double_byte()) return rc::ok;
  bool open = false;
  for (const char byte : source) {
    if (byte != shift_out && byte != shift_in) continue;
    // The exchange yields the state before this shift. A shift-out must find the run closed and a
    // shift-in must find it open. For a shift-out, a pair and a shift-in, the length falls from 4
    // to 2.
    if (std::exchange(open, !open) == (byte == shift_out)) return rc::shifts_out_of_turn;
    --*length;
  }
  return rc::ok;
}

Result QEL_XLAT(std::uint16_t source_page, const char* source, std::uint16_t length,
                std::uint16_t target_page, std::uint16_t target_size, char* target,
                std::uint16_t* written) noexcept {
  // As the target must hold the full length, map_bytes cannot run short below and its result is
  // not looked at.
  if (!source || !target || target_size < length) return nls_rc::bad_argument;
  const NlsSegment& data = segment();
  const std::uint8_t* map = nullptr;
  if (source_page != target_page) {
    if (data.ae_tables_loaded == 0) return rc::no_translation_tables;
    // The source page fixes the direction, and the target must then be the other page of the
    // segment.
    const bool from_pc = source_page == data.pc_code_page;
    if (!from_pc && source_page != data.host_code_page) return nls_rc::unknown_source_code_set;
    if (target_page != (from_pc ? data.host_code_page : data.pc_code_page))
      return nls_rc::unknown_target_code_set;
    map = from_pc ? data.pc_to_host.data() : data.host_to_pc.data();
  }
  // A translation ends at the first null, while a plain copy between equal pages takes the full
  // length, nulls included.
  std::size_t count =
      map_bytes({source, map ? strnlen(source, length) : length}, {target, target_size}, map).written;
  // The terminator is stored directly instead of going through the map, and it is counted: "ABC"
  // with a length of 8 gives 4 bytes written.
  if (count < length) target[count++] = '\0';
  if (written) *written = count;
  return rc::ok;
}

// Strips the padding of a fixed-width field, translates what remains and pads the target to the
// same length. The padding is done even if the translation fails.
Result QEL_XLAT_TBLNK(const char* source, char* target, std::uint16_t length, std::uint16_t source_set,
                      std::uint16_t target_set, FieldFill fill) noexcept {
  const CodePage page;
  auto blanks = blanks_between(page.data(), source_set, target_set);
  if (!source || !target || !blanks) return nls_rc::bad_argument;
  if (fill == FieldFill::zeros) blanks->target = '\0';

  // Working on a copy leaves the source unchanged and lets source and target be the same field.
  std::string field(source, length);
  // Host text has no lead bytes.
  if (blanks->source == ' ') page.make_whole(field);
  std::string_view text = field;
  if (fill != FieldFill::as_source) text = text.substr(0, text.find('\0'));
  // The size is passed explicitly below, since the null is one of the two characters to strip.
  const char padding[] = {blanks->source, '\0'};
  // For a field of padding alone the search returns npos, and adding 1 wraps it to 0, which leaves
  // an empty text.
  text = text.substr(0, text.find_last_not_of({padding, sizeof padding}) + 1);

  std::uint16_t written = text.size();
  Result result = rc::ok;
  if (source_set == target_set) {
    text.copy(target, written);
  } else {
    // Stays 0 if the call returns before translating, so the loop below then fills the whole
    // field.
    written = 0;
    result = QEL_XLAT_SOSI(source_set, text.data(), text.size(), target_set, length, target, &written,
                           nullptr, TextLength::given);
  }
  for (std::size_t i = written; i < length; ++i) {
    // With as_source, nulls in the stripped tail stay where they were and blanks become target
    // blanks. Positions before the end of the text are excluded: they can be reached when dropped
    // shifts made the result shorter, and they held text, not padding.
    const bool kept = fill == FieldFill::as_source && i >= text.size() && field[i] != blanks->source;
    target[i] = kept ? field[i] : blanks->target;
  }
  // This form needs a target of length + 1 bytes.
  if (fill == FieldFill::blanks_terminated) target[length] = '\0';
  return result;
}

}  // namespace qel
