/*
 * Turns the key set, view, menu and data blocks of a screen source into records. Keys and views
 * are read word by word into one record, and what depends on several words is checked once they
 * are all in. Data blocks take a longer way: DataParser places the fields by offset, refuses
 * overlaps, adds the index words that arrays need, and fills the holes so that the fields cover
 * the whole length. DataDefinition::records then cuts that list into numbered records. A mistake
 * in the source ends the parse with an exception, so no half-read block is returned.
 */
#include "operator/screen_tool/blocks.h"

#include <map>

namespace qel::screens {

using namespace definitions;
using dialog::Block;
using dialog::Line;
using dialog::SourceError;
using dialog::Words;

namespace {

constexpr int largest_offset = UINT16_MAX;
constexpr std::size_t most_data_records = 100;

// Records are shown in the node's code page, whichever that is.
template <std::size_t N>
void take_text(Words& words, Text<N>& field) {
  const std::string text = words.text();
  if (text.size() > N) words.fail("\"" + text + "\" is longer than " + std::to_string(N) + " characters");
  if (std::ranges::any_of(text, [](char c) { return c < ' ' || c > '~'; }))
    words.fail("only ASCII can stand here");
  field = text;
}

char yes_or_no(Words& words) {
  if (words.take("Y")) return yes;
  if (words.take("N")) return no;
  words.fail("Y or N must follow");
}

std::size_t key_number(Words& words) {
  for (std::size_t key = 0; key < function_keys; ++key) {
    if (words.take(key_name(key))) return key;
  }
  words.fail_unknown();
}

// The words may come in any order, and a repeated one replaces the earlier value. Those tested
// before the menu branch suit both kinds; the others are refused for a menu, so record.kind must
// be set before the call.
void view_words(Words& words, View& view) {
  ViewRecord& record = view.record;
  const bool menu = record.kind == ViewKind::menu;
  const auto small_number = [&words](int most) { return static_cast<std::int16_t>(words.number(0, most)); };
  while (!words.done()) {
    if (words.take("menu")) {
      view.listed_in = words.name();
    } else if (words.take("order")) {
      view.order = words.number(0, 999);
    } else if (words.take("command")) {
      record.command_entry = yes_or_no(words);
    } else if (words.take("refresh")) {
      record.refresh_seconds = small_number(999);
    } else if (words.take("beeps")) {
      record.beeps = small_number(most_beeps);
    } else if (words.take("resource")) {
      record.resource = words.name(record.resource.size());
    } else if (menu) {
      words.fail_unknown();
    } else if (words.take("to")) {
      record.destination = words.name(record.destination.size());
    } else if (words.take("panel")) {
      record.panel_table = words.name();
    } else if (words.take("data")) {
      record.data_definition = words.name();
    } else if (words.take("process")) {
      record.process_panel = yes_or_no(words);
    } else if (words.take("buffer")) {
      record.create_buffer = yes_or_no(words);
    } else if (words.take("options")) {
      take_text(words, record.user_options);
    } else if (words.take("cursor")) {
      record.cursor_field = words.name();
    } else {
      words.fail_unknown();
    }
  }
}

// placed_ is sorted by offset, whatever the order of the source lines. parse moves data_ out at
// the end, so one parser serves one block.
class DataParser {
 public:
  explicit DataParser(const Block& block) : block_(block), data_{block.name} {}

  DataDefinition parse() {
    Words head(block_);
    data_.length = head.number(1, largest_offset);
    head.expect_end();
    for (const Line& line : block_.body) {
      Words words(line);
      if (!words.take("shown")) field(words);
      while (!words.done()) data_.shown_on.push_back(words.name());
    }
    // end is the first byte not yet covered. In 20 bytes with fields at 0 to 7 and 12 to 13, the
    // holes become fillers of 4 bytes at 8 and 6 bytes at 14.
    int end = 0;
    for (const auto& [offset, field] : placed_) {
      fill(end, offset);
      data_.fields.push_back(field);
      end = end_of(field);
    }
    fill(end, data_.length);
    if (data_.fields.size() > most_data_records * DataRecord::most_fields) head.fail("too many fields");
    return std::move(data_);
  }

