// Passwords are kept as salted hashes of the system's preferred method.
#pragma once

#include "security/tables/records.h"

namespace qel::security {

using PasswordHash = decltype(UserRecord::password_hash);

// Throws a Refusal when the system cannot make one.
PasswordHash hash_of(const Password& password);
// A blank hash matches only the blank password. It takes as long whatever the outcome.
bool matches(const Password& password, const PasswordHash& hash);

}  // namespace qel::security
