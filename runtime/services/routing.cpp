/*
 * Decides which queue takes a message for a given name, and answers related questions about names
 * and nodes. find_route resolves aliases, then tries the ways off this node, then the fixed
 * service programs, and last the entry's own or its owner's queue. Messages that leave go through
 * leave_through, which needs a started partner, and address then writes the finished Route into
 * the message header. The directory calls at the end reuse these lookups, so they agree with the
 * way messages really go.
 */
#include "runtime/services/routing.h"

#include "qel/nls.h"
#include "qel/routes.h"
#include "qel/security.h"
#include "runtime/kernel/entry_ref.h"
#include "runtime/kernel/interactions.h"
#include "runtime/kernel/queue.h"

namespace qel {
namespace services {
namespace {

// Requests that name a resource but are served by a fixed program of its node, even when it has no entry.
struct Redirection {
  MessageType type;
  std::string_view server;
};
constexpr Redirection redirections[] = {
    {MessageType::queue_init, system_name::queue_setup},
    {MessageType::table_init, system_name::queue_setup},
    {MessageType::queue_maintenance, system_name::queue_maintenance},
    {MessageType::queue_online_maintenance, system_name::queue_online_maintenance},
};

// A resource with a queue gets its own messages; those of any other go to its owner. These are the
// exceptions.
struct OwnersMessage {
  Kind kind;
  MessageType type;
};
constexpr OwnersMessage owners_messages[] = {
    {Kind::device, MessageType::start},
    {Kind::device, MessageType::stop},
    // A device's own queue is read by nobody: its line's owner serves its requests.
    {Kind::device, MessageType::data},
    {Kind::device, MessageType::request},
    {Kind::printer, MessageType::start},
    {Kind::printer, MessageType::stop},
    {Kind::session, MessageType::start},
    {Kind::session, MessageType::stop},
    {Kind::adapter, MessageType::start},
};

// The table is asked first, because a listed kind may have a queue of its own. A request to a
// device goes to the owner, while a request to a printer goes to the printer's queue if it has
// one.
bool goes_to_owner(const DirectoryEntry& entry, MessageType type) {
  for (const OwnersMessage& row : owners_messages) {
    if (row.kind == entry.kind && row.type == type) return true;
  }
  return !kernel::has_queue(entry);
}

bool is_partner(const DirectoryEntry& entry) {
  return entry.kind == Kind::network_name && entry.status.has(Status::remote_partner);
}

// A partner counts as started once it has a record.
bool is_started_partner(const DirectoryEntry& entry, std::string_view node) {
  return is_partner(entry) && entry.record && resource_part(entry.name) == node;
}

// Of several transports' blocks for one node, a started one is preferred.
DirectoryEntry* partner_named(std::string_view node) {
  // The started partners that this thread found last. A sender sends to the same few nodes over and over,
  // and the walk of the whole directory would cost more than the rest of the route.
  thread_local kernel::EntryCache<4> known;
  const auto started_one = [node](const DirectoryEntry& partner) {
    return is_started_partner(partner, node);
  };
  // The condition is passed to the cache as well, so a remembered partner that has since been
  // stopped doesn't satisfy it and the directory is walked again.
  if (DirectoryEntry* entry = known.find(started_one)) return entry;
  DirectoryEntry* stopped = nullptr;
  // A stopped match is remembered but doesn't end the walk, because a started block for the same
  // node may follow. With one stopped and one started block the started one is returned, in
  // whichever order they lie.
  DirectoryEntry* started = kernel::find_entry_where([&](DirectoryEntry& entry) {
    if (!is_partner(entry) || resource_part(entry.name) != node) return false;
    if (!entry.record) stopped = &entry;
    return entry.record != nullptr;
  });
  // A stopped partner is not kept, so a block that is started later can be found.
  if (started) known.keep(*started);
  return started ? started : stopped;
}

DirectoryEntry* partner_towards(const NodeName& node) {
  const NodeName own = this_node();
  NodeName hop = node;
  // The entry for the pair of nodes comes first, then the general one for the destination, and
  // without either the node is taken as directly reachable. The first lookup writes into `hop`, so
  // the fallback sets it anew.
  if (RouteEntry entry; RT_LOOKUP2(own.data(), node.data(), hop.data()) != rc::ok) {
    hop = RT_LOOKUP1(node.data(), &entry) == rc::ok ? entry.name2 : node;
  }
  return partner_named(hop.view());
}

// A null partner means that the name leads nowhere, and a missing record that the way exists but
// isn't started.
Result leave_through(DirectoryEntry* partner, Route& route) {
  if (!partner) return rc::unknown_destination;
  const auto* record = partner->live<NetworkNameRecord>();
  if (!record) return rc::partner_not_started;
  DirectoryEntry* outbound = record->outbound_entry;
  route.partner = partner;
  // The queue is the outbound entry's if it has one, otherwise the partner's owner takes the
  // message.
  route.queue = outbound && kernel::has_queue(*outbound) ? outbound : partner->owner.get();
  return route.queue ? rc::ok : rc::partner_not_started;
}

}  // namespace

Result find_route(std::string_view name, MessageType type, Route& route) noexcept {
  // Assigning a fresh Route also clears the pointers, so a route used before carries nothing over.
  route = {canonical_name(name)};
  DirectoryEntry* entry = kernel::find_canonical(route.name);
  // If the security server has no entry under its usual name, the security program on the
  // subsystem node takes its place. That node may be another one, so this must come before the
  // node part is examined.
  if (!entry && route.name == security_server) {
    route.name = make_name(security_program, locate_segment<NodeSegment>()->subsystem_node.view());
    entry = kernel::find_canonical(route.name);
  }
  if (entry && entry->kind == Kind::alias) {
    entry = kernel::follow_alias(entry, kernel::whole_alias_chain);
    if (!entry || entry->kind == Kind::alias) return rc::dangling_alias;
    // The real name replaces the alias before its node part is read, because the alias may lie on
    // a different node.
    route.name = entry->name;
  }
  route.addressee = entry;

  const NodeName node = node_part(route.name);
  // An entry for a remote resource may name its partner; otherwise its node part leads to one.
  if (entry && entry->kind == Kind::remote) {
    return leave_through(entry->related ? entry->related.get() : partner_towards(node), route);
  }
  // A name without an entry can still be sent if its node is known. A blank node gives a null
  // partner and so rc::unknown_destination.
  if (!entry && node != this_node())
    return leave_through(node.blank() ? nullptr : partner_towards(node), route);
  // Other messages for a partner travel through it. Start and stop are meant for the partner's
  // block on this node and go on to the local rules below.
  if (entry && is_partner(*entry) && type != MessageType::start && type != MessageType::stop) {
    return leave_through(entry, route);
  }

  // This comes after the remote cases, so that maintenance of another node's queue is done there.
  // It comes before the test for a missing entry, because a queue that is still to be set up may
  // have none.
  for (const Redirection& row : redirections) {
    if (row.type != type) continue;
    route.queue = kernel::find_entry(row.server);
    return route.queue ? rc::ok : rc::unknown_destination;
  }
  if (!entry) return rc::unknown_destination;
  route.queue = goes_to_owner(*entry, type) ? entry->owner.get() : entry;
  // The chosen entry may share another's queue, so its home is the one that is tested and
  // returned.
  if (route.queue) route.queue = &kernel::home_of(*route.queue);
  return route.queue && kernel::has_queue(*route.queue) ? rc::ok : rc::not_running;
}

Result find_way_back(MessageHeader& message, Route& route) noexcept {
  const RoutingArea* routing = routing_area(message);
  route = {message.MSGDST};
  // Without a routing area, or without a block on which the message arrived, the partner is null
  // and the result is rc::unknown_destination.
  return leave_through(routing && routing->arrived_on ? partner_named(routing->sending_side.view()) : nullptr,
                       route);
}

void address(MessageHeader& message, const Route& route) noexcept {
  message.MSGDST = route.name;
  message.MSGDSTCB = route.partner ? route.partner : route.addressee;
  // A local message gets no routing area, and its routing_offset stays as it was.
  if (!route.partner) return;
  message.routing_offset = sizeof(MessageHeader);
  *routing_area(message) = {.length = sizeof(RoutingArea),
                            .sending_side = this_node(),
                            .receiving_side = resource_part(route.partner->name)};
  if (kernel::definition_of<NetworkNameDefinition>(*route.partner).data_only != 0) {
    message.MSGFLAGS.set(MessageFlag::data_only);
  }
}

// The text wins. The stored entry is consulted only when the block has no name.
std::string_view name_of(const ResourceBlock& block) noexcept {
  const DirectoryEntry* entry = block.name ? nullptr : kernel::entry_at(block.entry);
  return entry ? entry->name.view() : block.view();
}

// The entry stored in the block supplies a name at most; the directory is searched again for it.
// When nothing is found, the block keeps its old entry.
DirectoryEntry* entry_of(ResourceBlock* block) noexcept {
  DirectoryEntry* entry = block ? kernel::find_entry(name_of(*block)) : nullptr;
  if (entry) block->entry = entry;
  return entry;
}

std::uint16_t own_code_page() noexcept { return QEL_GTCP(); }

}  // namespace services

// A partner search looks only at the node part and returns the entry of the next hop, which can be
// a different node from the one named. Without a match `*entry` becomes null.
Result QEL_SRCH_RD(const char* name, Search search, DirectoryEntry** entry) noexcept {
  if (!name || !entry) return rc::bad_argument;
  if (!kernel::node_is_up()) return rc::core_not_running;
  const RESNAME canonical = canonical_name(name_at(name));
  *entry = search == Search::partner ? services::partner_towards(node_part(canonical))
                                     : kernel::find_canonical(canonical);
  return *entry ? rc::ok : rc::not_in_directory;
}

Result QEL_GETNEXT_RD(DirectoryEntry** entry, const DirectoryEntry* previous, const DirectoryEntry* owner,
                      Kind kind) noexcept {
  *entry = kernel::find_entry_where(
      [&](const DirectoryEntry& candidate) {
        // Kind::any and a null owner each leave their condition out, so both together match every
        // entry.
        return (kind == Kind::any || candidate.kind == kind) && (!owner || candidate.owner == owner);
      },
      previous);
  return *entry ? rc::ok : rc::not_in_directory;
}

// Each of the three outputs may be null. A local name gives this node's code page and
// representation and needs no conversion.
Result QEL_RESOLVE_RES(const char* name, std::uint16_t* code_page, std::uint16_t* representation,
                       std::uint16_t* needs_conversion) noexcept {
  if (!kernel::node_is_up()) return rc::core_not_running;
  services::Route route;
  const Result result = services::find_route(name_at(name), MessageType::data, route);
  if (result != rc::ok) return result;
  std::uint16_t page = 0, form = own_representation;
  if (route.partner) {
    const auto& partner = *reinterpret_cast<const NetworkNameRecord*>(route.partner->state->record);
    page = partner.code_page;
    form = partner.representation;
  }
  // A partner's code page of 0 means that none was given, so this node's page is used.
  if (code_page) *code_page = page != 0 ? page : services::own_code_page();
  if (representation) *representation = form;
  if (needs_conversion) *needs_conversion = form != own_representation;
  return rc::ok;
}

Result QEL_GETREG(const char* name, char* node) noexcept {
  if (!name || !node) return rc::bad_argument;
  const RESNAME canonical = canonical_name(name_at(name));
  const DirectoryEntry* entry = kernel::find_canonical(canonical);
  if (!entry) entry = services::partner_towards(node_part(canonical));
  // One step only: an alias that leads to another alias gives the node of that second one.
  entry = kernel::follow_alias(entry, kernel::one_alias);
  // A remote resource that names no partner is reached by its node part.
  if (entry && entry->kind == Kind::remote && entry->related) entry = entry->related;
  if (!entry) return rc::not_in_directory;
  // A partner's entry carries its node in the resource part of the name, other entries in the node
  // part.
  const NodeName found =
      entry->kind == Kind::network_name ? resource_part(entry->name) : node_part(entry->name);
  // Copies the full width of a node name and adds no terminator, so `node` must have room for that
  // many bytes.
  std::memcpy(node, found.data(), found.size());
  return rc::ok;
}

// A co-processor holds its data as the node does.
std::uint16_t QEL_GETARCH(Place) noexcept { return own_representation; }

}  // namespace qel
