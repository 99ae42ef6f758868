/*
 * Builds the requests that define and remove the group table of a node, and translates the result
 * of opening it. Both requests take the table name from the same function, so a removal names the
 * table that was defined.
 */
#include "distribution/groups/common/group_table.h"

namespace qel::groups {

std::string group_table_of(std::string_view node) { return std::string(group_table_prefix).append(node); }

TableDescription table_to_create(std::string_view node, std::uint32_t records) {
  // The empty braces give unset fields their default or zero values, so only deviations are listed
  // below.
  TableDescription table{};
  table.head.function = SetupFunction::define;
  table.head.name = group_table_of(node);
  table.head.file_name = group_table_name;
  table.head.most_elements = static_cast<std::int32_t>(records);
  table.head.element_size = sizeof(GroupRecord);
  table.head.options.set(QueueOption::primary_copy);
  table.key.length = group_key_length;
  table.key.attribute = 'C';
  table.key.text = "Group name field";
  // The first alternate key stays undefined, but says what its key would be made of, as the key does.
  table.alternate_keys[0].key.attribute = 'C';
  return table;
}

TableDescription table_to_erase(std::string_view node) {
  TableDescription table{};
  table.head.function = SetupFunction::remove;
  table.head.name = group_table_of(node);
  return table;
}

// Folds three causes of a failed open into one result. Results not listed, success included, pass
// through unchanged.
Result group_table_opened(Result opened) {
  switch (opened) {
    case rc::unknown_destination:
    case rc::no_queue_definition:
    case rc::queue_files_unusable:
      return rc::group_table_not_open;
    case rc::not_running:
      return rc::group_server_not_running;
    default:
      return opened;
  }
}

}  // namespace qel::groups
