// Requests to the security server. Each begins with its function, which also tells its length, and the
// answer is copied over it whatever the result.
#pragma once

#include "qel/request.h"

namespace qel {

// Stands for QELSCR00 of this node's subsystem node, unless an alias of this name is defined.
inline constexpr std::string_view security_server = "SECURITY";
inline constexpr std::string_view security_program = "QELSCR00";

enum class SecurityFunction : std::uint16_t {
  check_access = 0,
  log_on = 1,
  log_off = 2,
  change_password = 3,
  profile = 4,
  category = 5,
  view_set = 6,
  user = 7,
};

// A text with each byte complemented and neighbours swapped. That keeps it from a glance, and no more.
// A field that was never filled in holds plain blanks, and reads as blank.
template <std::size_t N>
class Scrambled {
 public:
  constexpr Scrambled() = default;
  constexpr Scrambled(const Text<N>& text) : stored_(SC_SCRAMBLE_FIELD(text)) {}
  constexpr Scrambled(const char* text) : Scrambled(Text<N>(text)) {}

  constexpr Text<N> plain() const {
    const bool unfilled = stored_.raw().find_first_not_of(' ') == std::string_view::npos;
    return unfilled ? stored_ : SC_SCRAMBLE_FIELD(stored_);
  }

 private:
  // Its own inverse.
  static constexpr Text<N> SC_SCRAMBLE_FIELD(const Text<N>& source) {
    Text<N> target;
    for (std::size_t i = 0; i < N; ++i) target[(i ^ 1) < N ? i ^ 1 : i] = static_cast<char>(~source[i]);
    return target;
  }

  Text<N> stored_ = "";
};

enum class AccessCheck : char { view = 'V', is_protected = 'O' };

using Password = Text<6>;

// How the panel data of the utility that changes passwords (system_name::password_utility) begin. No
// session log or trace keeps the passwords in them.
struct PasswordPanelHead {
  Text<17> user = "";
  Text<1> reserved_17;
  Password password = "";
  Password new_password = "";
  Password new_password_again = "";
};
QEL_ASSERT_SIZE(PasswordPanelHead, 36);

struct AccessRequest {
  Field<SecurityFunction> function = SecurityFunction::check_access;
  Text<17> user = "";
  AccessCheck check = AccessCheck::view;
  Text<17> name = "";
};
QEL_ASSERT_SIZE(AccessRequest, 37);

struct LogonRequest {
  Field<SecurityFunction> function = SecurityFunction::log_on;
  Text<17> user = "";
  Password password = "";
  Password new_password = "";
  Password new_password_again = "";
  Text<8> home_view = "";  // returned
  RESNAME session = "";
};
QEL_ASSERT_SIZE(LogonRequest, 62);
QEL_ASSERT_OFFSET(LogonRequest, home_view, 37);

struct LogoffRequest {
  Field<SecurityFunction> function = SecurityFunction::log_off;
  Text<17> user = "";
};
QEL_ASSERT_SIZE(LogoffRequest, 19);

struct PasswordRequest {
  Field<SecurityFunction> function = SecurityFunction::change_password;
  Text<17> user = "";
  Scrambled<6> password;
  Scrambled<6> new_password;
  Scrambled<6> new_password_again;
  Text<7> reserved_37 = "";
};
QEL_ASSERT_SIZE(PasswordRequest, 44);

// Of an access category or a view set.
inline constexpr std::size_t most_members = 256;

enum class ProfileAction : std::uint16_t { display = 1, change = 2 };

struct ProfileEntry {
  Scrambled<17> name;  // the list ends before the first that begins with 8 blanks
  Scrambled<20> description;
  Scrambled<1> mark;  // "Y" or "N"
};

// What one user may use: the members of his access category and of his view set, each with its mark.
struct ProfileRequest {
  Field<SecurityFunction> function = SecurityFunction::profile;
  Text<18> reserved_2 = "";
  Field<ProfileAction> action = ProfileAction::display;
  Scrambled<17> user;
  Scrambled<8> node;
  Scrambled<8> category;  // returned
  ProfileEntry resources[most_members];
  Scrambled<8> view_set;  // returned
  ProfileEntry views[most_members];
  char reserved_19519 = ' ';
};
QEL_ASSERT_SIZE(ProfileRequest, 19520);
QEL_ASSERT_OFFSET(ProfileRequest, view_set, 9783);

enum class CategoryAction : std::uint16_t { display = 1, add = 2, erase = 3, change = 4 };

struct CategoryEntry {
  Scrambled<17> name;
  Scrambled<20> description;
};

struct CategoryEntries {
  CategoryEntry entries[most_members];
};

// For an access category or a view set. In the message the entries follow it.
struct CategoryRequest {
  Field<SecurityFunction> function = SecurityFunction::category;
  Text<18> reserved_2 = "";
  Field<CategoryAction> action = CategoryAction::display;
  Scrambled<8> name;
  Scrambled<8> node;
  Scrambled<1> code;  // the administrator's own; it is only kept
  char reserved_39 = ' ';
  U16 reached;  // returned: the entry, from 1, at which the work ended
  U16 count;
  Far<CategoryEntries> list;
};
QEL_ASSERT_SIZE(CategoryRequest, 48);
QEL_ASSERT_OFFSET(CategoryRequest, reached, 40);

enum class UserAction : std::uint16_t { display = 1, add = 2, erase = 3, change = 4, expire = 5 };

struct UserRequest {
  Field<SecurityFunction> function = SecurityFunction::user;
  Text<18> reserved_2 = "";
  Field<UserAction> action = UserAction::display;
  Scrambled<17> user;
  Scrambled<8> node;
  Scrambled<1> scope;     // "L": known on its node only; "G": on all
  Scrambled<6> password;  // zero bytes: the first logon chooses one
  Scrambled<8> home_view;
  Scrambled<2> expiry_month;  // the date is returned
  Scrambled<2> expiry_day;
  Scrambled<2> expiry_year;
  Scrambled<1> never_expires;  // "Y" or "N"
  Scrambled<8> category;
  Scrambled<8> view_set;
  char reserved_85 = ' ';
};
QEL_ASSERT_SIZE(UserRequest, 86);
QEL_ASSERT_OFFSET(UserRequest, expiry_month, 62);

extern "C" {
// Both send `request` to the block's target; rc::unknown_function for one whose length is not known.
Result QEL_SECU(ParameterBlock* block, void* request) noexcept;
Result QEL_SECI(ParameterBlock* block, void* request) noexcept;
}

}  // namespace qel
