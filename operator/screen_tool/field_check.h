// Whether a panel's fields suit the variables that they show.
#pragma once

#include "operator/screen_tool/blocks.h"

namespace qel::screens {

// A variable that the session program defines, or null.
const definitions::FieldDescription* session_variable(std::string_view name);

// What is wrong with showing `variable` in `field`; empty when nothing is.
std::string misfit(const dialog::PanelField& field, const definitions::FieldDescription& variable);

}  // namespace qel::screens
