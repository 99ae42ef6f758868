// The text of a print or spool request, which is plain bytes or one record in descriptor form. What lies
// before it in the request is the same in transfer form and in ours, and so is never converted.
#pragma once

#include <vector>

#include "qel/printing.h"

namespace qel::spool {

enum class DataForm : std::int16_t { unknown = -1, plain = 0, described = 2 };

struct PrintData {
  DataForm form = DataForm::unknown;  // when there is no text
  ByteSpan bytes;
  std::uint32_t printed_size = 0;  // once decoded
};

// Finds the text behind the first `head_size` bytes of the request's data, and checks that it lies within
// the message.
Result find_print_data(MessageHeader& request, std::size_t head_size, PrintData& data);

// The bytes to print. Decoding changes those of the message.
Result decode(const PrintData& data, std::vector<std::byte>& text);

}  // namespace qel::spool
