// What the group resource and the group table resource take from outside: expansion requests and
// notifications with any body, perhaps in transfer form, from one of two requesters to one of a few groups,
// and table orders with any body. The group resource keeps its requesters' member lists from one input to
// the next; its groups, which hold each other, come from here in place of the node's table.
#include <map>
#include <memory>
#include <vector>

#include "distribution/groups/qeldtmr0/table_resource.h"
#include "distribution/groups/qeldtr00/group_resource.h"
#include "tests/bare_node/bare_node.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using namespace qel;
using namespace qel::groups;

MemberSlot slot(std::string_view name, SlotType type = SlotType::resource) {
  MemberSlot member{};
  member.name = name;
  member.type = type;
  return member;
}

class Groups : public GroupResource {
 public:
  Groups() {
    if (open("QELDTR00") != rc::ok || create_snapshot() != rc::ok) std::abort();
  }
  using GroupResource::serve;

 private:
  Result read_group(const TerminatedName& group, Requester& requester, NodeList& groups) override {
    static const std::map<std::string, std::vector<MemberSlot>, std::less<>> table{
        {"CREW",
         {slot("R1.QELNODE"), slot("R2.NODEB"), slot("G2.NODEB", SlotType::group), slot("R1.QELNODE")}},
        {"G2", {slot("R3.NODEB"), slot("CREW.QELNODE", SlotType::group), slot("R2.NODEB")}},
        {"EMPTY", {}},
    };
    const auto found = table.find(resource_part(name_at(group.data())));
    if (found == table.end()) return rc::ok;
    for (const MemberSlot& member : found->second) {
      if (const Result failure = add(member, requester, groups)) return failure;
    }
    return rc::ok;
  }
};

class Tables : public TableResource {
 public:
  Tables() {
    if (open("QELDTMR0") != rc::ok) std::abort();
  }
  using TableResource::serve;
};

constexpr std::string_view requesters[] = {"FUZZA", "FUZZB"};
constexpr std::string_view groups_named[] = {"CREW", "G2", "EMPTY", "NOGROUP"};
// Lists that nobody ends would pile up over a long run; a fresh resource starts with none.
constexpr unsigned inputs_per_resource = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static test::BareNode node;
  static std::unique_ptr<Groups> groups;
  static Tables tables;
  static unsigned served = 0;
  if (served++ % inputs_per_resource == 0) {
    groups.reset();
    groups = std::make_unique<Groups>();
  }
  fuzz::Input input(data, size);
  const std::uint8_t choice = input.byte();
  const std::string_view requester = requesters[choice & 1];
  const ByteView body = input.rest();
  if (choice & 0x80) {
    Message order = new_message(MessageType::request, requester, "QELDTMR0", body);
    if (order) tables.serve(std::move(order));
    return 0;
  }
  const MessageType type = choice & 0x40 ? MessageType::notification : MessageType::group_expansion;
  Message message = new_message(type, requester, groups_named[(choice >> 1) & 3], body);
  if (!message) return 0;
  if (choice & 0x08) message->form.set(FormFlag::transfer);
  if (choice & 0x10) message->form.set(FormFlag::descriptors);
  if (choice & 0x20) message->MSGARCH = 1;
  groups->serve(std::move(message));
  return 0;
}
