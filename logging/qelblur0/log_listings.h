// The two listings of the base-logger utility. Each gives the failure that is still to be logged, or 0.
#pragma once

#include "logging/listing/listing.h"

namespace qel::logging {

// All records of the base-logger file, oldest first. `node` is for the heading.
Result list_log(Listing& listing, const NodeName& node);
// Every text of the message-text file with its help.
Result list_catalogue(Listing& listing, const NodeName& node);

}  // namespace qel::logging
