// The four queues from which a session reads its definitions.
#pragma once

#include <map>

#include "operator/qeloilib/context.h"
#include "qel/queues.h"

namespace qel::oi {

class DefinitionQueues {
 public:
  explicit DefinitionQueues(SessionContext& context) : context_(context) {}

  // Both log each failure; the first gives the last.
  Result open();
  void close();

  template <class Record, class Key>
  Result read(const Key& key, Record& record) {
    return read(Record::queue, bytes_of(key), writable_bytes_of(record));
  }

 private:
  OpenQueue& open_anew(const definitions::DefinitionQueue& queue);
  Result read(const definitions::DefinitionQueue& queue, ByteView key, ByteSpan record);

  SessionContext& context_;
  std::map<const definitions::DefinitionQueue*, OpenQueue> open_;
};

}  // namespace qel::oi
