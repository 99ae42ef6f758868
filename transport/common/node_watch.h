// Follows a transport's sessions with other nodes, and draws the consequences when the last one to a node
// ends: for the requests that wait for its answers, and for the exception resource.
#pragma once

#include <map>
#include <mutex>

#include "qel/names.h"

namespace qel::transport {

enum class Ending {
  displaced,  // to make room; answers will come over a new session
  stopped,    // in order, by either side
  broken,
};

class NodeWatch {
 public:
  explicit NodeWatch(std::string_view reporter) : reporter_(reporter) {}

  void session_established(const NodeName& node);
  // For a session that was established. Hold no entry's lock.
  void session_ended(const NodeName& node, Ending ending);

 private:
  struct Partner {
    int sessions = 0;
    bool reported_failed = false;
  };

  const std::string reporter_;
  std::mutex mutex_;
  std::map<std::string, Partner> partners_;
};

}  // namespace qel::transport
