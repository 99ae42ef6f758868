// One operator's access to a definition queue: its handle, and the record that he holds for a change. A
// handle that the queue server has forgotten is opened anew; the hold is then gone.
#pragma once

#include <functional>
#include <utility>

#include "operator/definitions/placement.h"
#include "qel/queues.h"
#include "qel/resource.h"

namespace qel::definitions {

struct Outcome {
  enum Kind {
    done,
    failed,
    duplicate,
    not_found,
    not_held,        // the record was not read first, on this node
    release_failed,  // after an add or a change these two mean that the record is stored all the same
    hold_failed,
  };

  Kind kind = done;
  Result result = rc::ok;  // of the request that failed
};

// A node is named as on a panel. A name that cannot be a node's throws its Refusal.
class QueueAccess {
 public:
  QueueAccess(const Resource& self, const DefinitionQueue& queue) : self_(self), queue_(queue) {}

  Outcome read_and_hold(const NodeName& node, const Name& key, ByteSpan record);
  // Both hold the record anew.
  Outcome add(const NodeName& node, ByteView record);
  Outcome change(const NodeName& node, ByteView record);
  Outcome erase(const NodeName& node, const Name& key);
  Outcome release();

  // Fills `names` with those from `start` on.
  Result list(const NodeName& node, const Name& start, std::span<Name> names);

 private:
  NodeName resolve(const NodeName& node) const;
  Result open_on(const NodeName& node);
  // Opens the queue anew and asks again when the handle has been lost.
  Result on_queue(const NodeName& node, const std::function<Result(OpenQueue&)>& request);
  void forget_handle();
  Outcome lost_or_failed(Result failure);
  bool holds(const NodeName& node, const Name& key) const;
  Outcome hold_again(const Name& key);

  const Resource& self_;
  const DefinitionQueue& queue_;
  std::optional<OpenQueue> open_;
  NodeName node_;
  std::optional<Name> held_;
};

// Reads on from the key `start`, or those that have it in `index`, while `visit` gives true.
Result scan(OpenQueue& open, const DefinitionQueue& queue, std::string start, std::string_view index,
            const std::function<bool(ByteView record)>& visit);

// Looks into any of the queues, which is opened just for that.
bool definition_exists(const Resource& self, const DefinitionQueue& queue, const NodeName& node,
                       ByteView key);

}  // namespace qel::definitions
