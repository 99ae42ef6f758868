/*
 * Hashes passwords with crypt and compares them. Both go through hash_with, which takes either a
 * fresh setting or a stored hash, since crypt finds the method and salt at the front of a stored
 * one.
 */
#include "security/qelscr00/passwords.h"

#include <crypt.h>

#include "security/qelscr00/store.h"

namespace qel::security {
namespace {

PasswordHash hash_with(const Password& password, const char* setting) {
  const auto work = std::make_unique<crypt_data>();
  const char* hash = setting ? crypt_rn(password.str().c_str(), setting, work.get(), sizeof *work) : nullptr;
  if (!hash || std::strlen(hash) >= PasswordHash::size()) throw Refusal{rc::logon_refused};
  return PasswordHash::terminated(hash);
}

}  // namespace

PasswordHash hash_of(const Password& password) {
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  return hash_with(password, crypt_gensalt_rn(nullptr, 0, nullptr, 0, setting, sizeof setting));
}

bool matches(const Password& password, const PasswordHash& hash) {
  const PasswordHash given = hash.blank() ? hash_of(password) : hash_with(password, hash.str().c_str());
  unsigned difference = 0;
  // Collects the differences over the full length instead of stopping at the first one.
  for (std::size_t i = 0; i < hash.size(); ++i) difference |= given[i] ^ hash[i];
  return hash.blank() ? password.blank() : difference == 0;
}

}  // namespace qel::security
