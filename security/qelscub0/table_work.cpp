#include "security/qelscub0/table_work.h"

#include "qel/security/msg.h"

namespace qel::security {

// A request that did not reach its partner is logged, and gets the one result for that.
Result TableWork::if_unreached(Result result, Operation operation) const {
  const bool lost_handle = (operation.code == Operation(MessageType::tq_info).code ||
                            operation.code == Operation(MessageType::tq_count).code) &&
                           (result == rc::queue_not_open || result == rc::queue_user_gone);
  const bool unreached = result == rc::timed_out || rc::transport_failures.contains(result);
  if (!unreached && !lost_handle) return result;
  SC_LOG_ERROR(self_, rc::security_table_unavailable, result, operation, name_);
  return rc::security_table_unavailable;
}

Result TableWork::logged(Result result, Operation operation) const {
  if (result != rc::ok && result != rc::security_table_unavailable && result != rc::message_file_unreadable) {
    SC_LOG_ERROR(self_, result, 0, operation, name_);
  }
  return result;
}

TableWork::Usage TableWork::usage() const {
  Call block = self_.call(name_.view(), wait_);
  QueueInformation information{.open = 1};
  const Result result = if_unreached(QEL_TQ_INFO(&block, &information), MessageType::tq_info);
  if (result == rc::unknown_caller || result == rc::unknown_destination) return {rc::queue_not_defined};
  if (result != rc::ok) return {result};
  QueueCount count{information.handle};
  const Result counted = if_unreached(QEL_TQ_COUNT(&block, &count), MessageType::tq_count);
  QueueHandle handle{information.handle};
  QEL_TQ_CLOSE(&block, &handle);
  return {rc::ok, counted, information.definition.most_elements, counted == rc::ok ? count.count.get() : 0};
}

Result TableWork::set_up(TableDescription& description) const {
  return if_unreached(ask_setup(self_, node_, description), MessageType::table_init);
}

Result TableWork::set_up(SetupFunction function, std::int32_t records, TableDescription& description) const {
  const std::optional<TableDescription> wanted = describe_table(id_, function, records);
  if (wanted) return set_up(description = *wanted);
  SC_LOG_ERROR(self_, rc::message_file_unreadable, 0, MessageType::table_init, name_);
  return rc::message_file_unreadable;
}

Result TableWork::create(std::int32_t records) const {
  TableDescription description;
  const Result found = set_up(SetupFunction::describe, 0, description);
  if (!is_absent_table(found)) return found == rc::ok ? msg::table_exists : found;
  return set_up(SetupFunction::define, records, description);
}

Result TableWork::reset(std::int32_t) const {
  Table table(self_, id_, node_, wait_);
  if (table.result() != rc::ok) return table.result();
  table.queue().call().timeout = forever;
  const Result failure = table.queue().reset();
  if (failure == rc::ok) return table.queue().close();
  SC_LOG_ERROR(self_, rc::security_table_unavailable, failure, MessageType::tq_reset, name_);
  return failure;
}

Result TableWork::erase(std::int32_t records) const {
  TableDescription description;
  return set_up(SetupFunction::remove, records, description);
}

Result TableWork::maintain(MaintenanceFunction function, std::initializer_list<Result> successes) const {
  Call block = self_.call(name_.view());
  MaintenanceRequest request{.name = table_name(id_, node_), .function = function};
  const Result called = if_unreached(QEL_TQ_RES_MAINT(&block, &request), MessageType::queue_maintenance);
  const Result result =
      called == rc::security_table_unavailable || request.result == rc::ok ? called : request.result.get();
  return std::ranges::count(successes, result) != 0 ? rc::ok : logged(result, MessageType::queue_maintenance);
}

Result TableWork::unlock() const {
  Table table(self_, id_, node_, wait_);
  if (table.result() != rc::ok) return table.result();
  return logged(if_unreached(table.queue().unlock(), MessageType::tq_unlock), MessageType::tq_unlock);
}

Result TableWork::resize(std::int32_t records) const {
  const Usage present = usage();
  if (present.result != rc::ok) return logged(present.result, MessageType::tq_info);
  if (present.count_result != rc::ok) return logged(present.count_result, MessageType::tq_count);
  if (static_cast<std::uint32_t>(records) < present.in_use) return msg::size_too_small;

  TableDescription stored;
  Result result = logged(set_up(SetupFunction::describe, 0, stored), MessageType::table_init);
  stored.head.function = SetupFunction::define;
  stored.head.most_elements = records;
  if (result == rc::ok) result = maintain(MaintenanceFunction::backup, {rc::backed_up});
  if (result == rc::ok) result = logged(erase(records), MessageType::table_init);
  if (result == rc::ok) result = logged(set_up(stored), MessageType::table_init);
  if (result == rc::ok) result = unlock();
  if (result != rc::ok) return result;
  return maintain(MaintenanceFunction::reload_and_delete, {rc::reloaded, rc::reloaded_with_counts});
}

}  // namespace qel::security
