/*
 * Copies the master's two tables of a family to another node. Each is removed there, defined again
 * like the master's and then filled, the pointer table only if the secured one succeeded. Whole
 * files are sent if both nodes represent data alike; otherwise the records are read and added one
 * by one.
 */
#include "security/table_copy/table_copy.h"

#include "security/table_copy/table_files.h"

namespace qel::security {
namespace {

std::uint16_t representation_of(const NodeName& node) {
  // This value is what the caller gets if the call below leaves it unchanged.
  std::uint16_t representation = own_representation;
  const RESNAME setup = make_name(resource_part(system_name::queue_setup), node.view());
  QEL_RESOLVE_RES(setup.data(), nullptr, &representation, nullptr);
  return representation;
}

Result define_like_master(const Resource& self, TableId table, const NodeName& node) {
  std::optional<TableDescription> description = describe_table(table, SetupFunction::remove);
  if (!description) return rc::message_file_unreadable;
  // The master's description brings the master's name with it, so the name for the target node is
  // kept here and put back before the table is defined.
  const RESNAME local_name = description->head.name;
  const Result removed = ask_setup(self, node, *description);
  // A node that never had the table has nothing to remove, which is no failure.
  if (removed != rc::ok && !is_absent_table(removed)) return removed;
  description = describe_table(table, SetupFunction::describe);
  if (const Result failure = ask_setup(self, master_node(), *description)) return failure;
  description->head.function = SetupFunction::define;
  description->head.name = local_name;
  return ask_setup(self, node, *description);
}

Result SC_COPY_TABLE_RECORDS(const Resource& self, TableId table, const NodeName& node, Timeout wait) {
  Table source(self, table, master_node(), wait), target(self, table, node, wait);
  if (source.result() != rc::ok || target.result() != rc::ok) return rc::security_table_unavailable;
  // The record length tells the two kinds of table apart. Pointer records have the slot as their
  // key, the others the name, and the key buffer must have the size of that key.
  const bool by_slot = record_length(table) == sizeof(PointerRecord);
  std::vector<std::byte> key(by_slot ? sizeof PointerRecord::key : sizeof SecuredRecord::key),
      record(record_length(table));
  for (bool first = true;; first = false) {
    const Result read = source.queue().read_next(key, record, first);
    // An empty table and the end of a filled one both mean that all records have been copied.
    if (read != rc::ok) return read == rc::end_of_queue || read == rc::keyed_queue_empty ? rc::ok : read;
    if (const Result failure = target.queue().add(record)) return failure;
  }
}

Result have_master_send(const Resource& self, const TableFile& file, const NodeName& node) {
  const RESNAME sender = make_name(file_sender, master_node().view());
  if (const Result failure = send_copy_request(self, sender, {0, file.name, node})) return failure;
  // Takes an answer from this sender alone and waits for it without limit.
  Taken taken = self.take(forever, sender.view());
  if (taken.result != rc::ok) return taken.result;
  if (const Result failure = decode_described(taken.message)) return failure;
  const CopyMasterRequest* answer = taken.message->body<CopyMasterRequest>();
  // An answer without a body, or a message that is not data, counts as a file that was not sent.
  return answer && taken.message->MSGTYPE == MessageType::data ? answer->result.get() : msg::file_not_sent;
}

Result fill_table(const Resource& self, TableId table, const NodeName& node, Timeout wait) {
  if (representation_of(node) != representation_of(master_node()))
    return SC_COPY_TABLE_RECORDS(self, table, node, wait);
  // On the master the files can be sent directly; any other node has to ask the master. Both
  // functions need the same signature for this choice.
  const auto send = this_node() == master_node() ? SC_SEND_TABLE_FILE : have_master_send;
  for (const TableFile& file : files_of(table)) {
    if (const Result failure = send(self, file, node)) return failure;
  }
  return rc::ok;
}

Result copy_table(const Resource& self, TableId table, const NodeName& node, Timeout wait) {
  if (const Result failure = define_like_master(self, table, node)) return failure;
  const Result failure = fill_table(self, table, node, wait);
  // A table that lacks records would leave their views open, whereas a missing one refuses all.
  if (auto removal = describe_table(table, SetupFunction::remove); removal && failure != rc::ok)
    ask_setup(self, node, *removal);
  // The caller learns why the filling failed; the result of the removal is dropped.
  return failure;
}

}  // namespace

Result SC_COPY_MASTER_FILES(const Resource& self, const Family& family, const NodeName& node, Timeout wait) {
  const Result failure = copy_table(self, family.secured, node, wait);
  return failure != rc::ok ? failure : copy_table(self, family.pointers, node, wait);
}

}  // namespace qel::security
