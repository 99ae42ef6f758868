// A worker thread of the distribution server: it serves one transfer, from finding its file to the last
// block for each requester, and frees its slot as its last act.
#pragma once

#include "distribution/qeldsrds/server.h"

namespace qel::distribution {

// What a worker is started with; the worker owns it.
struct Work {
  std::shared_ptr<Shared> shared;
  Context context;  // the worker's own copy
  ServerTransfer* transfer;
  std::size_t slot;
};

// The thread's procedure, for a Work.
void DSPPT(void* work);

}  // namespace qel::distribution