 private:
  static int end_of(const FieldDescription& field) {
    // With lengths up to 65535 and counts up to 32767 the largest result is 2147450880, which
    // still fits an int.
    return field.offset + field.element_length * field.element_count;
  }

  // Index words, fillers and other fields without a name are called after their offset.
  static FieldDescription unnamed(int offset, char type, int length) {
    return {.name = "$" + std::to_string(offset),
            .type = type,
            .offset = static_cast<std::uint16_t>(offset),
            .element_length = static_cast<std::uint16_t>(length),
            .element_count = 1};
  }

  void fill(int from, int to) {
    if (from >= to) return;
    data_.fields.push_back(unnamed(from, 'C', to - from));
    data_.gaps.insert(from);
  }

  static FieldDescription offset_and_type(Words& words) {
    const int offset = words.number(0, largest_offset);
    const std::string type = words.name();
    // "C80" gives 80; a type without a number gives 0, which the test below refuses.
    const int length = dialog::to_number(type.substr(1)).value_or(0);
    if (type != "I2" && type != "I4" && (type[0] != 'C' || length < 1 || length > largest_offset)) {
      words.fail("the type must be I2, I4, or C and a length");
    }
    return unnamed(offset, type[0], length);
  }

  // The words after the type are tried against what the field is so far: a radix or "starts" needs
  // an integer, "blank" a text, and "index" a count earlier on the line. A named array gets index
  // words unless "index none" is given; a field named "-" gets none even with a count.
  void field(Words& words) {
    const std::string name = words.name();
    FieldDescription field = offset_and_type(words);
    const bool named = name != "-";
    if (named) field.name = name;
    bool indexed = false;
    std::optional<int> index;
    while (!words.done()) {
      const std::string word = words.text();
      const int count = word.starts_with('x') ? dialog::to_number(word.substr(1)).value_or(0) : 0;
      if (field.is_integer() && word.size() == 1 && std::string_view("BDHO").find(word) != word.npos) {
        field.radix = word[0];
      } else if (word == "zeros") {
        field.fill = '0';
      } else if (word == "blank" && field.is_text()) {
        data_.blank.insert(field.offset);
      } else if (word == "starts" && field.is_integer()) {
        const bool word_wide = field.element_length == 2;
        // A negative start is kept as its 32-bit pattern: -1 becomes 4294967295.
        data_.starts[field.offset] = static_cast<std::uint32_t>(
            word_wide ? words.number(0, UINT16_MAX) : words.number(INT32_MIN, INT32_MAX));
      } else if (count > 0 && count <= INT16_MAX) {
        field.element_count = static_cast<std::uint16_t>(count);
        indexed = named;
      } else if (word == "index" && indexed) {
        indexed = !words.take("none");
        if (indexed) index = words.number(0, largest_offset);
      } else {
        words.fail("unknown word \"" + word + "\"");
      }
    }
    if (name == "%FLAGS" && (!field.is_text() || end_of(field) - field.offset != 4))
      words.fail("%FLAGS must be C4");
    if (indexed) {
      // Without an offset of their own, the words go on the first even offset behind the array: 3
      // texts of 5 bytes at 10 end at 25, so the words stand at 26 and 28.
      const int at = index.value_or(end_of(field) + end_of(field) % 2);
      field.vertical_index = index_word(words, at);
      field.horizontal_index = index_word(words, at + 2);
    }
    place(words, field);
  }

  // Several arrays may share one.
  Name index_word(const Words& words, int offset) {
    if (offset + 2 > data_.length)
      words.fail("the index words at " + std::to_string(offset) + " lie beyond the data");
    const FieldDescription word = unnamed(offset, 'I', 2);
    const auto there = placed_.find(offset);
    // A word is shared only if it is the same in every byte; one with a radix or another width
    // goes on to place, which reports the overlap. A line that declares an index word itself must
    // come before the arrays that use it, since field places its own without looking for one to
    // share.
    if (there == placed_.end() || as_text(bytes_of(there->second)) != as_text(bytes_of(word)))
      place(words, word);
    return word.name;
  }

