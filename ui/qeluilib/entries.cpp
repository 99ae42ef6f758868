// Entries of a list, and the value lists of a control: what action 3 inserts and kind 5 sets and reads.
#include <cstring>
#include <memory>

#include "qel/class_extensions.h"
#include "qel/ui/msg.h"
#include "ui/qeluilib/actions.h"

namespace qel::ui {
namespace {

constexpr std::uint16_t list_entries = 2;
constexpr std::uint16_t operation_insert = 1;
constexpr std::uint16_t combination_type = 11;
constexpr std::size_t fetched_text_size = 256;
constexpr std::uint16_t value_text = 0, value_word = 1, value_dword = 2;

struct EntryPart {
  U16 control;
  U16 items[2];
  U16 kind;
  U16 count;
};
static_assert(sizeof(EntryPart) == 10);

struct ListEntryWire {
  U16 operation;
  U16 item;
  U16 position;
  U16 style;
  U16 words[2];
};
static_assert(sizeof(ListEntryWire) == 12);

}  // namespace

std::optional<TextItem> text_item_at(ByteView data, std::size_t& at) {
  if (at > data.size()) return std::nullopt;
  const std::optional<TextItem> item = text_item(data.subspan(at));
  if (item) at += sizeof(U16) + std::strlen(item->text) + 1;
  return item;
}

Result insert_entries(const PanelActionRequest& head, ByteView part) {
  if (part.size() < sizeof(EntryPart)) return msg::request_failed;
  EntryPart fixed;
  std::memcpy(&fixed, part.data(), sizeof fixed);
  if (fixed.kind < 1 || fixed.kind > 6) return msg::bad_entry_kind;
  // Trees, containers and the other kinds of entries wait for the toolkit's records of them.
  if (fixed.kind != list_entries) return msg::bad_entry_kind;
  const ByteView entries = part.subspan(sizeof fixed);
  // Each entry takes at least its fixed part and an empty text item: a count that cannot fit is refused.
  if (fixed.count > entries.size() / (sizeof(ListEntryWire) + sizeof(U16) + 1)) return msg::request_failed;

  std::vector<ListEntryRecord> records(fixed.count + 1);
  std::vector<std::unique_ptr<char[]>> fetched;
  std::size_t at = 0;
  for (ListEntryRecord& record : std::span(records).first(fixed.count)) {
    ListEntryWire wire;
    if (entries.size() - at < sizeof wire) return msg::request_failed;
    std::memcpy(&wire, entries.data() + at, sizeof wire);
    at += sizeof wire;
    const std::optional<TextItem> text = text_item_at(entries, at);
    if (!text) return msg::request_failed;
    record.item = wire.item;
    if (wire.operation != operation_insert) continue;
    record.position = wire.position;
    record.style = wire.style;
    record.words[0] = wire.words[0];
    record.words[1] = wire.words[1];
    record.text_number = text->id;
    record.text = text->text;
    if (text->id != 0) {
      fetched.push_back(std::make_unique<char[]>(fetched_text_size));
      if (const ToolkitCode code = PyxQueryText(head.handle, text->id, 0, 0, 0, 0, 0, 0, 0,
                                                fetched.back().get(), fetched_text_size))
        return UiServer::mapped(code);
      record.text = fetched.back().get();
    }
  }
  const MessageParameter item = make_parameter(fixed.items[0], fixed.items[1]);
  const std::uint32_t typed =
      send_to(head.handle, head.panel, fixed.control, extension_message::query_type, item, 0);
  const MessageParameter first = reply_of(typed) == combination_type ? item : 0;
  const MessageParameter second = fixed.count == 0 ? 0 : Far<ListEntryRecord>(records.data()).value();
  return UiServer::mapped(code_of(
      send_to(head.handle, head.panel, fixed.control, toolkit_message::insert_entries, first, second)));
}

Result set_value_list(const PanelActionRequest& head, ControlId control, MessageParameter item,
                      std::uint16_t count, ByteView values) {
  if (item != 0) return msg::not_for_this_control;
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
      if (!std::memchr(text, '\0', values.size() - at)) return msg::request_failed;
      table.push_back({Far<const char>(text).value(), value_type::text});
      at += std::strlen(text) + 1;
    } else if (kind == value_word || kind == value_dword) {
      const std::size_t width = kind == value_word ? sizeof(U16) : sizeof(U32);
      if (values.size() - at < width) return msg::request_failed;
      std::uint32_t value = 0;
      std::memcpy(&value, values.data() + at, width);
      table.push_back({value, kind});
      at += width;
    }
    // An item of another kind travels as its kind word alone, and is passed over.
  }
  table.push_back({});
  return UiServer::mapped(code_of(send_to(head.handle, head.panel, control, toolkit_message::set_values, 1,
                                          Far<ValueEntry>(table.data()).value())));
}

Result query_value_list(const PanelActionRequest& head, ControlId control, MessageParameter item,
                        std::vector<std::byte>& value, std::uint16_t& count) {
  const std::uint32_t counted =
      send_to(head.handle, head.panel, control, toolkit_message::query_values, query_value_count, 0);
  if (const ToolkitCode code = code_of(counted)) return UiServer::mapped(code);
  (void)item;
  std::vector<ValueEntry> table(reply_of(counted) + 1);
  const std::uint32_t filled = send_to(head.handle, head.panel, control, toolkit_message::query_values,
                                       query_values, Far<ValueEntry>(table.data()).value());
  if (const ToolkitCode code = code_of(filled)) return UiServer::mapped(code);
  count = std::min<std::uint16_t>(reply_of(filled), reply_of(counted));
  const auto append = [&value](const void* bytes, std::size_t size) {
    const auto* from = static_cast<const std::byte*>(bytes);
    value.insert(value.end(), from, from + size);
  };
  for (const ValueEntry& entry : std::span(table).first(count)) {
    const std::uint16_t kind = entry.type;
    append(&kind, sizeof kind);
    if (kind == value_text) {
      const char* text = Far<const char>::from_value(entry.value).get();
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
