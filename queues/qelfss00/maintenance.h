// The work behind a file-services utility request. No file stays open between requests.
#pragma once

#include "qel/file_utility.h"
#include "qel/record_template.h"

namespace qel::queues {

// What an answer carries behind the request.
struct ReturnedRecord {
  std::string bytes;
  Template layout;
};

// Writes the fields that come back into `request`.
Result maintain_file(FileUtilityRequest& request, std::string_view requester, ReturnedRecord& returned);

}  // namespace qel::queues
