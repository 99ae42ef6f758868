// The seven security tables, which are keyed queues. The master node has them all. A subsystem node has the
// users, categories and view sets that belong to it, and copies of the other four.
#pragma once

#include <algorithm>
#include <optional>

#include "qel/queue_setup.h"
#include "qel/queues.h"
#include "qel/resource.h"
#include "security/tables/records.h"

namespace qel::security {

enum class TableId { users = 1, categories, resources, resource_pointers, view_sets, views, view_pointers };

// Resources and views are secured in the same way.
struct Family {
  TableId categories, secured, pointers;
  SecurityFunction function;
  Result no_such_category, no_such_entry;
  Scrambled<8> UserRecord::*users_category;
  SlotMap UserRecord::*denied;
};

inline constexpr Family resource_family{TableId::categories,        TableId::resources,
                                        TableId::resource_pointers, SecurityFunction::category,
                                        rc::no_such_category,       rc::no_such_secured_resource,
                                        &UserRecord::category,      &UserRecord::denied_resources};
inline constexpr Family view_family{
    TableId::view_sets,   TableId::views,           TableId::view_pointers, SecurityFunction::view_set,
    rc::no_such_view_set, rc::no_such_secured_view, &UserRecord::view_set,  &UserRecord::denied_views};

inline constexpr Timeout usual_table_wait = 15'000;

NodeName master_node();
NodeName subsystem_node();

RESNAME table_name(TableId table, const NodeName& node);
std::size_t record_length(TableId table);
// Of its queue files; nothing when the message file lacks it.
std::optional<Name> SC_FILE_NAME(TableId table);
// For QEL_TABLE_INIT; nothing when there is no file name.
std::optional<TableDescription> describe_table(TableId table, SetupFunction function,
                                               std::int32_t records = 0);
Result ask_setup(const Resource& self, const NodeName& node, TableDescription& description);

void SC_LOG_ERROR(const Resource& self, Result message, Result number, Operation operation,
                  const RESNAME& about);

constexpr bool is_absent_record(Result result) {
  return result == rc::no_such_key || result == rc::keyed_queue_empty;
}
constexpr bool is_absent_table(Result result) {
  return result == rc::no_queue_definition || result == rc::queue_not_defined;
}

// A table that is open for as long as this object lives. A failure to open it is logged.
class Table {
 public:
  Table(const Resource& self, TableId table, const NodeName& node, Timeout wait = usual_table_wait);

  Result result() const { return queue_.result(); }
  OpenQueue& queue() { return queue_; }
  // Logs a failure of this table, and returns it.
  Result logged(Result failure, Operation operation) const;

  // Each reads by the record's own key.
  template <class Record>
  Result read(Record& record, bool hold = false) {
    const auto key = record.key;
    return queue_.read(bytes_of(key), writable_bytes_of(record), {.hold = hold});
  }
  // The record after that key; with `or_equal`, the one at or after it.
  template <class Record>
  Result read_next(Record& record, bool or_equal = false) {
    auto key = record.key;
    return queue_.read_next(writable_bytes_of(key), writable_bytes_of(record), or_equal);
  }
  // The same for a user, category or view set, passing over erased ones and, if a node is named, those of
  // other nodes.
  template <class Record>
  Result scan_next(Record& record, const NodeName& only_of = {}, bool or_equal = false) {
    for (;; or_equal = false) {
      if (const Result failure = read_next(record, or_equal)) return failure;
      if (record.status != RecordStatus::erased && (only_of.blank() || record.node.plain() == only_of))
        return rc::ok;
    }
  }

  Result add(const auto& record) { return queue_.add(bytes_of(record)); }
  Result rewrite(const auto& record) { return queue_.write(bytes_of(record)); }
  Result remove(const auto& record) { return queue_.remove(bytes_of(record.key)); }

 private:
  const Resource& self_;
  RESNAME name_;
  OpenQueue queue_;
};

// The table of secured resources or views, with its pointer table.
class SecuredTables {
 public:
  SecuredTables(const Resource& self, const Family& family, const NodeName& node,
                Timeout wait = usual_table_wait)
      : secured(self, family.secured, node, wait) {
    if (secured.result() == rc::ok) pointers.emplace(self, family.pointers, node, wait);
  }

  bool open() const { return pointers && pointers->result() == rc::ok; }

  Table secured;
  std::optional<Table> pointers;
};

}  // namespace qel::security
