// The field types of which records are made. All have alignment 1 and start out as zero bytes, so a
// struct of them is the record's exact layout in memory, on disk and on the wire.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#define QEL_ASSERT_SIZE(record, size) \
  static_assert(sizeof(record) == (size) && alignof(record) == 1 && std::is_trivially_copyable_v<record>)
#define QEL_ASSERT_OFFSET(record, field, offset) static_assert(offsetof(record, field) == (offset))

namespace qel {

static_assert(std::endian::native == std::endian::little, "records store the low byte first");

// A number or enumeration at any address. Reading or writing it is a single instruction.
template <class T>
class Field {
 public:
  constexpr Field() = default;
  constexpr Field(T value) : bytes_(std::bit_cast<decltype(bytes_)>(value)) {}

  constexpr T get() const { return std::bit_cast<T>(bytes_); }
  constexpr operator T() const { return get(); }

  constexpr Field& operator+=(T amount) { return *this = static_cast<T>(get() + amount); }
  constexpr Field& operator-=(T amount) { return *this = static_cast<T>(get() - amount); }
  constexpr Field& operator++() { return *this += 1; }
  constexpr Field& operator--() { return *this -= 1; }

 private:
  std::array<unsigned char, sizeof(T)> bytes_{};
};

using U8 = Field<std::uint8_t>;
using U16 = Field<std::uint16_t>;
using I16 = Field<std::int16_t>;
using U32 = Field<std::uint32_t>;
using I32 = Field<std::int32_t>;

// A set of the bits that the enumeration `Bit` names.
template <class Bit>
class Flags {
 public:
  using Word = std::underlying_type_t<Bit>;

  constexpr Flags() = default;
  template <std::same_as<Bit>... More>
  constexpr Flags(Bit bit, More... more) : word_((static_cast<Word>(bit) | ... | static_cast<Word>(more))) {}

  static constexpr Flags from_word(Word word) {
    Flags flags;
    flags.word_ = word;
    return flags;
  }
  constexpr Word word() const { return word_; }

  // True when any of the bits is set.
  constexpr bool has(Flags bits) const { return (word() & bits.word()) != 0; }
  constexpr void set(Flags bits, bool on = true) {
    word_ = static_cast<Word>(on ? word() | bits.word() : word() & ~bits.word());
  }
  constexpr void clear(Flags bits) { set(bits, false); }
  // Takes the bits of `mask` from `source` and leaves the others.
  constexpr void merge(Flags source, Flags mask) {
    word_ = static_cast<Word>((word() & ~mask.word()) | (source.word() & mask.word()));
  }
  constexpr bool operator==(const Flags& other) const { return word() == other.word(); }

 private:
  Field<Word> word_;
};

// Flags in core memory that several processes change without a common lock: no change is lost.
template <class Bit>
class SharedFlags {
 public:
  using Word = typename Flags<Bit>::Word;

  Flags<Bit> get() const {
    Word word = 0;
    for (std::size_t i = 0; i < sizeof(Word); ++i) {
      word |= static_cast<Word>(Word{__atomic_load_n(&bytes_[i], __ATOMIC_ACQUIRE)} << (8 * i));
    }
    return Flags<Bit>::from_word(word);
  }
  bool has(Flags<Bit> bits) const { return get().has(bits); }

  void set(Flags<Bit> bits, bool on = true) {
    for (std::size_t i = 0; i < sizeof(Word); ++i) {
      const auto mask = static_cast<unsigned char>(bits.word() >> (8 * i));
      if (mask != 0 && on) __atomic_fetch_or(&bytes_[i], mask, __ATOMIC_ACQ_REL);
      if (mask != 0 && !on) __atomic_fetch_and(&bytes_[i], ~mask, __ATOMIC_ACQ_REL);
    }
  }
  void clear(Flags<Bit> bits) { set(bits, false); }
  void merge(Flags<Bit> source, Flags<Bit> mask) {
    set(Flags<Bit>::from_word(source.word() & mask.word()));
    clear(Flags<Bit>::from_word(~source.word() & mask.word()));
  }
  void assign(Flags<Bit> source) { merge(source, Flags<Bit>::from_word(static_cast<Word>(~Word{0}))); }

