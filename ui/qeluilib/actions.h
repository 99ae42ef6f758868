// What the panel actions share: the text items of request bodies, entries and value lists.
#pragma once

#include <optional>

#include "ui/qeluilib/server.h"

namespace qel::ui {

// A text item: its id, then its text, which must end within what came (and within 16,000 bytes).
struct TextItem {
  std::uint16_t id = 0;
  const char* text = nullptr;
};
std::optional<TextItem> text_item(ByteView value);
// The same at `at`, which it moves past the item.
std::optional<TextItem> text_item_at(ByteView data, std::size_t& at);

// Action 3: the entries of the action part, given to the control.
Result insert_entries(const PanelActionRequest& head, ByteView part);
// Value lists (kind 5) of a control; `item` must address the control itself.
Result set_value_list(const PanelActionRequest& head, ControlId control, MessageParameter item,
                      std::uint16_t count, ByteView values);
// Appends the list in its wire form and gives the number of values.
Result query_value_list(const PanelActionRequest& head, ControlId control, MessageParameter item,
                        std::vector<std::byte>& value, std::uint16_t& count);

}  // namespace qel::ui
