// Entries of menus, lists and containers, and the value lists of a control: what action 3 inserts and kind 5
// sets and reads.
#include <algorithm>
#include <cstring>
#include <memory>
#include <span>

#include "qel/class_extensions.h"
#include "qel/ui/msg.h"
#include "ui/qeluilib/actions.h"

namespace qel::ui {
namespace {

// Checks entry and value lists against the bytes that carry them and turns them into tables for
// toolkit messages, or turns a control's values back into bytes. An insertion first asks the
// control for its type, and the entry kind must suit that type before an entry is read. Entries
// then builds records for a list or menu, or carries items from one container to another. The
// tables hold addresses of text in the request or in FetchedTexts, so both must stay alive until
// the send returns. Multi-byte fields are copied out with memcpy, since the request gives no
// promise of alignment.
constexpr std::uint16_t list_entries = 2;
constexpr std::uint16_t operation_insert = 1;
constexpr std::size_t fetched_text_size = 256;
// Kinds in a value list. The word and dword kinds also go to the toolkit unchanged as the entry's
// type, so their numbers cannot be changed here alone.
constexpr std::uint16_t value_text = 0, value_word = 1, value_dword = 2;

// The fixed head of an insertion. The entries begin directly behind these 10 bytes, and the two
// item words are joined into one message parameter.
struct EntryPart {
  U16 control;
  U16 items[2];
  U16 kind;
  U16 count;
};
static_assert(sizeof(EntryPart) == 10);

// The fixed part of a list entry; a text item follows it. With the text "ab" an entry takes 12 + 2
// + 3 = 17 bytes, so entries have no fixed stride and must be read in order.
struct ListEntryWire {
  U16 operation;
  U16 item;
  U16 position;
  U16 style;
  U16 words[2];
};
static_assert(sizeof(ListEntryWire) == 12);

}  // namespace

// Reads the text item at `at` and moves `at` past its id, its text and the ending zero: from 12,
// the text "OK" leads to 12 + 2 + 3 = 17. On failure `at` stays where it was. An offset past the
// end is refused first, because subspan must not be given one. The strlen relies on text_item
// accepting only text that ends within its data.
std::optional<TextItem> text_item_at(ByteView data, std::size_t& at) {
  if (at > data.size()) return std::nullopt;
  const std::optional<TextItem> item = text_item(data.subspan(at));
  if (item) at += sizeof(U16) + std::strlen(item->text) + 1;
  return item;
}

namespace {

constexpr std::uint16_t menu_entries = 1, field_list = 6;
// The horizontal distance between neighbouring items that move_fields places.
constexpr std::size_t place_step = 50;

// The fixed part of a menu entry. Two text items follow it, the entry's text and then the second
// one, and both must be present even when they are empty.
struct MenuEntryWire {
  U16 operation;
  U16 item;
  U16 word;
  U16 style;
  U16 position;
  U16 help_number;
  U16 menu;
  U16 attribute;
  U16 picture;
  U16 shown;
};
static_assert(sizeof(MenuEntryWire) == 20);

// Has the same shape as the ItemWords that a panel event lists, so an application can hand back
// what it was sent.
struct FieldEntryWire {
  U16 target_id;  // the item's id in the target
  U16 source_id;  // its id in the source
};

// The kinds of entries that each type of control takes; anything else would be read as another shape.
struct Takes {
  std::uint16_t kind;
  std::uint16_t type;
};
// Kinds from 1 to 6 that have no row here pass the range check in insert_entries but are then
// refused as not for this control. A new row also needs a case in Entries::insert.
constexpr Takes takers[] = {
    {menu_entries, type_code::submenu},
    {list_entries, type_code::list_box},
    {field_list, type_code::container},
};

// The texts fetched for the entries of one request, freed when it is done.
class FetchedTexts {
 public:
  // The text of the item: fetched when it has an id, else where it lies in the request.
  std::optional<const char*> of(ConnectionHandle handle, const TextItem& item) {
    // This text is not copied: the pointer leads into the request itself.
    if (item.id == 0) return item.text;
    // Each text has a heap block of its own, so pointers handed out earlier stay good when the
    // vector grows.
    blocks_.push_back(std::make_unique<char[]>(fetched_text_size));
    if (const ToolkitCode code =
            PyxQueryText(handle, item.id, 0, 0, 0, 0, 0, 0, 0, blocks_.back().get(), fetched_text_size)) {
      failure_ = UiServer::mapped(code);
      return std::nullopt;
    }
    return blocks_.back().get();
  }
  Result failure() const { return failure_; }

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  // Set just before `of` returns nothing, so it has a meaning only after such a return.
  Result failure_ = rc::ok;
};

// Serves one request. It keeps references to the head and the fixed part, which must outlive it,
// and owns the fetched texts until the toolkit has answered.
class Entries {
 public:
  Entries(const PanelActionRequest& head, const EntryPart& fixed, ByteView entries)
      : head_(head), fixed_(fixed), entries_(entries) {}

