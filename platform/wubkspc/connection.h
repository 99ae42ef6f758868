// One caller's conversation with the stand-in receiver.
#pragma once

#include <functional>
#include <string_view>

#include "platform/wubva00/protocol.h"

namespace qel::host_product {

// A sent vector and its destination.
using VectorKeeper = std::function<void(char destination, std::string_view vector)>;

// Answers each request on the connection until the caller hangs up or says what cannot be read: sends with
// `answer_to_sends`, each taken one going to `keep` first; opens and closes are taken.
void serve_connection(int connection, const WireAnswer& answer_to_sends, const VectorKeeper& keep);

}  // namespace qel::host_product
