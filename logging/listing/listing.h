// One listing on its way to a printer, or to a spooled job that is held for the operator.
#pragma once

#include <atomic>

#include "qel/printing.h"
#include "qel/resource.h"

namespace qel::logging {

struct ListingOrder {
  bool spooled = false;
  RESNAME printer, spooler;
  // With PrintState::more_follows the listing keeps the printer to itself until it ends.
  PrintState pieces = PrintState::more_follows;
  Timeout timeout = forever;
};

// Ends the print or closes the job when it goes, whatever has failed. It logs its own failures.
class Listing {
 public:
  Listing(const Resource& utility, const ListingOrder& order, const std::atomic<bool>& cancelled)
      : utility_(utility), order_(order), cancelled_(cancelled) {}
  ~Listing();
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;

  bool spooled() const { return order_.spooled; }
  // False when the listing cannot go on.
  bool put(std::string_view text);

 private:
  bool print(PrintState state, std::string_view text);
  bool spool(SpoolFunction function, std::string_view text);
  bool check(Result result, MessageType operation, const RESNAME& target) const;

  const Resource& utility_;
  ListingOrder order_;
  const std::atomic<bool>& cancelled_;
  SpoolBlock job_;
  bool job_open_ = false;
};

}  // namespace qel::logging