  Result insert(std::uint16_t type);

 private:
  std::uint32_t to_control(MessageNumber message, MessageParameter first, MessageParameter second) const {
    return send_to(head_.handle, head_.panel, fixed_.control, message, first, second);
  }
  Result list(MessageParameter first);
  Result menu(MessageParameter first);
  Result move_fields(MessageParameter first);

  const PanelActionRequest& head_;
  const EntryPart& fixed_;
  ByteView entries_;
  FetchedTexts texts_;
};

Result Entries::insert(std::uint16_t type) {
  const MessageParameter item = make_parameter(fixed_.items[0], fixed_.items[1]);
  // Only a record inside a container needs its item as the address; for other types the first
  // parameter is zero.
  const MessageParameter first = type == type_code::container_record ? item : 0;
  switch (fixed_.kind) {
    case menu_entries:
      return menu(first);
    case list_entries:
      return list(first);
    case field_list:
      return move_fields(first);
    default:
      return msg::not_for_this_control;
  }
}

Result Entries::list(MessageParameter first) {
  // Each entry takes at least its fixed part and an empty text item: a count that cannot fit is refused.
  if (fixed_.count > entries_.size() / (sizeof(ListEntryWire) + sizeof(U16) + 1)) return msg::request_failed;
  // The message carries no count; the table ends in one extra record that is left as constructed.
  std::vector<ListEntryRecord> records(fixed_.count + 1);
  std::size_t at = 0;
  for (ListEntryRecord& record : std::span(records).first(fixed_.count)) {
    ListEntryWire wire;
    // `at` does not pass the end of the entries, so this subtraction cannot wrap.
    if (entries_.size() - at < sizeof wire) return msg::request_failed;
    std::memcpy(&wire, entries_.data() + at, sizeof wire);
    at += sizeof wire;
    const std::optional<TextItem> text = text_item_at(entries_, at);
    if (!text) return msg::request_failed;
    record.item = wire.item;
    // For an operation other than insertion the record carries the item alone. Its text has been
    // read all the same, since `at` must reach the next entry.
    if (wire.operation != operation_insert) continue;
    record.position = wire.position;
    record.style = wire.style;
    record.words[0] = wire.words[0];
    record.words[1] = wire.words[1];
    record.text_number = text->id;
    const std::optional<const char*> shown = texts_.of(head_.handle, *text);
    // Nothing has been sent yet, so a failure in any entry leaves the control without a part of
    // the list.
    if (!shown) return texts_.failure();
    record.text = *shown;
  }
  const MessageParameter second = fixed_.count == 0 ? 0 : Far<ListEntryRecord>(records.data()).value();
  // send_to hands back the reply, so the records and texts are needed only until it returns.
  return UiServer::mapped(code_of(to_control(toolkit_message::insert_entries, first, second)));
}

Result Entries::menu(MessageParameter first) {
  // The smallest menu entry takes 20 + 2 * 3 = 26 bytes: 100 bytes can hold at most 3.
  if (fixed_.count > entries_.size() / (sizeof(MenuEntryWire) + 2 * (sizeof(U16) + 1)))
    return msg::request_failed;
  std::vector<MenuEntryRecord> records(fixed_.count + 1);
  std::size_t at = 0;
  for (MenuEntryRecord& record : std::span(records).first(fixed_.count)) {
    MenuEntryWire wire;
    if (entries_.size() - at < sizeof wire) return msg::request_failed;
    std::memcpy(&wire, entries_.data() + at, sizeof wire);
    at += sizeof wire;
    const std::optional<TextItem> text = text_item_at(entries_, at);
    // The second text can be found only after the first has moved `at`. If the first is bad this
    // stays empty too, so the one test below covers both.
    const std::optional<TextItem> second_text = text ? text_item_at(entries_, at) : std::nullopt;
    if (!second_text) return msg::request_failed;
    record.item = wire.item;
    if (wire.operation != operation_insert) continue;
    record.reserved_too = wire.word;
    record.style = wire.style;
    record.position = wire.position;
    record.help_number = wire.help_number;
    record.menu = wire.menu;
    record.attribute = wire.attribute;
    record.shown = wire.shown;
    // Picture number zero means no picture. Otherwise the record takes both the number and the
    // handle of the loaded picture.
    if (wire.picture != 0) {
      record.picture_number = wire.picture;
      U32 picture = 0;
      if (const ToolkitCode code = PyxLoadPicture(head_.handle, wire.picture, nullptr, 1, 0, 0, &picture))
        return UiServer::mapped(code);
      record.picture_handle = picture;
    }
    const std::optional<const char*> shown = texts_.of(head_.handle, *text);
    if (!shown) return texts_.failure();
    const std::optional<const char*> help = texts_.of(head_.handle, *second_text);
    if (!help) return texts_.failure();
    record.text_number = text->id;
    record.text = *shown;
    record.second_text_number = second_text->id;
    record.second_text = *help;
  }
  return UiServer::mapped(code_of(
      to_control(toolkit_message::insert_menu_entries, first, Far<MenuEntryRecord>(records.data()).value())));
}

// Items that an event reported are moved, or copied, from the container that they came from into this
// one, and placed side by side where the pointer was.
Result Entries::move_fields(MessageParameter first) {
  if (fixed_.count == 0) return rc::ok;
  // The field list has the form of the items part of the event that reported its items.
  ItemsPart list;
  if (entries_.size() < sizeof list) return msg::request_failed;
  std::memcpy(&list, entries_.data(), sizeof list);
  const ByteView items = entries_.subspan(sizeof list);
  // The loop runs over the count in the list, not the one in the fixed part, so it is this count
  // that must fit, at 4 bytes an item.
  if (list.count > items.size() / sizeof(FieldEntryWire)) return msg::request_failed;
  const auto to_source = [&](MessageNumber message, MessageParameter item, MessageParameter value) {
    return send_to(list.source_handle, list.source_panel, list.source_word, message, item, value);
  };
  Result result = rc::ok;
  std::int32_t x = static_cast<std::int32_t>(list.x.get());
  bool placed_one = false;
  for (std::uint16_t index = 0; index < list.count; ++index) {
    FieldEntryWire entry;
    std::memcpy(&entry, items.data() + index * sizeof entry, sizeof entry);
    // The source is given the address of this pointer and fills it in. An item that it does not
    // lend is skipped, with no release and no effect on the result.
    Far<ContainerRecord> lent;
    if (code_of(to_source(toolkit_message::record_copy, make_parameter(entry.source_id, record_mode::lend),
                          Far<Far<ContainerRecord>>(&lent).value())) != toolkit_code::done ||
        !lent)
      continue;
    ContainerRecord& record = *lent;
    const bool moving = list.mode == item_mode::move;
    if (moving) {
      std::vector<ContainerRecord> removal(fixed_.count + 1);
      // A record with nothing but an id asks the source to take that item out. The insertion comes
      // later, and a refusal there puts the item back.
      removal[0].id = entry.source_id;
      Far<ContainerRecord> removed(removal.data());
      if (const ToolkitCode code = code_of(
              to_source(toolkit_message::insert_entries, 0, Far<Far<ContainerRecord>>(&removed).value())))
        result = UiServer::mapped(code);
    }
    record.id = entry.target_id;
    const ToolkitCode inserted =
        code_of(to_control(toolkit_message::insert_entries, first, Far<Far<ContainerRecord>>(&lent).value()));
    if (inserted != toolkit_code::done) {
      result = UiServer::mapped(inserted);
      // What the source gave up is not lost: it goes back where it was.
      if (moving) {
        // The record still bears the target's id, so the source's id must be restored before it
        // goes back.
        record.id = entry.source_id;
        to_source(toolkit_message::insert_entries, 0, Far<Far<ContainerRecord>>(&lent).value());
      }
    } else {
      // x grows only from the second item that succeeds. Starting at 100 with the second of three
      // items refused, the first lands at 100 and the third at 150, without a gap.
      if (placed_one) x += place_step;
      placed_one = true;
      std::vector<PlaceEntry> places(record.picture_count + 1);
      places[0] = {.x = x, .y = static_cast<std::int32_t>(list.y.get()), .id = entry.target_id};
      to_control(toolkit_message::place_items, make_parameter(entry.target_id, 0),
                 Far<PlaceEntry>(places.data()).value());
    }
    // Done after success and failure alike, and last, because the record is used up to this point.
    to_source(toolkit_message::record_copy, make_parameter(entry.source_id, record_mode::release),
              lent.value());
  }
  return result;
}

}  // namespace

// Checks the size, then the kind's range, then the control's type, before any entry is read. Kind
// 7 gives bad_entry_kind, while kind 5 is in range but has no taker and gives
// not_for_this_control. The reply to the type query packs an error code and the type into one
// value.
Result insert_entries(const PanelActionRequest& head, ByteView part) {
  if (part.size() < sizeof(EntryPart)) return msg::request_failed;
  EntryPart fixed;
  std::memcpy(&fixed, part.data(), sizeof fixed);
  if (fixed.kind < 1 || fixed.kind > 6) return msg::bad_entry_kind;
  const MessageParameter item = make_parameter(fixed.items[0], fixed.items[1]);
  const std::uint32_t typed =
      send_to(head.handle, head.panel, fixed.control, extension_message::query_type, item, 0);
  if (const ToolkitCode code = code_of(typed)) return UiServer::mapped(code);
  const std::uint16_t type = reply_of(typed);
  // A record of a container is addressed through its container.
  const std::uint16_t taker = type == type_code::container_record ? type_code::container : type;
  const bool takes = std::ranges::any_of(
      takers, [&](const Takes& takes) { return takes.kind == fixed.kind && takes.type == taker; });
  if (!takes) return msg::not_for_this_control;
  Entries entries(head, fixed, part.subspan(sizeof fixed));
  // Passes the type as it was answered, not `taker`, since insert must still tell a record from
  // its container.
  return entries.insert(type);
}

// Builds a table from `count` values and sends it in one message, so a malformed value means that
// none is set. Only the control as a whole is accepted, hence the zero item.
Result set_value_list(const PanelActionRequest& head, ControlId control, MessageParameter item,
                      std::uint16_t count, ByteView values) {
  if (item != 0) return msg::not_for_this_control;
  // Each value has at least a kind word. This is only a first bound; the loop checks the real size
  // of each value.
  if (count > values.size() / sizeof(U16)) return msg::request_failed;
  std::vector<ValueEntry> table;
  std::size_t at = 0;
  for (std::uint16_t index = 0; index < count; ++index) {
    if (values.size() - at < sizeof(U16)) return msg::request_failed;
    std::uint16_t kind = 0;
    std::memcpy(&kind, values.data() + at, sizeof kind);
    at += sizeof kind;
    if (kind == value_text) {
      const char* text = reinterpret_cast<const char*>(values.data() + at);
      // The zero must be found within the data before strlen may run. The table then points at the
      // text in the request, without a copy.
      if (!std::memchr(text, '\0', values.size() - at)) return msg::request_failed;
      table.push_back({Far<const char>(text).value(), value_type::text});
      at += std::strlen(text) + 1;
    } else if (kind == value_word || kind == value_dword) {
      const std::size_t width = kind == value_word ? sizeof(U16) : sizeof(U32);
      if (values.size() - at < width) return msg::request_failed;
      // Starts at zero because a word fills only the two low bytes: 0x1234 becomes 0x00001234.
      // This relies on little-endian order.
      std::uint32_t value = 0;
      std::memcpy(&value, values.data() + at, width);
      table.push_back({value, kind});
      at += width;
    }
    // An item of another kind travels as its kind word alone, and is passed over.
  }
  // The count is not sent, so an empty entry closes the table.
  table.push_back({});
  return UiServer::mapped(code_of(send_to(head.handle, head.panel, control, toolkit_message::set_values, 1,
                                          Far<ValueEntry>(table.data()).value())));
}

// Asks for the number of values, then has a table of that size filled. The bytes are appended to
// `value`, so what the caller already put there stays in front.
Result query_value_list(const PanelActionRequest& head, ControlId control, MessageParameter item,
                        std::vector<std::byte>& value, std::uint16_t& count) {
  const std::uint32_t counted =
      send_to(head.handle, head.panel, control, toolkit_message::query_values, query_value_count, 0);
  if (const ToolkitCode code = code_of(counted)) return UiServer::mapped(code);
  (void)item;
  // One spare entry, so the table has an address to send even when the count is zero.
  std::vector<ValueEntry> table(reply_of(counted) + 1);
  const std::uint32_t filled = send_to(head.handle, head.panel, control, toolkit_message::query_values,
                                       query_values, Far<ValueEntry>(table.data()).value());
  if (const ToolkitCode code = code_of(filled)) return UiServer::mapped(code);
  // The two replies may differ, for the control is asked twice. The smaller count keeps the loop
  // within the entries that were both allowed for and filled.
  count = std::min<std::uint16_t>(reply_of(filled), reply_of(counted));
  const auto append = [&value](const void* bytes, std::size_t size) {
    const auto* from = static_cast<const std::byte*>(bytes);
    value.insert(value.end(), from, from + size);
  };
  // Writes a kind word and then the value: a text with its ending zero, a word in 2 bytes, other
  // types in 4. A word of 5 becomes the bytes 01 00 05 00.
  for (const ValueEntry& entry : std::span(table).first(count)) {
    const std::uint16_t kind = entry.type;
    append(&kind, sizeof kind);
    if (kind == value_text) {
      const char* text = Far<const char>::from_value(entry.value).get();
      // A null text is written as an empty one, so that a reader still finds the ending zero.
      const std::string_view shown = text ? text : "";
      append(shown.data(), shown.size());
      append("", 1);
    } else if (kind == value_word) {
      const std::uint16_t word = static_cast<std::uint16_t>(entry.value);
      append(&word, sizeof word);
    } else {
      const std::uint32_t dword = entry.value;
      append(&dword, sizeof dword);
    }
  }
  return rc::ok;
}

}  // namespace qel::ui
