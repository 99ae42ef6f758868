/*
 * Finds a transport's control blocks in the directory and turns commands into start and stop
 * requests. The name lookups build on each other: entries of one kind under an owner, then those
 * of one side and name, then the first of these, judged by whether it is started. Resolving a
 * partner instead searches by name and stores the entries in the partner's record. No state is
 * kept here, and callers get pointers to the directory's own entries.
 */
#include "transport/common/blocks.h"

#include "qel/resource.h"

namespace qel::transport {

std::vector<DirectoryEntry*> blocks_under(const DirectoryEntry& owner, Kind kind) {
  std::vector<DirectoryEntry*> blocks;
  // Each call continues from the block before it, beginning at null. Any result but ok ends the
  // walk.
  for (DirectoryEntry* block = nullptr; QEL_GETNEXT_RD(&block, block, &owner, kind) == rc::ok;)
    blocks.push_back(block);
  return blocks;
}

std::vector<DirectoryEntry*> name_blocks(const DirectoryEntry& adapter, const NodeName& name, Side side) {
  std::vector<DirectoryEntry*> blocks = blocks_under(adapter, Kind::network_name);
  std::erase_if(blocks, [&](const DirectoryEntry* block) {
    return side_of(*block) != side || network_name(*block) != name;
  });
  return blocks;
}

// A stopped name still sets name_block; only an undefined one leaves it null. If the first of two
// matching blocks is stopped and the second started, the result is "stopped".
Result tp_name_check(DirectoryEntry*& name_block, const DirectoryEntry& adapter, const NodeName& name,
                     Side side) {
  const std::vector<DirectoryEntry*> blocks = name_blocks(adapter, name, side);
  name_block = blocks.empty() ? nullptr : blocks.front();
  if (!name_block) return side == Side::local ? rc::local_name_undefined : rc::remote_name_undefined;
  if (!name_block->started()) return side == Side::local ? rc::local_name_stopped : rc::remote_name_stopped;
  return rc::ok;
}

// An entry is stored only when its name is found, so a missing outbound resource leaves the
// receiver's entry already set.
Result tp_partner_resolve(NetworkNameRecord& partner, DirectoryEntry& adapter) {
  const auto resolve = [&](const RESNAME& name, Far<DirectoryEntry>& entry, Result failure) {
    DirectoryEntry* found = nullptr;
    if (QEL_SRCH_RD(name.data(), Search::named, &found) != rc::ok) {
      log_as(adapter.name.view(), op::none, failure,
             {.origin = partner.id.name.view(), .destination = name.view()});
      return failure;
    }
    entry = found;
    return rc::ok;
  };
  if (const Result failure = resolve(partner.receiver, partner.receiver_entry, rc::receiver_not_found))
    return failure;
  if (!partner.outbound.blank())
    return resolve(partner.outbound, partner.outbound_entry, rc::outbound_resource_not_found);
  partner.outbound_entry = &adapter;
  return rc::ok;
}

Result tp_request(MessageType command, std::string_view requester, std::string_view target, bool ack_wanted,
                  Timeout timeout) {
  Call call(requester, target, timeout);
  const StartBlock block{.ack_wanted = ack_wanted};
  if (command == MessageType::start) return QEL_START_REQ(&call, &block);
  return command == MessageType::stop ? QEL_STOP_REQ(&call, &block) : rc::not_served;
}

}  // namespace qel::transport
