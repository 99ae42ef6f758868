// What the administrator can do to one security table of one node. Each logs its own failures.
#pragma once

#include "security/tables/tables.h"

namespace qel::security {

class TableWork {
 public:
  TableWork(const Resource& self, TableId id, const NodeName& node, Timeout wait)
      : self_(self), id_(id), node_(node), name_(table_name(id, node)), wait_(wait) {}

  struct Usage {
    Result result = rc::ok;  // of asking for the size; rc::queue_not_defined when there is no such table
    Result count_result = rc::ok;
    std::uint32_t size = 0, in_use = 0;
  };
  Usage usage() const;

  Result create(std::int32_t records) const;
  Result reset(std::int32_t) const;
  Result erase(std::int32_t records) const;
  // The table is deleted only once its records are in a backup.
  Result resize(std::int32_t records) const;

 private:
  Result set_up(SetupFunction function, std::int32_t records, TableDescription& description) const;
  Result set_up(TableDescription& description) const;
  Result maintain(MaintenanceFunction function, std::initializer_list<Result> successes) const;
  Result unlock() const;
  Result if_unreached(Result result, Operation operation) const;
  Result logged(Result result, Operation operation) const;

  const Resource& self_;
  TableId id_;
  NodeName node_;
  RESNAME name_;
  Timeout wait_;
};

}  // namespace qel::security
