/*
 * Turns an order for a group table into a call to the queue set-up resource of the node it names,
 * and replies with the outcome in the operator's terms. Orders that are too short or name no known
 * function get a reply too, without that call.
 */
#include "distribution/groups/qeldtmr0/table_resource.h"

#include "distribution/groups/common/group_table.h"
#include "qel/core.h"

namespace qel::groups {
namespace {

// What the queue set-up resource answers, as the operator is told it.
Result told(TableFunction function, Result result) {
  // Some codes are translated for one function only; from the other they pass through unchanged.
  switch (result) {
    case rc::queue_file_exists:
    case rc::queue_already_defined:
      return function == TableFunction::create ? rc::group_table_exists : result;
    case rc::bad_element_count:
      return function == TableFunction::create ? rc::bad_group_table_size : result;
    case rc::queue_not_defined:
      return function == TableFunction::erase ? rc::group_table_not_open : result;
    case rc::not_running:
      return rc::group_server_not_running;
    case rc::unknown_destination:
      return rc::bad_group_node;
    default:
      return result;
  }
}

// The reply: its result, and eight zero bytes.
struct OrderReply {
  U16 result;
  Bytes<8> reserved_2;
};

}  // namespace

void TableResource::serve(Message message) {
  if (message->MSGTYPE != MessageType::request) {
    refuse(std::move(message), rc::not_served);
    return;
  }
  // An order shorter than its fields would be read beyond its end.
  const auto* order = message->body<GroupTableOrder>();
  const Result result = order ? carry_out(*order) : rc::bad_argument;
  const OrderReply reply{.result = result};
  Call block = call(message->MSGSRC.view());
  // The reply is a new call, so it must carry the order's sequence for the sender to match it.
  block.sequence = message->sequence;
  // The result travels twice, in the block and as the first word of the data, where the requester
  // reads it.
  const ReplyBlock answer{result, sizeof reply, &reply};
  QEL_REPLY(&block, &answer);
}

Result TableResource::carry_out(const GroupTableOrder& order) const {
  const TableFunction function = order.function;
  if (function != TableFunction::create && function != TableFunction::erase) return rc::bad_argument;
  const std::string node = order.node.blank() ? std::string(this_node_alias) : order.node.str();
  // The description names QELNODE even for another node, since the call below goes to that node's
  // own QELSURA0.
  TableDescription table = function == TableFunction::create ? table_to_create(this_node_alias, order.records)
                                                             : table_to_erase(this_node_alias);
  Call block(name(), "QELSURA0." + node, forever);
  return told(function, QEL_TABLE_INIT(&block, &table));
}

}  // namespace qel::groups
