#include "security/tables/tables.h"

#include "platform/messages/messages.h"
#include "qel/security/label.h"

namespace qel::security {
namespace {

struct Shape {
  std::string_view name;
  std::size_t record_length;
  KeyDescription key;
};

constexpr KeyDescription slot_key{sizeof PointerRecord::key, 0, 'I', "Pointer"};
constexpr Shape shapes[] = {
    {"QELSCSTB", sizeof(UserRecord), {LongName::size(), 0, 'C', "Logon ID"}},
    {"QELSCRTA", sizeof(CategoryRecord), {Name::size(), 0, 'C', "Access Category"}},
    {"QELSCRTR", sizeof(SecuredRecord), {LongName::size(), 0, 'C', "Resource Name"}},
    {"QELSCRTP", sizeof(PointerRecord), slot_key},
    {"QELSCVTA", sizeof(CategoryRecord), {Name::size(), 0, 'C', "View Set"}},
    {"QELSCVTR", sizeof(SecuredRecord), {LongName::size(), 0, 'C', "View ID"}},
    {"QELSCVTP", sizeof(PointerRecord), slot_key},
};
constexpr AlternateKeyDescription users_by_node{
    "SXKIXNM1", {NodeName::size() + 1, offsetof(UserRecord, node), 'C', "Node + Update Flag"}};

// The entries that name more than the number: their texts lie with the session and with the start parameters.
constexpr std::string_view log_parameter = "MLOG";

std::size_t index_of(TableId table) { return static_cast<std::size_t>(table) - 1; }

}  // namespace

NodeName master_node() { return locate_segment<NodeSegment>()->master_node; }
NodeName subsystem_node() { return locate_segment<NodeSegment>()->subsystem_node; }

RESNAME table_name(TableId table, const NodeName& node) {
  return make_name(shapes[index_of(table)].name, node.view());
}

std::size_t record_length(TableId table) { return shapes[index_of(table)].record_length; }

std::optional<Name> SC_FILE_NAME(TableId table) {
  return platform::message_text(message_file::labels, label::first_table_file + index_of(table));
}

std::optional<TableDescription> describe_table(TableId table, SetupFunction function, std::int32_t records) {
  const Shape& shape = shapes[index_of(table)];
  const std::optional<Name> file_name = SC_FILE_NAME(table);
  if (!file_name) return std::nullopt;
  TableDescription description{
      {function, std::string(shape.name) + '.' + std::string(this_node_alias), *file_name}};
  if (function == SetupFunction::describe) return description;
  description.head.most_elements = records;
  description.head.element_size = static_cast<std::int32_t>(shape.record_length);
  description.head.options = QueueOption::primary_copy;
  description.key = shape.key;
  if (table == TableId::users) description.alternate_keys[0] = users_by_node;
  return description;
}

Result ask_setup(const Resource& self, const NodeName& node, TableDescription& description) {
  Call block = self.call(make_name(resource_part(system_name::queue_setup), node.view()).view());
  return QEL_TABLE_INIT(&block, &description);
}

void SC_LOG_ERROR(const Resource& self, Result message, Result number, Operation operation,
                  const RESNAME& about) {
  LogDetails details{.destination = about.view(), .number = number};
  if (message == rc::password_expires) {
    details.log_class = LogClass::warning;
    details.inserts = {std::to_string(static_cast<std::int16_t>(number))};
  } else if (message == rc::parameter_taken) {
    // No utility keeps a value of its own for the parameter.
    details.log_class = LogClass::information;
    details.inserts = {std::string(log_parameter), std::string()};
  } else if (message == rc::parameter_refused) {
    details.inserts = {std::string(log_parameter)};
  }
  self.log(operation, message, details);
}

Table::Table(const Resource& self, TableId table, const NodeName& node, Timeout wait)
    : self_(self), name_(table_name(table, node)), queue_(self.name(), name_.view(), wait) {
  if (result() != rc::ok)
    SC_LOG_ERROR(self, rc::security_table_unavailable, result(), MessageType::tq_open, name_);
}

Result Table::logged(Result failure, Operation operation) const {
  SC_LOG_ERROR(self_, failure, 0, operation, name_);
  return failure;
}

}  // namespace qel::security
