// The conversion of one value between a representation's internal form and the transfer form.
#pragma once

#include <string>

#include "core/qelcls03/types.h"

namespace qel::codec {

// One item of a type that has items, held in `internal_width` bytes. A failure writes nothing.
Result convert_item(Direction direction, Representation form, DataType type, std::size_t internal_width,
                    const std::byte* source, std::byte* target);

// One field of any other type that has data. `room` bounds the text types whose length may change. A string
// ends at its terminator, which `source` must include.
Result convert_field(Direction direction, Representation form, DataType type, ByteView source,
                     std::size_t room, std::string& converted);

// True when the field's bytes are the same in both forms.
bool is_copied(Representation form, DataType type);

}  // namespace qel::codec
