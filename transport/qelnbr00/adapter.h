// An active adapter block and its outbound thread, which takes everything from the block's queue: the
// starts and stops of the adapter and of its names, and the messages for other nodes.
#pragma once

#include <map>

#include "qel/resource.h"
#include "transport/qelnbr00/lan.h"
#include "transport/qelnbr00/local_name.h"

namespace qel::transport {

inline constexpr std::string_view transport_name = "QELNBR00.QELNODE";

class Adapter {
 public:
  // The block must have its record. The object's end waits for the thread, which a stop of the block ends.
  Adapter(DirectoryEntry& block, const Parameters& parameters, NodeWatch& watch);

  // Starts the thread, which acknowledges `start`. Whenever the adapter ends, its block is purged.
  void launch(Message start);

 private:
  void run();
  Result open();
  // Gives the adapter's stop, or null when the node has gone.
  Message serve();
  Taken next();
  DirectoryEntry* addressed_block(const MessageHeader& command) const;
  void close();
  void finish(Message command, Result result);

  Result start_name(DirectoryEntry& name);
  Result activate(DirectoryEntry& name);
  Result stop_name(DirectoryEntry& name);
  void release(DirectoryEntry& name);
  void ask_for_restart();

  DirectoryEntry& block_;
  Link& link_;
  Lan lan_;
  Sessions sessions_;
  std::map<DirectoryEntry*, LocalName> local_names_;
  std::atomic<bool> restart_wanted_ = false;
  Message start_;
  std::jthread thread_;
};

}  // namespace qel::transport
