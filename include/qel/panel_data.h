// The member types of the panel data structs that the build generates from the `data` blocks of the screen
// files (docs/screens.md). A utility includes the header of its screen file, `DIR/NAME_screens.h`, and
// reads and writes its panel data only through those structs and their names:
//
//   #include "security/qelscuw0/qelscuw0_screens.h"
//
//   using Panel = screen::QELSCUW0;             // the data block, every field at its asserted offset
//   Panel& panel = *record_in<Panel>(data);
//   if (panel.LOGONID.blank()) put_cursor(Panel::field::LOGONID);  // a misspelt field does not compile
//   show_panel(screen::panel::QELSCS01);       // so does a panel or view that no screen file has
#pragma once

#include <string_view>
#include <type_traits>
#include <utility>

#include "qel/fields.h"
#include "qel/screen.h"

namespace qel::screen {

template <class T>
concept WordEnum = std::is_enum_v<T> && sizeof(T) == sizeof(std::uint16_t);

// A field `I2`: a number, or the enumeration that the program reads it as (a button's value).
class PanelWord : public U16 {
 public:
  using stored_as = U16;  // in a record template
  using U16::U16;
  constexpr PanelWord(U16 word) : U16(word) {}
  template <WordEnum Enum>
  constexpr PanelWord(Enum value) : U16(static_cast<std::uint16_t>(value)) {}
  template <WordEnum Enum>
  constexpr PanelWord(Field<Enum> value) : PanelWord(value.get()) {}

  template <WordEnum Enum>
  constexpr operator Enum() const {
    return static_cast<Enum>(get());
  }
  template <WordEnum Enum>
  friend constexpr bool operator==(PanelWord word, Enum value) {
    return word.get() == static_cast<std::uint16_t>(value);
  }
};

// The two index words by which the session scrolls an array: its first line and first column shown.
struct PanelScroll {
  U16 first_line;
  U16 first_column;

  void scroll_to(std::size_t line) {
    first_line = static_cast<std::uint16_t>(line);
    first_column = 0;
  }
};

// An array with its own index words right behind it.
template <class Element, std::size_t Count>
struct PanelList {
  static constexpr std::size_t size() { return Count; }

  // Every line blank, and the list scrolled to its top.
  static constexpr PanelList blank() {
    PanelList list{};
    for (Element& line : list.lines) line = "";
    return list;
  }

  Element lines[Count];
  PanelScroll scroll;

  Element& operator[](std::size_t line) { return lines[line]; }
  const Element& operator[](std::size_t line) const { return lines[line]; }
  Element* begin() { return lines; }
  Element* end() { return lines + Count; }
  const Element* begin() const { return lines; }
  const Element* end() const { return lines + Count; }
  void scroll_to(std::size_t line) { scroll.scroll_to(line); }
};

// The field "%FLAGS": read and changed as its bits.
struct PanelFlags {
  Flags<PanelFlag> bits;
  Bytes<2> unused;

  PanelFlags& operator=(Flags<PanelFlag> flags) {
    bits = flags;
    return *this;
  }
  PanelFlags& operator=(PanelFlag flag) { return *this = Flags<PanelFlag>(flag); }
  operator Flags<PanelFlag>&() { return bits; }
  bool has(Flags<PanelFlag> flags) const { return bits.has(flags); }
  void set(Flags<PanelFlag> flags, bool on = true) { bits.set(flags, on); }
  void clear(Flags<PanelFlag> flags) { bits.clear(flags); }
};

// A panel struct that a utility still writes itself lies as its data block does: the member at the field's
// offset, so that a field that moves in the screen file fails the build.
#define QEL_PANEL_FIELD(Struct, member, Data, field) \
  static_assert(offsetof(Struct, member) == offsetof(::qel::screen::Data, field))

// The bytes of a blank panel's data, for the build's own checks.
template <class Data>
ByteView blank_bytes() {
  static const Data blank{};
  return bytes_of(blank);
}

// Where a generated struct's member lies, for the build's own checks.
struct MemberPlace {
  std::string_view name;
  std::size_t offset;
  std::size_t size;
};

}  // namespace qel::screen
