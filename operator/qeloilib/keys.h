// Function keys, what the key that ended a read means, and the help pop-ups.
#pragma once

#include "operator/qeloilib/context.h"

namespace qel::oi {

// The key index of what the dialog manager left in ZRSP.
std::int16_t KEYHIT(const Text<2>& response);

// Gives the dialog manager the commands of the keys, and lays their legend out.
void use_key_set(SessionContext& context, const definitions::KeySetRecord& keys);
// Help on F1 and the action bar on F10.
definitions::KeySetRecord default_key_set();

// Works out the key and the command after a read. False when the panel is only to be read again.
bool OIF810(SessionContext& context);

void KEYSHELP(SessionContext& context);
void EXTHELP(SessionContext& context, std::string_view panel_name);

}  // namespace qel::oi
