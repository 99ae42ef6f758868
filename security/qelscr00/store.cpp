/*
 * Reads the security tables and turns their failures into refusals. SecuredNames opens one node's
 * tables and works both ways: find makes the member a category stores for a name, and members_of
 * leads stored members back to their names. Both rely on slot, stamp and checksum together to tell
 * whether a member still means the same name.
 */
#include "security/qelscr00/store.h"

namespace qel::security {
namespace {

// A CRC-16. Category records keep it, so it must not change.
std::uint16_t checksum(const LongName& name) {
  constexpr std::uint16_t start = 0xFFFF, polynomial = 0x1021, top_bit = 0x8000;
  constexpr int bits_per_byte = 8;
  std::uint16_t sum = start;
  for (const unsigned char byte : name.view()) {
    sum ^= byte << bits_per_byte;
    // The top bit is tested before the assignment cuts the shifted value back to 16 bits.
    for (int bit = 0; bit < bits_per_byte; ++bit) sum = (sum << 1) ^ (sum & top_bit ? polynomial : 0);
  }
  return sum;
}

}  // namespace

void require_open(const Table& table) {
  if (table.result() != rc::ok) throw Refusal{rc::security_table_unavailable};
}

void require_done(const Table& table, Result result, Operation operation) {
  if (result == rc::ok) return;
  table.logged(result, operation);
  throw Refusal{rc::security_table_unavailable};
}

NodeName checked_node(const Resource& self, TableId id, const NodeName& given) {
  const NodeName node = given.blank() ? subsystem_node() : given == this_node_alias ? this_node() : given;
  if (node == master_node() || node == subsystem_node()) return node;
  // Any other node has to prove that it holds the table, so it is opened for trial. An absent
  // table or unknown node is the caller's mistake; other failures mean the table is unavailable.
  const Result opened = OpenQueue(self.name(), table_name(id, node).view(), usual_table_wait).result();
  if (is_absent_table(opened) || opened == rc::unknown_destination) throw Refusal{rc::not_a_security_node};
  if (opened != rc::ok) throw Refusal{rc::security_table_unavailable};
  return node;
}

SecuredNames::SecuredNames(const Resource& self, const Family& family, const NodeName& node)
    : tables_(self, family, node) {
  if (!tables_.open()) throw Refusal{rc::security_table_unavailable};
}

std::optional<Member> SecuredNames::find(const LongName& name) {
  SecuredRecord record{name.view()};
  if (name.blank() || !find_in(tables_.secured, record)) return std::nullopt;
  return Member{record.slot, record.stamp, checksum(name)};
}

std::vector<PointerRecord> SecuredNames::members_of(const CategoryRecord& category) {
  std::vector<PointerRecord> members;
  for (const Member& member : stored_members(category)) {
    PointerRecord pointer{member.slot};
    // A slot can be in use again for another name, so finding its pointer is not enough.
    if (find_in(*tables_.pointers, pointer) && member_for(pointer) == member) members.push_back(pointer);
  }
  return members;
}

Member member_for(const PointerRecord& pointer) {
  return {pointer.key, pointer.stamp, checksum(pointer.name)};
}

std::span<const Member> stored_members(const CategoryRecord& category) {
  // The count comes from a stored record and is limited, so the span cannot run past the array.
  return std::span(category.members).first(std::min<std::size_t>(category.member_count, most_members));
}

}  // namespace qel::security
