/*
 * Gives a program its own name, reads numbers from its start text and opens and closes its queues,
 * all on one Context. The open flag and handle that open_queues leaves in a QueueUse are what
 * close_queues goes by.
 */
#include "distribution/support/start.h"

#include <charconv>

#include "qel/core.h"

namespace qel::distribution {

void take_own_name(Context& context, std::string_view opened) {
  context.own.set(opened);
  const WhoAmIBlock room;
  // On any other result the name stays as it was opened.
  if (QEL_WHO_AM_I(&context.block, &room) == rc::ok)
    context.own.text = TerminatedName::terminated(context.own.view());
}

long number_in(std::string_view field) {
  const std::string_view text = significant(field);
  long value = 0;
  const char* begin = text.data();
  // from_chars takes no plus sign: "+12" gives 12, and text without digits leaves 0.
  if (!text.empty() && text.front() == '+') ++begin;
  std::from_chars(begin, text.data() + text.size(), value);
  return value;
}

Result open_queues(Context& context, std::initializer_list<QueueUse*> queues) {
  Result first_failure = rc::ok;
  for (QueueUse* queue : queues) {
    queue->open = false;
    queue->handle = 0;
    if (!queue->named()) continue;
    TOPEN(context, queue->block, queue->handle, persistently);
    queue->open = !context.failed();
    // Taken before LMALRT, which clears the failure.
    if (first_failure == rc::ok) first_failure = context.result;
    LMALRT(context);
  }
  return first_failure;
}

void close_queues(Context& context, std::initializer_list<QueueUse*> queues, int attempts) {
  for (QueueUse* queue : queues) {
    if (!queue->open) continue;
    TCLOSE(context, queue->block, queue->handle, attempts);
    queue->open = false;
    LMALRT(context);
  }
}

}  // namespace qel::distribution
