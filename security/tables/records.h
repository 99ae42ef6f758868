// The records of the seven security tables. Keys are plain; what an onlooker should not read is scrambled.
#pragma once

#include "qel/security.h"

namespace qel::security {

using Name = Text<8>;
using LongName = Text<17>;

// Bit 0 is the most significant of the first byte.
template <std::size_t bit_count>
class BitMap {
 public:
  static constexpr std::size_t size() { return bit_count; }

  bool test(std::size_t bit) const { return bit < bit_count && (bytes_[bit / 8] & mask(bit)) != 0; }
  void set(std::size_t bit, bool on = true) {
    if (bit < bit_count) bytes_[bit / 8] = on ? bytes_[bit / 8] | mask(bit) : bytes_[bit / 8] & ~mask(bit);
  }
  // size() when all are set.
  std::size_t first_free() const {
    std::size_t bit = 0;
    while (test(bit)) ++bit;
    return bit;
  }

 private:
  static constexpr std::uint8_t mask(std::size_t bit) { return 0x80 >> bit % 8; }

  std::uint8_t bytes_[bit_count / 8]{};
};

// Each secured resource or view has a slot, by which the other records refer to it.
using SlotMap = BitMap<3000>;

enum class RecordStatus : std::uint8_t { present = 0, erased = 3 };

// The one-letter fields of a user, in his record and in requests.
namespace letter {
inline constexpr const char* global = "G";  // scope: known in every subsystem, and not only on his node
inline constexpr const char* local = "L";
inline constexpr const char* yes = "Y";  // never expires; of a mark, may use
inline constexpr const char* no = "N";
}  // namespace letter

struct UserRecord {
  LongName key;
  Bytes<1> reserved_17;
  Scrambled<8> node;
  Bytes<2> update_flag;
  Scrambled<6> no_password = Password();  // only its hash is kept
  Bytes<2> reserved_34;
  U32 expiry;  // of the password, in seconds since 1970
  Scrambled<1> scope;
  Field<RecordStatus> status;
  Bytes<6> reserved_42;
  Scrambled<8> home_view;
  Bytes<1> reserved_56;
  Scrambled<8> category;
  Bytes<1> reserved_65;
  Scrambled<1> never_expires;
  Bytes<1> reserved_67;
  SlotMap denied_resources;
  Bytes<169> reserved_443;
  Scrambled<8> view_set;
  SlotMap denied_views;
  Bytes<63> reserved_995;
  Text<128> password_hash;  // blank until the first password is chosen
};
QEL_ASSERT_SIZE(UserRecord, 1186);
QEL_ASSERT_OFFSET(UserRecord, expiry, 36);
QEL_ASSERT_OFFSET(UserRecord, category, 57);
QEL_ASSERT_OFFSET(UserRecord, view_set, 612);
QEL_ASSERT_OFFSET(UserRecord, password_hash, 1058);

// All three must agree with the slot's present owner, so that a slot which is used again inherits nothing.
struct Member {
  U16 slot;
  U16 stamp;
  U16 name_checksum;
};

// An access category, or a view set.
struct CategoryRecord {
  Name key;
  Scrambled<8> node;
  Bytes<1> update_flag;
  Scrambled<1> code;
  Field<RecordStatus> status;
  Bytes<1> reserved_19;
  U16 member_count;
  Member members[most_members];
  Bytes<32> reserved_1558;
};
QEL_ASSERT_SIZE(CategoryRecord, 1590);
QEL_ASSERT_OFFSET(CategoryRecord, member_count, 20);

// A secured resource, or a secured view.
struct SecuredRecord {
  struct Entry {
    Name name = "";
    U16 word;
  };

  LongName key;
  Bytes<1> key_end;
  U16 slot;
  U16 stamp;
  Entry reserved_22[64];
};
QEL_ASSERT_SIZE(SecuredRecord, 662);

// The record with the blank key in a table of secured resources or views.
struct ControlRecord {
  LongName key = "";
  Bytes<5> reserved_17;
  SlotMap used_slots;
  Text<265> reserved_397 = "";
};
QEL_ASSERT_SIZE(ControlRecord, sizeof(SecuredRecord));

struct PointerRecord {
  U16 key;  // the slot
  U16 stamp;
  LongName name;
  Bytes<1> name_end;
  Scrambled<20> description;
};
QEL_ASSERT_SIZE(PointerRecord, 42);

}  // namespace qel::security
