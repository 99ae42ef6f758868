// Who wants to be told of which exceptions. An entry that is registered twice is told twice.
#pragma once

#include <vector>

#include "qel/directory_notice.h"
#include "runtime/kernel/entry_ref.h"

namespace qel::exceptions {

class Registrations {
 public:
  void read_directory();
  void follow(DirectoryEvent event, DirectoryEntry& entry, Flags<Status> status);

  std::vector<RESNAME> interested_in(Flags<Status> interest) const;

 private:
  struct Registration {
    kernel::EntryRef entry;
    Flags<Status> mask;
  };

  std::vector<Registration> list_;
};

}  // namespace qel::exceptions
