// Panel actions and the panel events that come back: both taken apart against what the application sent.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>

#include "qel/messaging.h"
#include "qel/nls.h"
#include "qel/ui/msg.h"
#include "ui/qelcls05/fields.h"

namespace qel::ui {
namespace {

constexpr std::uint16_t first_panel = 33;
constexpr std::uint16_t no_country = 1;
constexpr std::uint16_t last_action = 10;
constexpr std::uint16_t words_of_kind_7[] = {1, 2, 4, 8, 17, 18, 20, 34, 36, 65, 68, 100, 128, 256};
constexpr std::size_t least_event_area = 64;
constexpr std::uint16_t allowed_list_styles = 0x08 | 0x20;
constexpr std::uint16_t allowed_menu_styles = 0x04 | 0x20, allowed_menu_attributes = 0x40 | 0x80;
constexpr std::uint16_t shown_flag = 16;
constexpr std::uint16_t value_type_text = 0, value_type_word = 1, value_type_dword = 2;

struct Words {
  U16 first;
  U16 second;
};

bool has_text(const TextItemRecord* text) { return text && (text->id != 0 || (text->text && *text->text)); }

// The checks of a value record, before anything is sent.
Result check_value(const ActionRecord& record) {
  const void* value = record.value.get();
  switch (record.kind) {
    case value_kind::state: {
      if (!value) return msg::no_value_record;
      const auto& words = *static_cast<const Words*>(value);
      const auto bad = [](std::uint16_t word) { return (word & 1) != 0 || word >= 256; };
      return bad(words.first) || bad(words.second) ? msg::bad_state_bits : rc::ok;
    }
    case value_kind::text:
    case value_kind::second_text: {
      if (!value) return msg::no_value_record;
      const auto& item = *static_cast<const TextItemRecord*>(value);
      return item.id == 0 && !item.text ? msg::no_text : rc::ok;
    }
    case value_kind::word: {
      if (!value) return msg::no_value_record;
      const std::uint16_t word = static_cast<const U16*>(value)->get();
      const bool fits = record.items[0] != 0
                            ? (word == 1 || word == 2)
                            : std::ranges::find(words_of_kind_7, word) != std::end(words_of_kind_7);
      return fits ? rc::ok : msg::bad_word_value;
    }
    case value_kind::bytes:
    case value_kind::wide:
      return value ? rc::ok : msg::no_value_record;
    case value_kind::picture: {
      if (!value) return msg::no_value_record;
      const std::uint16_t kind = static_cast<const PictureValue*>(value)->kind;
      return kind == 1 || kind == 2 || kind == 4 ? rc::ok : msg::bad_picture_kind;
    }
    case value_kind::values: {
      if (!value || record.count == 0) return msg::no_value_record;
      const auto* items = static_cast<const ValueItem*>(value);
      if (items[0].kind > value_type_dword) return msg::bad_value_list;
      // A text item must have its text, the first as every later one.
      for (std::uint16_t index = 0; index < record.count; ++index) {
        if (items[index].kind == value_type_text && items[index].value == 0) return msg::no_value_text;
      }
      return rc::ok;
    }
    case value_kind::reset:
      return rc::ok;
    default:
      return msg::bad_value_kind;
  }
}

// The checks of an action's entries; the last failing entry's result counts.
Result check_list_entries(const EntryActionRecord& record) {
  Result last = rc::ok;
  const auto* entries = static_cast<const ListEntry*>(record.entries.get());
  for (std::uint16_t index = 0; index < record.count; ++index) {
    const ListEntry& entry = entries[index];
    const TextItemRecord* text = entry.text.get();
    if (entry.operation != 1 && entry.operation != 2) {
      last = msg::bad_entry_operation;
    } else if (entry.operation == 1 && (entry.style & ~allowed_list_styles) != 0) {
      last = msg::bad_entry_style;
    } else if (entry.operation == 1 && !has_text(text)) {
      last = msg::no_entry_text;
    }
  }
  return last;
}

Result check_menu_entries(const EntryActionRecord& record) {
  Result last = rc::ok;
  const auto* entries = static_cast<const MenuEntry*>(record.entries.get());
  for (std::uint16_t index = 0; index < record.count; ++index) {
    const MenuEntry& entry = entries[index];
    if (entry.operation != 1 && entry.operation != 2) {
      last = msg::bad_entry_operation;
    } else if (entry.operation != 1) {
      continue;
    } else if ((entry.style & ~allowed_menu_styles) != 0) {
      last = msg::bad_entry_style;
    } else if ((entry.attribute & ~allowed_menu_attributes) != 0) {
      last = msg::bad_entry_word;
    } else if (!has_text(entry.help.get())) {
      last = msg::no_second_entry_text;
    } else if (!has_text(entry.text.get())) {
      last = msg::no_entry_text;
    } else if (entry.shown != 0 && entry.shown != shown_flag) {
      last = msg::bad_entry_flag;
    }
  }
  return last;
}

Result check_entries(EntryActionRecord& record) {
  if (record.kind < 1 || record.kind > 6) return msg::bad_entry_kind;
  if (record.kind == entry_kind::field_list) {
    record.count = 1;
    const auto* list = static_cast<const FieldList*>(record.entries.get());
    return list && (list->count == 0 || list->entries) ? rc::ok : msg::no_entries;
  }
  // Trees, chained records and pages are not taken by any control of the toolkit as yet.
  if (record.kind != entry_kind::list && record.kind != entry_kind::menu) return msg::bad_entry_kind;
  if (record.count != 0 && !record.entries) return msg::no_entries;
  return record.kind == entry_kind::list ? check_list_entries(record) : check_menu_entries(record);
}

bool is_query_kind(std::uint16_t kind) {
  return kind >= value_kind::state && kind <= value_kind::wide && kind != value_kind::none;
}

void write_value(BodyWriter& body, const ActionRecord& record) {
  const void* value = record.value.get();
  switch (record.kind) {
    case value_kind::state: {
      const auto& words = *static_cast<const Words*>(value);
      body.word(words.first);
      body.word(words.second);
      break;
    }
    case value_kind::text:
    case value_kind::second_text: {
      const auto& item = *static_cast<const TextItemRecord*>(value);
      body.text_item(item.id, item.text ? std::string_view(item.text.get()) : "");
      break;
    }
    case value_kind::word:
      body.word(*static_cast<const U16*>(value));
      break;
    case value_kind::picture: {
      const auto& picture = *static_cast<const PictureValue*>(value);
      body.word(picture.number);
      body.word(picture.kind);
      body.text(std::string_view(picture.file.data(), strnlen(picture.file.data(), picture.file.size() - 1)),
                picture.file.size());
      break;
    }
    case value_kind::bytes:
    case value_kind::wide: {
      const auto* fields = static_cast<const std::byte*>(value);
      const std::size_t dwords = record.kind == value_kind::bytes ? 2 : 4;
      for (std::size_t i = 0; i < dwords; ++i) {
        std::uint32_t dword = 0;
        std::memcpy(&dword, fields + 4 * i, sizeof dword);
        body.dword(dword);
      }
      std::uint16_t word = 0;
      std::memcpy(&word, fields + 4 * dwords, sizeof word);
      body.word(word);
      break;
    }
    case value_kind::values: {
      const auto* items = static_cast<const ValueItem*>(value);
      for (std::uint16_t index = 0; index < record.count; ++index) {
        const ValueItem& item = items[index];
        body.word(item.kind);
        if (item.kind == value_type_text) {
          body.text(Far<const char>::from_value(item.value).get(),
                    std::strlen(Far<const char>::from_value(item.value).get()) + 1);
        } else if (item.kind == value_type_word) {
          body.word(static_cast<std::uint16_t>(item.value));
        } else if (item.kind == value_type_dword) {
          body.dword(item.value);
        }
      }
      break;
    }
    default:
      break;
  }
}

void write_text_item(BodyWriter& body, const TextItemRecord* text) {
  body.text_item(text ? text->id.get() : 0, text && text->text ? text->text.get() : "");
}

void write_entries(BodyWriter& body, const EntryActionRecord& record) {
  if (record.kind == entry_kind::list) {
    const auto* entries = static_cast<const ListEntry*>(record.entries.get());
    for (const ListEntry& entry : std::span(entries, static_cast<std::size_t>(record.count))) {
      for (const std::uint16_t word : {entry.operation.get(), entry.item.get(), entry.position.get(),
                                       entry.style.get(), entry.words[0].get(), entry.words[1].get()})
        body.word(word);
      write_text_item(body, entry.text.get());
    }
  } else if (record.kind == entry_kind::menu) {
    const auto* entries = static_cast<const MenuEntry*>(record.entries.get());
    for (const MenuEntry& entry : std::span(entries, static_cast<std::size_t>(record.count))) {
      for (const std::uint16_t word :
           {entry.operation.get(), entry.item.get(), entry.word.get(), entry.style.get(),
            entry.position.get(), entry.help_number.get(), entry.menu.get(), entry.attribute.get(),
            entry.picture.get(), entry.shown.get()})
        body.word(word);
      write_text_item(body, entry.text.get());
      write_text_item(body, entry.help.get());
    }
  } else if (record.kind == entry_kind::field_list) {
    const auto& list = *static_cast<const FieldList*>(record.entries.get());
    body.dword(list.source_window);
    body.word(list.count);
    body.word(list.mode);
    body.text(name_at(list.source_sender.data()), Name18::size());
    body.dword(list.source_handle);
    body.word(list.source_panel);
    body.word(list.source_word);
    body.dword(list.x);
    body.dword(list.y);
    for (const FieldListEntry& entry : std::span(list.entries.get(), static_cast<std::size_t>(list.count))) {
      body.word(entry.words[0]);
      body.word(entry.words[1]);
    }
  }
}

// The connection record that an indication names: only one that this process sent, and only when the
// indication comes from the UI resource that the record names; null otherwise.
ConnectionRecord* remembered_connection(std::uint32_t address, const char* sender) {
  if (!is_remembered(TokenKind::connection, address)) return nullptr;
  auto* connection = Far<ConnectionRecord>::from_value(address).get();
  return same_name(name_at(sender), connection->ui_resource.view()) ? connection : nullptr;
}

// What an indication's exit needs before it is called: the caller itself, and the started UICB that the
// indication names. The block says why not.
Result reach_uicb(ParameterBlock& block, const char* uicb_name, DirectoryEntry*& uicb) {
  DirectoryEntry* own = nullptr;
  if (const Result failure = QEL_VALIDATE(block.caller, block.caller->name, Validation::own, &own, nullptr))
    return conclude(block, failure, failure);
  { const Locked validated(std::adopt_lock, own->lock); }
  if (const Result failure = UI_FIND_UICB(uicb_name, &uicb))
    return conclude(block, msg::no_ui_definition, failure);
  return uicb->started() ? rc::ok : conclude(block, rc::partner_not_started);
}

// Where the value of a query answer begins.
constexpr std::size_t answer_value_at = 10;

// A value list of the answer: `count` items of 6 bytes, their texts behind them, in one block.
Result take_value_list(BodyReader& reader, ByteView body, std::uint16_t count, ActionRecord& action) {
  if (count == 0) return rc::ok;
  if (count > body.size() / sizeof(U16)) return msg::request_failed;
  const std::size_t items = count * sizeof(ValueItem);
  auto* block = static_cast<std::byte*>(std::calloc(1, items + body.size()));
  if (!block) return msg::no_memory_for_value;
  auto* item = reinterpret_cast<ValueItem*>(block);
  char* texts = reinterpret_cast<char*>(block + items);
  bool read = true;
  for (std::uint16_t index = 0; read && index < count; ++index) {
    std::uint16_t kind = 0;
    read = reader.word(kind);
    item[index].kind = kind;
    if (kind == value_type_text) {
      const std::size_t at = reader.at();
      const std::size_t length =
          at < body.size() ? strnlen(reinterpret_cast<const char*>(body.data() + at), body.size() - at) : 0;
      read = read && at + length < body.size() && reader.text(texts, length + 1);
      item[index].value = Far<char>(texts).value();
      texts += length + 1;
    } else if (kind == value_type_word) {
      std::uint16_t word = 0;
      read = read && reader.word(word);
      item[index].value = word;
    } else if (kind == value_type_dword) {
      std::uint32_t dword = 0;
      read = read && reader.dword(dword);
      item[index].value = dword;
    }
  }
  if (!read) {
    std::free(block);
    return msg::request_failed;
  }
  action.value = block;
  return rc::ok;
}

}  // namespace

extern "C" Result UI_PANEL_ACTION_RESPONSE(std::uint16_t conversion, std::uint16_t own_code_page,
                                           std::uint16_t partner_code_page, MessageHeader* answer,
                                           PanelActionRecord* record) noexcept {
  if (answer->MSGRC != rc::ok) return answer->MSGRC;
  if (!record || !record->record) return msg::no_panel_action_record;
  ActionRecord& action = *static_cast<ActionRecord*>(record->record.get());
  const ByteView body = answer->data();
  BodyReader reader(body, conversion != 0, partner_code_page, own_code_page);
  std::uint16_t skipped = 0, type = 0, count = 0, length = 0, offset = 0;
  if (!reader.word(skipped) || !reader.word(type) || !reader.word(count) || !reader.word(length) ||
      !reader.word(offset))
    return msg::request_failed;
  action.word = type;
  action.count = count;
  if (U16* buffer = record->user_data.get()) {
    const std::uint16_t capacity = *buffer;
    if (length != 0 && offset != 0 && offset <= body.size() && body.size() - offset >= length &&
        length <= capacity) {
      std::memcpy(buffer, body.data() + offset, length);
      std::uint16_t first = 0;
      UI_SWAP(conversion, body.data() + offset, &first, sizeof first, 1, 1);
      *buffer = first;
    } else {
      *buffer = 0;
    }
  }
  action.value = nullptr;
  std::size_t size = 0;
  switch (action.kind) {
    case value_kind::state:
      size = 4;
      break;
    case value_kind::bytes:
      size = 10;
      break;
    case value_kind::wide:
      size = 18;
      break;
    case value_kind::word:
      size = 2;
      break;
    case value_kind::picture:
      size = sizeof(PictureValue) + 1;
      break;
    case value_kind::children:
      if (count == 0) return rc::ok;
      if (count > (body.size() - reader.at()) / sizeof(ChildEntry)) return msg::request_failed;
      size = count * sizeof(ChildEntry);
      break;
    case value_kind::text:
    case value_kind::second_text: {
      const std::size_t end = offset != 0 ? offset : body.size();
      const char* text = reinterpret_cast<const char*>(body.data() + answer_value_at + 2);
      if (end < answer_value_at + 3) return msg::request_failed;
      const std::size_t length_of_text = strnlen(text, end - answer_value_at - 2);
      size = sizeof(TextItemRecord) + length_of_text + 1;
      break;
    }
    case value_kind::values:
      return take_value_list(reader, body, count, action);
    default:
      return rc::ok;
  }
  auto* block = static_cast<std::byte*>(std::calloc(1, size));
  if (!block) return msg::no_memory_for_value;
  reader.skip(0);
  bool read = true;
  if (action.kind == value_kind::text || action.kind == value_kind::second_text) {
    auto* item = reinterpret_cast<TextItemRecord*>(block);
    std::uint16_t id = 0;
    read = reader.word(id);
    char* text = reinterpret_cast<char*>(block + sizeof(TextItemRecord));
    const std::size_t room = size - sizeof(TextItemRecord);
    read = read && reader.text(text, room);
    item->id = id;
    item->text = text;
  } else {
    // A picture answers its two words alone; the file name stays empty.
    const std::size_t answered = action.kind == value_kind::picture ? 2 * sizeof(U16) : size;
    for (std::size_t at = 0; read && at + 2 <= answered;) {
      const bool dword =
          (action.kind == value_kind::bytes && at < 8) || (action.kind == value_kind::wide && at < 16);
      if (dword) {
        std::uint32_t value = 0;
        read = reader.dword(value);
        std::memcpy(block + at, &value, sizeof value);
        at += 4;
      } else {
        std::uint16_t value = 0;
        read = reader.word(value);
        std::memcpy(block + at, &value, sizeof value);
        at += 2;
      }
    }
  }
  if (!read) {
    std::free(block);
    return msg::request_failed;
  }
  action.value = block;
  return rc::ok;
}

extern "C" Result QEL_UI_PANEL_ACTION(ParameterBlock* block, PanelActionRecord* record) noexcept {
  if (!block) return rc::bad_argument;
  conclude(*block, rc::ok);
  block->type = panel_action_request;
  if (!record) return conclude(*block, msg::no_action_record);
  const std::uint16_t code = record->action;
  if (code < 1 || code > last_action) return conclude(*block, msg::bad_action);
  auto* action = static_cast<ActionRecord*>(record->record.get());
  if (code == action::set || code == action::query || code == action::insert) {
    if (!action) return conclude(*block, msg::no_panel_action_record);
  }
  if (code == action::set) {
    if (action->kind != value_kind::reset && !action->value) return conclude(*block, msg::no_value_record);
    if (const Result failure = check_value(*action)) return conclude(*block, failure);
  }
  if (code == action::query && !is_query_kind(action->kind)) return conclude(*block, msg::bad_value_kind);
  auto* entries = reinterpret_cast<EntryActionRecord*>(action);
  if (code == action::insert) {
    if (const Result failure = check_entries(*entries)) return conclude(*block, failure);
  }
  if (!record->connection) return conclude(*block, msg::no_connection_record);
  ConnectionRecord& connection = *record->connection;
  if (connection.handle == 0) return conclude(*block, msg::not_connected);
  const std::uint16_t own_page = QEL_GTCP();
  if (record->panel < first_panel) return conclude(*block, msg::bad_panel);
  if (own_page == no_country) return conclude(*block, rc::no_country_information);

  DirectoryEntry* own = nullptr;
  if (const Result failure = QEL_VALIDATE(block->caller, block->caller->name, Validation::own, &own, nullptr))
    return conclude(*block, failure, failure);
  { const Locked validated(std::adopt_lock, own->lock); }
  DirectoryEntry* uicb = nullptr;
  if (const Result failure = UI_FIND_UICB(block->target->name, &uicb))
    return conclude(*block, msg::no_ui_definition, failure);
  if (!uicb->started()) return conclude(*block, rc::partner_not_started);
  std::uint16_t conversion = 0, partner_page = own_page;
  UI_RESOLVE_RES2(connection.ui_resource.data(), &conversion, &partner_page);

  BodyWriter body(connection.conversion != 0, own_page, partner_page);
  body.dword(connection.handle);
  body.word(code);
  body.text(uicb->name.view(), Name18::size());
  body.word(record->word);
  body.word(record->panel);
  if (code == action::set || code == action::query) {
    if (code == action::query) {
      action->word = 0;
      action->count = 0;
      action->value = nullptr;
    }
    body.word(action->control);
    body.word(action->items[0]);
    body.word(action->items[1]);
    body.word(action->kind);
    body.word(action->word);
    body.word(action->count);
    body.word(code == action::query && record->user_data ? record->user_data->get() : 0);
    body.word(0);
    if (code == action::set) write_value(body, *action);
  } else if (code == action::insert) {
    for (const std::uint16_t word : {entries->control.get(), entries->items[0].get(), entries->items[1].get(),
                                     entries->kind.get(), entries->count.get()})
      body.word(word);
    write_entries(body, *entries);
  }

  DirectoryEntry *queue = nullptr, *addressee = nullptr;
  if (const Result failure =
          QEL_VALIDATE(nullptr, connection.ui_resource.data(), Validation::application, &queue, &addressee))
    return conclude(*block, msg::ui_resource_unreachable, failure);
  { const Locked validated(std::adopt_lock, queue->lock); }
  const std::vector<std::byte>& bytes = body.bytes();
  Message request = new_message(panel_action_request, block->caller->view(), connection.ui_resource.view(),
                                ByteView(bytes.data(), bytes.size()));
  if (!request) return conclude(*block, rc::no_memory);
  request->MSGFLAGS.set(MessageFlag::answer_wanted);
  Message answer;
  const Result result = transact(*block, std::move(request), record, &answer);
  if (answer && code == action::query && answer->MSGRC == rc::ok) {
    const Result taken = UI_PANEL_ACTION_RESPONSE(answer->MSGARCH != 0 ? 1 : 0, own_page, answer->MSGCODEPAGE,
                                                  answer.get(), record);
    return conclude(*block, taken, block->reason);
  }
  return block->result = result;
}

extern "C" Result QEL_UI_PROCESS(ParameterBlock* block, ReceiveArea** argument) noexcept {
  if (!block) return rc::bad_argument;
  conclude(*block, rc::ok);
  if (!argument || !*argument) return conclude(*block, msg::no_event_argument);
  if (block->type != panel_event) return conclude(*block, msg::not_a_panel_event);
  const ReceiveArea& area = **argument;
  if (area.size < least_event_area || !area.data) return conclude(*block, msg::bad_event);
  const char* sender = area.information.get();
  std::uint16_t conversion = 0, sender_page = 0;
  if (const Result failure = UI_RESOLVE_RES2(sender, &conversion, &sender_page))
    return conclude(*block, failure);
  const std::uint16_t own_page = QEL_GTCP();
  if (own_page == no_country) return conclude(*block, rc::no_country_information);

  const ByteView body(static_cast<const std::byte*>(area.data.get()),
                      std::min<std::size_t>(block->length, area.size));
  BodyReader reader(body, conversion != 0, sender_page, own_page);
  std::uint16_t control = 0, code = 0, kind = 0, extra = 0, panel = 0, opened = 0;
  std::uint32_t exit = 0, connection_address = 0, event_record = 0, user_data = 0;
  char uicb_name[Name18::size()]{};
  const bool read = reader.word(control) && reader.word(code) && reader.word(kind) && reader.word(extra) &&
                    reader.dword(exit) && reader.dword(connection_address) && reader.dword(event_record) &&
                    reader.dword(user_data) && reader.word(panel) && reader.text(uicb_name, Name18::size()) &&
                    reader.word(opened);
  if (!read) return conclude(*block, msg::bad_event);
  // Events of items bring them behind their source, each in two words, and no more than came.
  FieldList items{};
  std::vector<FieldListEntry> entries;
  const bool of_items = kind == event::items_noticed || kind == event::items_dropped;
  if (of_items) {
    std::uint32_t window = 0, handle = 0, x = 0, y = 0;
    std::uint16_t count = 0, mode = 0, source_panel = 0, source_word = 0;
    char source_sender[Name18::size()]{};
    if (!reader.dword(window) || !reader.word(count) || !reader.word(mode) ||
        !reader.text(source_sender, Name18::size()) || !reader.dword(handle) || !reader.word(source_panel) ||
        !reader.word(source_word) || !reader.dword(x) || !reader.dword(y) ||
        count > (body.size() - reader.at()) / (2 * sizeof(U16)))
      return conclude(*block, msg::bad_event);
    entries.resize(count);
    for (FieldListEntry& entry : entries) {
      std::uint16_t words[2] = {};
      reader.word(words[0]);
      reader.word(words[1]);
      entry.words[0] = words[0];
      entry.words[1] = words[1];
    }
    items = {.source_window = window,
             .entries = entries.empty() ? nullptr : entries.data(),
             .count = count,
             .mode = mode,
             .source_sender = Name18::terminated(name_at(source_sender)),
             .source_handle = handle,
             .source_panel = source_panel,
             .source_word = source_word,
             .x = x,
             .y = y};
  }
  // Only what this process sent is followed, and only when it comes from the connection's UI resource.
  if (!is_remembered(TokenKind::user_exit, exit)) return conclude(*block, msg::no_user_exit);
  if (!is_remembered(TokenKind::event_record, event_record)) return conclude(*block, msg::no_event_record);
  ConnectionRecord* connection = remembered_connection(connection_address, sender);
  if (!connection) return conclude(*block, msg::no_connection_record);
  if (connection->handle == 0) return conclude(*block, msg::not_connected);
  if (user_data != 0 && !is_remembered(TokenKind::user_data, user_data))
    return conclude(*block, msg::bad_event);

  DirectoryEntry* uicb = nullptr;
  if (const Result failure = reach_uicb(*block, uicb_name, uicb)) return failure;

  auto* record = Far<PanelEventRecord>::from_value(event_record).get();
  *record = {.panel = panel,
             .control = control,
             .code = code,
             .kind = kind,
             .extra = extra,
             .user_data = user_data,
             .connection = connection_address,
             .uicb = Name18::terminated(uicb->name.view()),
             .items = of_items ? &items : nullptr};
  if (connection->layout == opened_panel_layout) connection->opened_panel = opened;
  const auto routine = reinterpret_cast<UserExitRoutine>(Far<void>::from_value(exit).get());
  routine(record);
  return block->result;
}

extern "C" Result QEL_UI_ALERT_PROCESS(ParameterBlock* block, ReceiveArea* area) noexcept {
  if (!block) return rc::bad_argument;
  conclude(*block, rc::ok);
  if (!area) return conclude(*block, msg::bad_alert_action);
  if (block->type != alert_action) return conclude(*block, msg::not_an_alert_action);
  if (area->size < sizeof(AlertAction) || !area->data) return conclude(*block, msg::bad_alert_action);
  const char* sender = area->information.get();
  std::uint16_t conversion = 0, sender_page = 0;
  if (const Result failure = UI_RESOLVE_RES2(sender, &conversion, &sender_page))
    return conclude(*block, failure);
  const std::uint16_t own_page = QEL_GTCP();
  if (own_page == no_country) return conclude(*block, rc::no_country_information);

  const ByteView body(static_cast<const std::byte*>(area->data.get()),
                      std::min<std::size_t>(block->length, area->size));
  BodyReader reader(body, conversion != 0, sender_page, own_page);
  std::uint16_t action = 0, second_word = 0;
  std::uint32_t connection_address = 0, exit = 0, action_record = 0;
  char uicb_name[Name18::size()]{};
  if (!reader.word(action) || !reader.word(second_word) || !reader.dword(connection_address) ||
      !reader.dword(exit) || !reader.dword(action_record) || !reader.text(uicb_name, Name18::size()))
    return conclude(*block, msg::bad_alert_action);
  // Only what this process sent is followed, and only when it comes from the connection's UI resource.
  if (!is_remembered(TokenKind::alert_exit, exit)) return conclude(*block, msg::no_alert_exit);
  if (!is_remembered(TokenKind::alert_record, action_record))
    return conclude(*block, msg::no_alert_action_record);
  ConnectionRecord* connection = remembered_connection(connection_address, sender);
  if (!connection) return conclude(*block, msg::no_connection_record);
  if (connection->handle == 0) return conclude(*block, msg::not_connected);

  DirectoryEntry* uicb = nullptr;
  if (const Result failure = reach_uicb(*block, uicb_name, uicb)) return failure;

  auto* record = Far<AlertActionRecord>::from_value(action_record).get();
  *record = {.action = action,
             .connection = connection_address,
             .second_word = second_word,
             .uicb = Name18::terminated(uicb->name.view())};
  const auto routine = reinterpret_cast<AlertExitRoutine>(Far<void>::from_value(exit).get());
  routine(record);
  return block->result;
}

}  // namespace qel::ui
