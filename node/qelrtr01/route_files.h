// The two record files that hold a node's route definitions. Nothing is kept between requests.
#pragma once

#include "node/route_requests/route_requests.h"
#include "qel/record_files.h"

namespace qel::routes {

class RouteFiles {
 public:
  explicit RouteFiles(std::string_view requester)
      : by_destination_("QELRTFRG.VQF", requester), by_origin_("QELRTFRT.VQF", requester) {}

  Result open() const;
  Result close() const;

  // Serves a request in internal form; a read or list leaves what it found in `entries`.
  Result QELRTR01_DISPATCH(ByteView request, std::vector<RouteEntry>& entries) const;

 private:
  RecordFile by_destination_, by_origin_;
};

}  // namespace qel::routes
