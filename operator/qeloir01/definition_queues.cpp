/*
 * Opens, reads and closes the definition queues of a session, and keeps their handles in a map
 * keyed by the address of each queue's description. open() must come before any read, because
 * read() looks the handle up with at(), which throws for a missing entry.
 */
#include "operator/qeloir01/definition_queues.h"

#include "operator/definitions/placement.h"
#include "operator/qeloilib/reporting.h"

namespace qel::oi {

using namespace definitions;

OpenQueue& DefinitionQueues::open_anew(const DefinitionQueue& queue) {
  // try_emplace leaves an existing entry alone, so without the erase a lost handle would stay in
  // use.
  open_.erase(&queue);
  return open_.try_emplace(&queue, context_.request_name.view(), resource_name(queue)).first->second;
}

Result DefinitionQueues::open() {
  Result result = rc::ok;
  for (const DefinitionQueue* queue : {&data_queue, &key_set_queue, &panel_table_queue, &view_queue}) {
    // A failure does not end the loop, so one attempt logs each queue that cannot be opened.
    if (const Result failure = open_anew(*queue).result()) {
      log(context_, MessageType::tq_open, msg::queue_not_opened, {resource_name(*queue), decimal(failure)});
      result = failure;
    }
  }
  return result;
}

void DefinitionQueues::close() {
  for (auto& [queue, open] : open_) {
    const Result failure = open.close();
    if (failure == rc::ok || failure == rc::queue_not_open || failure == rc::core_not_running) continue;
    log(context_, MessageType::tq_close, msg::queue_not_closed, {resource_name(*queue), decimal(failure)});
  }
  open_.clear();
}

// A session outlives a restart of the queue server, which forgets its handles.
Result DefinitionQueues::read(const DefinitionQueue& queue, ByteView key, ByteSpan record) {
  const Result result = open_.at(&queue).read(key, record);
  // Reopens and repeats just once; a second failure goes to the caller.
  return handle_lost(result) ? open_anew(queue).read(key, record) : result;
}

}  // namespace qel::oi
