// The class extensions: each of 18 toolkit classes registered again with a procedure that answers the
// extension messages from the control's data and the toolkit's text and picture messages, and passes
// every other message to the procedure that the class had before.
#include <array>
#include <cstring>
#include <string_view>

#include "qel/class_extensions.h"
#include "qel/toolkit.h"

namespace qel {
namespace {

// The value of each enumerator is the index into class_names, Kept::procedures and procedures, so
// all follow this order. Registration also needs entry_field before multi_line, and static_text
// directly or earlier before frame_line, because the later one takes over what was found for the
// earlier. class_count must stay last.
enum Class : int {
  entry_field,
  multi_line,
  icon,
  menu,
  static_text,
  frame_line,
  button,
  check_box,
  panel,
  group,
  output_field,
  combination,
  list_box,
  graphics,
  image,
  notebook,
  container,
  spin_group,
  class_count,
};

// One name for each enumerator, in the same order. A missing name would still compile and leave a
// null pointer at the end.
constexpr std::array<const char*, class_count> class_names{
    "PYXWCENTRYFIELD", "PYXWCMLE",      "PYXWCICON",  "PYXWCMENU",     "PYXWCSTATIC",    "PYXWCFRAMELINE",
    "PYXWCBUTTON",     "PYXWCCHKB",     "PYXWCPANEL", "PYXWCGROUP",    "PYXWCOUTPUTF",   "PYXWCCOMBOBOX",
    "PYXWCLISTBOX",    "PYXWCGRAPHICS", "PYXWCIMAGE", "PYXWCNOTEBOOK", "PYXWCCONTAINER", "PYXWCSPINGROUP",
};

// Items of a menu that answer as menus although no table holds them: the menu bar, the system menu and
// the place of the alert picture.
constexpr std::uint16_t menu_bar_item = 0x8005;
constexpr std::uint16_t system_menu_item = 0x8002;
constexpr std::uint16_t alert_picture_item = 0x8007;

// Bits of ControlData::style. A combination with neither bit is a simple one.
constexpr std::uint16_t combination_drop_down = 0x02;
constexpr std::uint16_t combination_drop_down_list = 0x04;

// What this process keeps: the procedures registered before, and whether the extensions are in.
struct Kept {
  // Indexed by Class. An entry is null until registration fills it, and a message passed on to a
  // null entry is answered with 0.
  std::array<WindowProcedure, class_count> procedures{};
  // Guards against a second registration, which would find the extension's own procedure as the
  // earlier one and make it pass messages to itself without end.
  bool installed = false;
};
Kept& kept() {
  static Kept data;
  return data;
}

// The type code goes into the second word with zero in the first, whereas errors such as
// no_such_item are returned as plain numbers.
MessageResult type_answer(std::uint16_t code) { return make_parameter(0, code); }

// The window keeps the address of its control data as a number in one of its window words. Callers
// have to test the result for null.
ControlData* data_of(WindowHandle window) {
  return Far<ControlData>::from_value(WinQueryWindowULong(window, control_data_word)).get();
}

// An item, or an entry of its list.
ControlItem* item_of(ControlData& data, std::uint16_t id, std::uint16_t entry = 0) {
  // The result points into the control's own table, so a number written through it is kept for
  // later queries. Entry 0 is the item itself; entry 3 of id 0, for instance, is looked up with
  // both numbers. An absent table or an unknown pair gives null.
  ControlItem* items = data.items.get();
  for (std::uint16_t index = 0; items && index < data.item_count; ++index) {
    if (items[index].id == id && items[index].entry == entry) return &items[index];
  }
  return nullptr;
}

// A toolkit message through the toolkit's send, to the panel (the window itself) or to a control of it.
MessageResult to_toolkit(Class klass, WindowHandle window, std::uint16_t message, MessageParameter first,
                         MessageParameter second) {
  // A panel is addressed by its own window and id 0. The answer is cut to its low word, which
  // callers compare with the toolkit's codes.
  if (klass == panel) return low_word(PyxSendMessage(0, window, 0, message, first, second, 1));
  // Any other control is addressed through its parent window and its own identifier, not by its
  // own handle.
  const WindowHandle panel_window = WinQueryWindow(window, Relative::parent);
  const std::uint16_t id = WinQueryWindowUShort(window, window_word::identifier);
  return low_word(PyxSendMessage(0, panel_window, id, message, first, second, 1));
}

// 5376 and 5377 on a number kept at `number`. The careful classes ask the toolkit first and fill in the
// number only on its success.
MessageResult text_message(Class klass, WindowHandle window, MessageNumber message, MessageParameter first,
                           TextRequest& request, U16& number, bool careful) {
  if (message == extension_message::query_text) {
    // Here the number is filled in before the toolkit is asked, so the requester gets it even when
    // the text cannot be had.
    if (!careful) {
      request.number = number;
      return to_toolkit(klass, window, toolkit_message::query_text, first, request.text.value());
    }
    const MessageResult result =
        to_toolkit(klass, window, toolkit_message::query_text, first, request.text.value());
    if (result == toolkit_code::done) request.number = number;
    return result;
  }
  const MessageResult result =
      to_toolkit(klass, window, toolkit_message::set_text, first, request.text.value());
  // A failed set leaves the old number, so that number and text do not drift apart. The reference
  // leads into the control's data or one of its items.
  if (result == toolkit_code::done) number = request.number;
  return result;
}

// The pictures of the panel, graphics and image classes: the toolkit's handle, the kept number.
MessageResult picture_message(Class klass, WindowHandle window, MessageNumber message, MessageParameter first,
                              PictureRequest& request, ControlData& data, std::uint16_t kind) {
  if (message == extension_message::query_picture) {
    // On a query the toolkit gets the address at which to store the handle; on a set, further
    // down, it gets the handle itself.
    const MessageResult result =
        to_toolkit(klass, window, toolkit_message::query_picture, first, request.handle.value());
    if (result != toolkit_code::done) return result;
    request.number = data.picture_number;
    request.kind = kind;
    return toolkit_code::done;
  }
  // A set is for the control itself, and its kind must match the class: an icon offered to a
  // graphics control is turned away before the toolkit sees it.
  if (first != 0 || request.kind != kind) return toolkit_code::not_allowed;
  // A request without a handle field is passed to the toolkit as handle 0.
  const U32* handle = request.handle.get();
  const MessageResult result =
      to_toolkit(klass, window, toolkit_message::set_picture, first, handle ? handle->get() : 0);
  if (result == toolkit_code::done) data.picture_number = request.number;
  return result;
}

MessageResult extension(Class klass, WindowHandle window, MessageNumber message, MessageParameter first,
                        MessageParameter second) {
  // Relies on query_text having the lowest number of the extension messages and query_type the
  // highest.
  const bool ours = message >= extension_message::query_text && message <= extension_message::query_type;
  const WindowProcedure before = kept().procedures[klass];
  const auto pass_on = [&] { return before ? before(window, message, first, second) : 0u; };
  if (!ours) return pass_on();
  // Looked up after the range test, so that ordinary messages still reach the earlier procedure of
  // a window that has no control data.
  ControlData* data = data_of(window);
  if (!data) return toolkit_code::no_control_data;
  const bool text = message == extension_message::query_text || message == extension_message::set_text;
  const bool picture =
      message == extension_message::query_picture || message == extension_message::set_picture;
  // The same parameter seen in two ways; the message decides which one may be used. A type query
  // uses neither, so its second parameter may be null.
  auto* text_request = Far<TextRequest>::from_value(second).get();
  auto* picture_request = Far<PictureRequest>::from_value(second).get();
  if ((text && !text_request) || (picture && !picture_request)) {
    return klass == combination ? 0u : MessageResult{toolkit_code::not_allowed};
  }
  // For most classes the low word names an item of the control and the high word an entry within
  // it; zero in both means the control itself.
  const std::uint16_t low = low_word(first);
  const std::uint16_t high = high_word(first);

  switch (klass) {
    // Windows of both classes arrive here as entry_field, since registration gives the multi-line
    // class the entry field's procedure. The kind in the control's data tells them apart.
    case entry_field:
    case multi_line:
      if (message == extension_message::query_type) {
        if (low != 0) return type_answer(type_code::text_field);
        return type_answer(data->kind == 1 ? type_code::entry_field : type_code::multi_line);
      }
      if (picture) return pass_on();
      if (low != 0) {
        // At most four subordinates are looked at: a count of 6 is read as 4.
        const std::uint16_t count = std::min<std::uint16_t>(data->subordinate_count, 4);
        bool listed = false;
        for (std::uint16_t index = 0; index < count; ++index)
          listed = listed || data->subordinates[index] == low;
        if (!listed) return toolkit_code::no_such_item;
        // The label is a window of the same owner. It gets the message with a first parameter of
        // 0, meaning itself, and its own procedure answers with the text and number.
        const WindowHandle label = WinWindowFromID(WinQueryWindow(window, Relative::owner), low);
        return WinSendMsg(label, message, 0, second);
      }
      return text_message(klass, window, message, first, *text_request, data->text_number, false);

    case icon:
      if (message == extension_message::query_type) return type_answer(type_code::icon);
      if (text) return pass_on();
      if (message == extension_message::query_picture) {
        // An alternate number takes precedence while it is not zero: 12 beside a picture number of
        // 7 answers 12, and 0 beside 7 answers 7. The set below writes to whichever of the two
        // this rule picks.
        picture_request->number =
            data->alternate_picture_number != 0 ? data->alternate_picture_number : data->picture_number;
        // The handle comes from the control's data without a call to the toolkit, and a requester
        // that wants just the number may leave its address null.
        if (U32* handle = picture_request->handle.get()) *handle = data->picture_handle;
        picture_request->kind = picture_kind::icon;
        return toolkit_code::done;
      }
      if (first != 0 || picture_request->kind != picture_kind::icon) return toolkit_code::not_allowed;
      // The number is kept before the toolkit sets the picture.
      (data->alternate_picture_number != 0 ? data->alternate_picture_number : data->picture_number) =
          picture_request->number;
      {
        const U32* handle = picture_request->handle.get();
        return to_toolkit(klass, window, toolkit_message::set_picture, first, handle ? handle->get() : 0);
      }

    case menu: {
      // The high word wins when both are given: low 1 with high 20 means item 20, while low 20
      // with high 0 means the same item.
      const std::uint16_t item_id = high != 0 ? high : low;
      ControlItem* item = item_id != 0 ? item_of(*data, item_id) : nullptr;
      if (message == extension_message::query_type) {
        if (item_id == 0) return type_answer(type_code::submenu);
        MenuItemRecord record;
        // The menu window itself is asked, since it also knows items that the control's table
        // lacks. A nonzero answer means that the record was filled in.
        if (WinSendMsg(window, query_menu_item, make_parameter(item_id, 1),
                       Far<MenuItemRecord>(&record).value())) {
          return type_answer(record.submenu != 0 ? type_code::submenu : type_code::menu_item);
        }
        // Reached when the menu window does not know the item; these three still count as
        // submenus.
        if (item_id == menu_bar_item || item_id == system_menu_item || item_id == alert_picture_item) {
          return type_answer(type_code::submenu);
        }
        return toolkit_code::no_such_item;
      }
      if (message == extension_message::query_picture) {
        if (item) {
          picture_request->kind = picture_kind::image;
          picture_request->number = item->picture_number;
          if (U32* handle = picture_request->handle.get()) *handle = item->picture_handle;
          return toolkit_code::done;
        }
        // The alert picture's place has no table entry, so it answers successfully with number 0
        // and handle 0.
        if (item_id == alert_picture_item) {
          picture_request->kind = picture_kind::image;
          picture_request->number = 0;
          if (U32* handle = picture_request->handle.get()) *handle = 0;
          return toolkit_code::done;
        }
        return toolkit_code::no_such_item;
      }
      if (message == extension_message::set_picture) {
        if (picture_request->kind != picture_kind::image) return toolkit_code::not_allowed;
        if (!item) return toolkit_code::no_such_item;
        const U32* handle = picture_request->handle.get();
        const MessageResult result =
            to_toolkit(klass, window, toolkit_message::set_picture, first, handle ? handle->get() : 0);
        if (result == toolkit_code::done) item->picture_number = picture_request->number;
        return result;
      }
      // Id 0 never has an item, so text messages for the menu as a whole end here.
      if (!item) return toolkit_code::no_such_item;
      return text_message(klass, window, message, first, *text_request, item->text_number, false);
    }

    case static_text:
    case frame_line:
      if (message == extension_message::query_type) {
        // A static text has no parts, so any address other than 0 is turned down, for text
        // messages as well.
        return first == 0 ? type_answer(type_code::text_field) : MessageResult{toolkit_code::not_allowed};
      }
      if (picture) return pass_on();
      if (first != 0) return toolkit_code::not_allowed;
      return text_message(klass, window, message, first, *text_request, data->text_number, true);

    case button:
    case check_box:
      if (message == extension_message::query_type) {
        // A button's type code is the low byte of its kind: a kind of 0x0123 would answer 0x23. A
        // check box has a fixed code.
        return type_answer(klass == check_box ? type_code::check_box
                                              : static_cast<std::uint16_t>(data->kind & 0xFF));
      }
      if (picture) return pass_on();
      return text_message(klass, window, message, first, *text_request, data->text_number, false);

    case panel:
    case graphics:
    case image: {
      const std::uint16_t kind = klass == panel      ? picture_kind::icon
                                 : klass == graphics ? picture_kind::graphics
                                                     : picture_kind::image;
      if (message == extension_message::query_type) {
        return type_answer(klass == panel      ? type_code::panel
                           : klass == graphics ? type_code::graphics
                                               : type_code::image);
      }
      if (picture) return picture_message(klass, window, message, first, *picture_request, *data, kind);
      // Graphics and image controls keep no text here, so their text messages go to the earlier
      // procedure.
      if (klass != panel) return pass_on();
      return text_message(klass, window, message, first, *text_request, data->text_number, true);
    }

    case group:
    case output_field: {
      const std::uint16_t own_id = WinQueryWindowUShort(window, window_word::identifier);
      // The control may be addressed by 0 or by its own identifier. With identifier 40, both 0 and
      // 40 mean the control, and 41 is looked up among its items.
      const bool itself = low == 0 || low == own_id;
      if (message == extension_message::query_type) {
        if (klass == group) return type_answer(itself ? type_code::group : type_code::group_item);
        return type_answer(itself ? type_code::output_field : type_code::text_field);
      }
      if (picture) return pass_on();
      ControlItem* item = itself ? nullptr : item_of(*data, low);
      if (!itself && !item) return toolkit_code::no_such_item;
      // The toolkit is given 0 for the control itself, even if the sender used its identifier.
      const MessageParameter address = itself ? 0 : low;
      const MessageResult result = text_message(klass, window, message, address, *text_request,
                                                item ? item->text_number : data->text_number, false);
      // Whichever was set, the group takes the number too.
      if (klass == group && message == extension_message::set_text && result == toolkit_code::done) {
        data->text_number = text_request->number;
      }
      return result;
    }

    case combination: {
      if (message == extension_message::query_type && low == 0) {
        // The list bit is tested first, so a style with both bits, 0x06, answers as a drop-down
        // list.
        if ((data->style & combination_drop_down_list) != 0) return type_answer(type_code::drop_down_list);
        if ((data->style & combination_drop_down) != 0) return type_answer(type_code::drop_down);
        return type_answer(type_code::simple_combination);
      }
      if (picture) return pass_on();
      // The parts are windows of the owner, numbered from the combination's base id; a part's own base names
      // its combination.
      const int part = low - data->base_id;
      // The difference is a signed int, so an id below the base gives a negative part and not a
      // large one. With base 100, id 103 is part 3, while 98 gives -2 and no window is looked for.
      const WindowHandle part_window =
          part >= 1 && part <= 5 ? WinWindowFromID(WinQueryWindow(window, Relative::owner), low) : 0;
      // Another window of the owner could have an id in this range. It counts as a part only if
      // its own base id is this combination's identifier.
      const ControlData* part_data = part_window != 0 ? data_of(part_window) : nullptr;
      if (low == 0 || !part_data ||
          part_data->base_id != WinQueryWindowUShort(window, window_word::identifier))
        return toolkit_code::no_such_item;
      // Part 5 is the list. A high word then means one of its entries; type queries for the other
      // parts are sent on to the part.
      if (message == extension_message::query_type && part == 5) {
        return type_answer(high != 0 ? type_code::list_entry : type_code::list_box);
      }
      // The list gets the entry in the high word with the low word cleared, as the list box case
      // expects: low 105 and high 3 on base 100 arrive as 0x00030000, entry 3. Other parts get the
      // high word as their address, where 0 means the part itself.
      return WinSendMsg(part_window, message, part == 5 ? (first & 0xFFFF0000u) : high, second);
    }

    case list_box: {
      if (message == extension_message::query_type) {
        if (high != 0) return type_answer(type_code::list_entry);
        return type_answer(low != 0 ? type_code::text_field : type_code::list_box);
      }
      if (picture) return pass_on();
      // The list box has no text number of its own, so a text message has to name an item or an
      // entry.
      if (low == 0 && high == 0) return toolkit_code::not_allowed;
      // Only a combination's list has entries in its second list.
      ControlItem* item = low != 0 ? item_of(*data, low) : item_of(*data, 0, high);
      if (!item) return toolkit_code::no_such_item;
      // With an item id just the low word is passed on; an entry is sent on with the first
      // parameter unchanged.
      return text_message(klass, window, message, low != 0 ? MessageParameter{low} : first, *text_request,
                          item->text_number, false);
    }

    case notebook: {
      if (message == extension_message::query_type) {
        return type_answer(low != 0 ? type_code::notebook_page : type_code::notebook);
      }
      // Exactly one of the two words has to name a page: 7 with 0 or 0 with 7 is accepted, 0 with
      // 0 is not. Both together are accepted for a picture query alone.
      if ((low != 0) == (high != 0) &&
          !(picture && message == extension_message::query_picture && low != 0)) {
        return toolkit_code::not_allowed;
      }
      ControlItem* item = item_of(*data, low != 0 ? low : high);
      if (!item) return toolkit_code::no_such_item;
      if (message == extension_message::query_picture) {
        const MessageResult result =
            to_toolkit(klass, window, toolkit_message::query_picture, first, picture_request->handle.value());
        if (result != toolkit_code::done) return result;
        picture_request->number = item->picture_number;
        picture_request->kind = picture_kind::image;
        return toolkit_code::done;
      }
      if (message == extension_message::set_picture) {
        if (picture_request->kind != picture_kind::image) return toolkit_code::not_allowed;
        const U32* handle = picture_request->handle.get();
        const MessageResult result =
            to_toolkit(klass, window, toolkit_message::set_picture, first, handle ? handle->get() : 0);
        if (result == toolkit_code::done) item->picture_number = picture_request->number;
        return result;
      }
      // The word that named the page also picks the text: the low word means the first text
      // number, the high word the second.
      return text_message(klass, window, message, first, *text_request,
                          low != 0 ? item->text_number : item->second_text_number, false);
    }

    case container: {
      if (message == extension_message::query_type) {
        return type_answer(low == 0 ? type_code::container : type_code::container_record);
      }
      if (picture) return pass_on();
      if (low == 0) {
        // The container's messages go straight to its window, not through to_toolkit, so a result
        // is returned without being cut to its low word.
        if (message == extension_message::query_text) {
          text_request->number = data->text_number;
          return WinSendMsg(window, toolkit_message::query_text, 0, text_request->text.value());
        }
        const MessageResult result =
            WinSendMsg(window, toolkit_message::set_text, 0, text_request->text.value());
        if (result == toolkit_code::done) data->text_number = text_request->number;
        return result;
      }
      // A record is read whole, and a changed one written back whole.
      ContainerRecord record{};
      // The low word is the record's id. The record is copied into a local one, so nothing in the
      // container changes until it is written back, and a failed copy is taken to mean that there
      // is no such record.
      if (WinSendMsg(window, toolkit_message::record_copy, make_parameter(low, record_mode::read),
                     Far<ContainerRecord>(&record).value()) != toolkit_code::done) {
        return toolkit_code::no_such_item;
      }
      if (message == extension_message::query_text) {
        text_request->number = record.text_number;
        return WinSendMsg(window, toolkit_message::query_text, low, text_request->text.value());
      }
      record.text_number = text_request->number;
      record.text = text_request->text.get();
      // The message takes the address of a pointer to the record, so that pointer needs a variable
      // of its own. Both locals last long enough, since WinSendMsg returns after the message has
      // been handled.
      Far<ContainerRecord> written(&record);
      return WinSendMsg(window, toolkit_message::insert_entries, 0,
                        Far<Far<ContainerRecord>>(&written).value());
    }

    case spin_group: {
      if (picture) return pass_on();
      // The group's own type code is its kind as it stands.
      if (message == extension_message::query_type && low == 0) return type_answer(data->kind);
      // The low word names a field of the group. With a first parameter of 0 there is no field, so
      // the group itself has a type but no text.
      ControlItem* field = first != 0 ? item_of(*data, low) : nullptr;
      if (!field) return toolkit_code::no_such_item;
      const bool plain = field->kind == spin_field_kind::plain;
      const bool listed = field->kind == spin_field_kind::list;
      ControlItem* addressed = field;
      // A high word picks an entry of the field's list, which fields of other kinds do not have.
      // From here on, addressed is that entry, or the field itself.
      if (high != 0) {
        if (!listed) return toolkit_code::not_allowed;
        addressed = item_of(*data, low, high);
        if (!addressed) return toolkit_code::no_such_item;
      } else if (!plain && !listed && message != extension_message::query_type) {
        return toolkit_code::not_allowed;
      }
      if (message == extension_message::query_type) {
        return type_answer(high != 0 ? type_code::list_entry
                           : plain   ? type_code::text_field
                                     : type_code::spin_field);
      }
      // The toolkit's text first, the number only on its success.
      const MessageNumber toolkit =
          message == extension_message::query_text ? toolkit_message::query_text : toolkit_message::set_text;
      // The first parameter goes on whole, with field and entry, directly to the group's window.
      const MessageResult result = WinSendMsg(window, toolkit, first, text_request->text.value());
      if (result == toolkit_code::done) {
        if (message == extension_message::query_text) {
          text_request->number = addressed->text_number;
        } else {
          addressed->text_number = text_request->number;
        }
      }
      return result;
    }

    // Not a class, and no procedure is made for it; it is listed so that the switch names every
    // enumerator.
    case class_count:
      break;
  }
  return pass_on();
}

// A window procedure has no parameter that tells its class, so each class gets an instance of its
// own that carries it.
template <Class klass>
MessageResult procedure(WindowHandle window, MessageNumber message, MessageParameter first,
                        MessageParameter second) {
  return extension(klass, window, message, first, second);
}

template <std::size_t... index>
constexpr std::array<WindowProcedure, class_count> make_procedures(std::index_sequence<index...>) {
  // Expanded in the order of the enumeration, so that procedures[n] is the instance for the class
  // with value n.
  return {procedure<static_cast<Class>(index)>...};
}
constexpr std::array<WindowProcedure, class_count> procedures =
    make_procedures(std::make_index_sequence<class_count>());

}  // namespace

extern "C" {

// For each class it reads the present registration, keeps the procedure found there and registers
// the name again with an extended one. The earlier procedure is stored before the new
// registration, since extension needs it from the first message on. The result is 0, or the first
// nonzero toolkit code, which ends the loop.
std::uint16_t PYXREGISTERCLASSEXTENSIONS() noexcept {
  Kept& data = kept();
  if (data.installed) return 0;
  data.installed = true;
  // Filled in when the loop reaches static_text and read on the next round, for frame_line.
  ToolkitClass static_class{};
  for (int index = 0; index < class_count; ++index) {
    const auto klass = static_cast<Class>(index);
    ToolkitClass information{};
    if (klass == frame_line) {
      // A frame line is a static text to the extensions.
      information = static_class;
      data.procedures[frame_line] = data.procedures[static_text];
    } else {
      if (const ToolkitCode code = PyxQueryClass(toolkit_classes, class_names[index], &information);
          code != 0)
        return code;
      if (klass == multi_line) {
        // The multi-line class keeps its own style and window bytes, but its messages are passed
        // on to the entry field's earlier procedure.
        data.procedures[multi_line] = data.procedures[entry_field];
      } else {
        data.procedures[index] =
            reinterpret_cast<WindowProcedure>(Far<void>::from_value(information.procedure).get());
      }
      if (klass == static_text) static_class = information;
    }
    // Two classes share a neighbour's instance, so extension sees their windows as entry_field and
    // static_text. The entries of Kept::procedures for those two values are therefore the ones it
    // passes messages on to.
    const WindowProcedure extended = klass == multi_line   ? procedures[entry_field]
                                     : klass == frame_line ? procedures[static_text]
                                                           : procedures[index];
    // Style and window bytes are handed back as they were read, because the earlier procedure goes
    // on using the same windows and their words.
    if (const ToolkitCode code = PyxRegisterClass(toolkit_classes, class_names[index], information.style,
                                                  information.window_bytes, extended);
        code != 0) {
      return code;
    }
  }
  return 0;
}

}  // extern "C"

}  // namespace qel
