// Makes the record of a log entry out of its numbers and the message files.
#pragma once

#include "logging/qelblr00/entry.h"
#include "qel/log_utilities.h"

namespace qel::logging {

// Fills all but the two node names, and leaves the texts of the entry's inserts in it. A text that is
// missing is reported and replaced by its identifier; only a base-log request fails without its message text.
Result build_record(const Resource& logger, Entry& entry, LogRecord& record);

}  // namespace qel::logging