  void place(const Words& words, const FieldDescription& field) {
    const auto called = [](const FieldDescription& one) {
      return one.name[0] == '$' ? "the index word or unnamed field at " + one.name.str().substr(1)
                                : one.name.str();
    };
    if (end_of(field) > data_.length) words.fail(called(field) + " ends beyond the data");
    for (const auto& [offset, other] : placed_) {
      // The ends are exclusive, so a field that ends at 18 and one that starts at 18 do not meet.
      // As each field has at least one byte, two at the same offset do, and the store below
      // replaces nothing.
      if (offset < end_of(field) && field.offset < end_of(other))
        words.fail(called(field) + " overlaps " + called(other));
      if (other.name == field.name) words.fail(called(field) + " is defined twice");
    }
    placed_[field.offset] = field;
  }

  const Block& block_;
  DataDefinition data_;
  std::map<int, FieldDescription> placed_;
};

}  // namespace

// A line gives the key, its command, its label and its description; "-" stands for no label. The
// checks on F10 and on the legend's width wait for the last line because they judge the whole set.
KeySetRecord parse_keys(const Block& block) {
  Words(block).expect_end();
  KeySetRecord keys;
  keys.name = block.name;
  for (const Line& line : block.body) {
    Words words(line);
    const std::size_t key = key_number(words);
    keys.commands[key] = words.name();
    keys.labels[key] = "";
    if (!words.take("-")) take_text(words, keys.labels[key]);
    take_text(words, keys.descriptions[key]);
    words.expect_end();
    if (keys.labels[key].view().find(' ') != std::string_view::npos) words.fail("a label is one word");
  }
  if (keys.commands[actions_key] != actions_command) throw SourceError(block.head, "F10 must be %ACTIONS");
  if (!legend_fits(keys)) {
    throw SourceError(block.head, "the legend takes " + std::to_string(legend_columns(keys)) +
                                      " columns, so it needs a %MORE key");
  }
  return keys;
}

View parse_view(const Block& block) {
  View view;
  ViewRecord& record = view.record;
  record.name = record.panel_table = block.name;
  Words head(block);
  take_text(head, record.description);
  if (record.description.blank() || block.name.starts_with('%'))
    head.fail("a view needs a title, and a name without %");
  // A menu leaves here before the defaults and checks of a view, and its body lines are not read.
  if (block.kind == "menu") {
    record.kind = ViewKind::menu;
    view_words(head, view);
    return view;
  }
  // These are set before the words are read so that "process" and "buffer" can change them. The
  // checks come after the last line, since a word may stand on any of them.
  record.process_panel = no;
  record.create_buffer = yes;
  view_words(head, view);
  for (const Line& line : block.body) {
    Words words(line);
    view_words(words, view);
  }
  if (record.destination.view().find('.') == std::string_view::npos)
    head.fail("a view needs \"to NAME.NODE\"");
  if (record.data_definition.blank()) head.fail("a view needs \"data NAME\"");
  if (record.process_panel == yes && record.create_buffer != yes) head.fail("process Y needs buffer Y");
  return view;
}

DataDefinition parse_data(const Block& block) { return DataParser(block).parse(); }

// The pointer leads into fields and is good only until that vector changes; nullptr means that no
// field has the name.
const FieldDescription* DataDefinition::find(std::string_view field) const {
  const auto found = std::ranges::find(fields, Name(field), &FieldDescription::name);
  return found == fields.end() ? nullptr : &*found;
}

// field_count is the total in every record, not the share of one. If a record took 10 fields, 23
// would give records 0, 1 and 2 with 10, 10 and 3 fields, each with field_count 23.
std::vector<DataRecord> DataDefinition::records() const {
  std::vector<DataRecord> records;
  for (std::size_t index = 0; index < fields.size(); ++index) {
    if (index % DataRecord::most_fields == 0) {
      records.push_back({.key = {name, static_cast<unsigned>(records.size())},
                         .field_count = static_cast<std::uint16_t>(fields.size()),
                         .data_length = static_cast<std::uint32_t>(length)});
    }
    records.back().fields[index % DataRecord::most_fields] = fields[index];
  }
  return records;
}

}  // namespace qel::screens