 private:
  unsigned char bytes_[sizeof(Word)]{};
};

// `text` up to its first zero byte and without trailing blanks.
constexpr std::string_view significant(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  // A plain loop: find_last_not_of calls the library once for every character that it passes.
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

// N characters, blank-filled or zero-ended. Assigning cuts the text to N and fills with blanks;
// comparing looks at the significant text only.
template <std::size_t N>
class Text {
 public:
  constexpr Text() = default;
  constexpr Text(std::string_view text) { assign(text, N, ' '); }
  constexpr Text(const char* text) : Text(std::string_view(text)) {}
  constexpr Text(const std::string& text) : Text(std::string_view(text)) {}

  // The text cut to N - 1 characters and filled with zero bytes.
  static constexpr Text terminated(std::string_view text) {
    Text field;
    field.assign(text, N - 1, '\0');
    return field;
  }

  constexpr std::string_view view() const { return significant(raw()); }
  constexpr std::string_view raw() const { return {chars_, N}; }
  std::string str() const { return std::string(view()); }
  constexpr bool blank() const { return view().empty(); }

  constexpr char* data() { return chars_; }
  constexpr const char* data() const { return chars_; }
  static constexpr std::size_t size() { return N; }
  constexpr char& operator[](std::size_t index) { return chars_[index]; }
  constexpr char operator[](std::size_t index) const { return chars_[index]; }

  // The same characters are the same text, which is the common case and needs no trimming.
  constexpr bool operator==(const Text& other) const {
    return raw() == other.raw() || view() == other.view();
  }
  constexpr bool operator==(std::string_view text) const { return view() == significant(text); }
  constexpr bool operator==(const char* text) const { return view() == significant(text); }
  constexpr bool operator==(const std::string& text) const { return view() == significant(text); }

 private:
  constexpr void assign(std::string_view text, std::size_t most, char fill) {
    const std::size_t kept = text.size() < most ? text.size() : most;
    for (std::size_t i = 0; i < kept; ++i) chars_[i] = text[i];
    for (std::size_t i = kept; i < N; ++i) chars_[i] = fill;
  }

  char chars_[N]{};
};

// N bytes that are reserved, or carried without being looked at.
template <std::size_t N>
struct Bytes {
  std::byte bytes[N]{};
};

using ByteSpan = std::span<std::byte>;
using ByteView = std::span<const std::byte>;

template <class Record>
requires std::is_trivially_copyable_v<Record> ByteView bytes_of(const Record& record) {
  return {reinterpret_cast<const std::byte*>(&record), sizeof record};
}

template <class Record>
requires std::is_trivially_copyable_v<Record> ByteSpan writable_bytes_of(Record& record) {
  return {reinterpret_cast<std::byte*>(&record), sizeof record};
}

// A caller's buffer of `size` bytes; none when it is null.
inline ByteSpan buffer_at(void* buffer, std::size_t size) {
  return {static_cast<std::byte*>(buffer), buffer ? size : 0};
}
inline ByteView buffer_at(const void* buffer, std::size_t size) {
  return {static_cast<const std::byte*>(buffer), buffer ? size : 0};
}

inline ByteView text_bytes(std::string_view text) { return std::as_bytes(std::span(text)); }

inline std::string_view as_text(ByteView bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The record at the start of `bytes`, or null when they are too few to hold one.
template <class Record>
Record* record_in(ByteSpan bytes) {
  static_assert(alignof(Record) == 1);
  return bytes.size() >= sizeof(Record) ? reinterpret_cast<Record*>(bytes.data()) : nullptr;
}

template <class Record>
const Record* record_in(ByteView bytes) {
  static_assert(alignof(Record) == 1);
  return bytes.size() >= sizeof(Record) ? reinterpret_cast<const Record*>(bytes.data()) : nullptr;
}

// Copies as much of `source` as fits into `target` and returns that length.
inline std::size_t copy_bytes(ByteSpan target, ByteView source) {
  const std::size_t length = source.size() < target.size() ? source.size() : target.size();
  if (length != 0) std::memmove(target.data(), source.data(), length);
  return length;
}

}  // namespace qel
