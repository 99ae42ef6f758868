// The security server's access to the tables. They are open for one request only, so that they can be
// erased, resized and copied at any other time.
#pragma once

#include <vector>

#include "qel/refusal.h"
#include "security/tables/tables.h"

namespace qel::security {

// A table that cannot be read or written refuses the request: it never counts as empty.
void require_open(const Table& table);
void require_done(const Table& table, Result result, Operation operation);

template <class Record>
bool find_in(Table& table, Record& record, bool hold = false) {
  require_open(table);
  const Result result = table.read(record, hold);
  if (is_absent_record(result)) return false;
  require_done(table, result, MessageType::tq_read);
  return true;
}

// A user, category or view set in one node's table.
template <class Record>
std::optional<Record> find_on(const Resource& self, TableId id, const NodeName& node,
                              decltype(Record::key) key) {
  Table table(self, id, node);
  Record record{key};
  return find_in(table, record) && record.status != RecordStatus::erased ? std::optional(record)
                                                                         : std::nullopt;
}

// The same in the subsystem node's table, and else in the master's.
template <class Record>
std::optional<Record> find(const Resource& self, TableId id, decltype(Record::key) key) {
  const std::optional<Record> record = find_on<Record>(self, id, subsystem_node(), key);
  return record || subsystem_node() == master_node() ? record : find_on<Record>(self, id, master_node(), key);
}

// Refuses a node that has no such table. A blank one stands for the subsystem node.
NodeName checked_node(const Resource& self, TableId id, const NodeName& node);

// A change of one user, category or view set. The master's record is held from the start, so that the
// servers of two nodes cannot undo each other's work; the node to which it belongs gets a copy.
template <class Record>
class Change {
 public:
  Change(const Resource& self, TableId id, decltype(Record::key) key)
      : record{key}, self_(self), id_(id), master_(self, id, master_node()) {
    stored_ = find_in(master_, record, true);
    exists_ = stored_ && record.status != RecordStatus::erased;
    former_ = record;
    if (!exists_) record = {key};
  }

  bool exists() const { return exists_; }

  // When the copy fails, the master's record is put back as it was.
  void store(Result when_full) {
    const NodeName node = record.node.plain();
    put(master_, record, stored_, when_full);
    try {
      if (exists_ && node != former_.node.plain()) remove_copy(former_.node.plain());
      if (node == master_node()) return;
      Table table(self_, id_, node);
      Record copy{record.key};
      put(table, record, find_in(table, copy, true), when_full);
    } catch (const Refusal&) {
      Record written{record.key};
      if (master_.read(written, true) == rc::ok) stored_ ? master_.rewrite(former_) : master_.remove(written);
      throw;
    }
  }

  void erase() {
    remove_copy(former_.node.plain());
    require_done(master_, master_.remove(record), MessageType::tq_delete);
  }

  // False when that node has none.
  bool remove_copy(const NodeName& node) {
    if (node == master_node()) return false;
    Table table(self_, id_, node);
    Record copy{record.key};
    if (!find_in(table, copy, true)) return false;
    require_done(table, table.remove(copy), MessageType::tq_delete);
    return true;
  }

  Record record;

 private:
  static void put(Table& table, const Record& record, bool held, Result when_full) {
    const Result result = held ? table.rewrite(record) : table.add(record);
    if (result == rc::queue_full) throw Refusal{when_full};
    require_done(table, result, held ? MessageType::tq_write : MessageType::tq_add);
  }

  const Resource& self_;
  TableId id_;
  Table master_;
  bool stored_ = false, exists_ = false;
  Record former_;
};

// The secured resources or views, as one node knows them.
class SecuredNames {
 public:
  SecuredNames(const Resource& self, const Family& family, const NodeName& node = subsystem_node());

  // What a category holds for that name; nothing when it is not secured.
  std::optional<Member> find(const LongName& name);
  // Those of the members that are still what they were when they were added.
  std::vector<PointerRecord> members_of(const CategoryRecord& category);

 private:
  SecuredTables tables_;
};

Member member_for(const PointerRecord& pointer);
std::span<const Member> stored_members(const CategoryRecord& category);
inline bool operator==(const Member& a, const Member& b) {
  return as_text(bytes_of(a)) == as_text(bytes_of(b));
}

}  // namespace qel::security
