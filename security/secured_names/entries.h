// Adding, changing and erasing a secured resource or view: its record, its pointer record, and its slot in
// the control record. Whatever is still held is released when the object goes.
#pragma once

#include "security/tables/tables.h"

namespace qel::security {

struct Outcome {
  enum Kind {
    done,     // a result with it is a failure that left nothing to repeat
    refused,  // the entry is at fault
    failed,   // a table is, and that has been logged
  };
  Kind kind = done;
  Result result = rc::ok;
};

class Entries {
 public:
  Entries(const Family& family, SecuredTables& tables)
      : family_(family), secured_(tables.secured), pointers_(*tables.pointers) {}
  ~Entries() { release(); }

  // An entry that lacks its pointer record is completed. One whose slot held another's loses its description.
  Outcome add(const LongName& name, Text<20>& description);
  Outcome change(const LongName& name, Text<20>& description);
  Outcome erase(const LongName& name, Text<20>&);

 private:
  void release();
  Outcome failed(Table& table, Result result, Operation operation) const;
  Outcome hold_control(ControlRecord& control);
  Outcome find_free_slot(ControlRecord& control, U16& slot);
  Outcome write_pointer(const SecuredRecord& record, Text<20>& description);

  const Family& family_;
  Table& secured_;
  Table& pointers_;
};

}  // namespace qel::security
