// The remote partners of this node, by which a broadcast of the direct scope finds the neighbours.
#pragma once

#include <vector>

#include "qel/directory.h"

namespace qel::broadcast {

class Partners {
 public:
  void read_directory();
  // Ignores what is not a remote partner, or is known.
  void add(const DirectoryEntry& entry);

  // The nodes that the route table reaches directly or, without one, the partners that are ready.
  std::vector<NodeName> neighbours() const;

 private:
  std::vector<RESNAME> names_;
};

}  // namespace qel::broadcast
