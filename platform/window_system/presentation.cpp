// Presentation parameters: colours and fonts that a window and the windows it owns show.
#include <algorithm>
#include <cstring>

#include "platform/window_system/desktop.h"

namespace qel {
using namespace platform::windowing;

namespace {

// The window and every window it owns, down the line, that has no value of its own.
void tell_of_change(WindowHandle handle, std::uint32_t attribute) {
  // The window is told even when it now holds a value of its own; the test for an own value counts
  // only for the windows below it.
  WinSendMsg(handle, window_message::presentation_changed, attribute, 0);
  for (const WindowHandle other : Desktop::instance().windows_of_this_thread()) {
    const std::shared_ptr<Window> owned = Desktop::instance().find(other);
    // An own value ends the descent, since windows further down take that nearer value. If A owns
    // B and B owns C, a value at B keeps a change at A from both B and C.
    if (owned && owned->owner == handle && !owned->presentation.contains(attribute)) {
      tell_of_change(other, attribute);
    }
  }
}

// Each option bit counts for its own attribute alone: with first_is_index set, a value found under
// the second attribute is not converted.
bool is_colour_index(std::uint32_t found, std::uint32_t first, std::uint32_t second, std::uint32_t options) {
  return (found == first && (options & presentation_query::first_is_index) != 0) ||
         (found == second && (options & presentation_query::second_is_index) != 0);
}

}  // namespace

extern "C" {

bool WinSetPresParam(WindowHandle handle, std::uint32_t attribute, std::uint32_t length,
                     const void* value) noexcept {
  const std::shared_ptr<Window> window = Desktop::instance().find_on_this_thread(handle);
  // A length of 0 may come with a null value. It stores an empty entry, which still counts as the
  // window's own and hides the owner's.
  if (!window || handle == desktop_window || handle == object_window_root || (length > 0 && !value))
    return false;
  const auto* bytes = static_cast<const std::uint8_t*>(value);
  // The bytes are copied and stored before anyone is told, so a window that queries while handling
  // the message gets the new value.
  window->presentation[attribute].assign(bytes, bytes + length);
  tell_of_change(handle, attribute);
  return true;
}

bool WinRemovePresParam(WindowHandle handle, std::uint32_t attribute) noexcept {
  const std::shared_ptr<Window> window = Desktop::instance().find_on_this_thread(handle);
  if (!window || window->presentation.erase(attribute) == 0) return false;
  tell_of_change(handle, attribute);
  return true;
}

std::uint32_t WinQueryPresParam(WindowHandle handle, std::uint32_t first, std::uint32_t second,
                                std::uint32_t* found, std::uint32_t length, void* value,
                                std::uint32_t options) noexcept {
  if (!value || length == 0) return 0;
  // The search climbs by owner, not by parent, and ends at a window with no owner.
  for (WindowHandle at = handle; at != 0;) {
    const std::shared_ptr<Window> window = Desktop::instance().find_on_this_thread(at);
    if (!window) return 0;
    // At one window the first attribute wins over the second, but a nearer window's second wins
    // over an owner's first.
    for (const std::uint32_t attribute : {first, second}) {
      if (attribute == 0) continue;
      const auto entry = window->presentation.find(attribute);
      if (entry == window->presentation.end()) continue;
      if (found) *found = attribute;
      // The conversion below works on a copy, so the stored entry remains an index.
      std::vector<std::uint8_t> bytes = entry->second;
      if (is_colour_index(attribute, first, second, options) && bytes.size() >= 4) {
        ColourIndex index = 0;
        std::memcpy(&index, bytes.data(), 4);
        const std::optional<std::uint32_t> rgb = colour_of_index(index);
        if (!rgb) return 0;
        std::memcpy(bytes.data(), &*rgb, 4);
        bytes.resize(4);
      }
      // A short buffer takes the front of the value without an error: 8 bytes into a buffer of 4
      // give 4, and a string so cut has no terminator.
      const auto copied = static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size(), length));
      std::memcpy(value, bytes.data(), copied);
      return copied;
    }
    if ((options & presentation_query::not_inherited) != 0) return 0;
    at = window->owner;
  }
  return 0;
}

}  // extern "C"

}  // namespace qel
