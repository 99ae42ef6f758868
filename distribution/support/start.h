// What every distribution program does as it starts and stops: its own name, the fields of its start text,
// and the transaction queues that the text names.
#pragma once

#include <cstring>
#include <initializer_list>

#include "distribution/support/calls.h"
#include "qel/resource.h"

namespace qel::distribution {

// The own name in the core's form, with the node's real name, for a program that the frame opened as
// `opened`.
void take_own_name(Context& context, std::string_view opened);

// The fields of a start text at their places; what the text lacks is blank.
template <class Fields>
Fields start_fields(const Start& start) {
  Fields fields;
  std::memset(static_cast<void*>(&fields), ' ', sizeof fields);
  std::memcpy(&fields, start.text.data(), std::min(start.text.size(), sizeof fields));
  return fields;
}

// A queue or resource name of a start text, which may fill its field without a terminator.
template <std::size_t N>
void name_from(ResourceBlock& block, const Text<N>& field) {
  block.set(field.raw().substr(0, RESNAME::size()));
}

// A decimal number at the start of a field; 0 when there is none.
long number_in(std::string_view field);

// Opens each queue that is named (16 attempts), and closes each that is open; a failure is reported at once.
// Gives the first failure to open.
Result open_queues(Context& context, std::initializer_list<QueueUse*> queues);
void close_queues(Context& context, std::initializer_list<QueueUse*> queues, int attempts);

}  // namespace qel::distribution
