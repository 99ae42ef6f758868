/*
 * Answers each request to a group with one member, from a list kept between requests. `serve`
 * passes expansion requests to `expand_or_deliver`, which builds the list through `expand` when
 * the handle is 0 and reads it through `deliver`. Building runs from `expand` through `read_group`
 * and `read_slots` to `add`, which extends both the member list and the queue of groups that
 * `expand` is still walking. List nodes live in the snapshot and are named by offsets, 0 meaning
 * none; `requesters_` holds where each list begins and ends, so the lists must be given back
 * before the snapshot goes.
 */
#include "distribution/groups/qeldtr00/group_resource.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/processes/threads.h"
#include "qel/common.h"
#include "qel/exceptions.h"
#include "qel/panel_server.h"
#include "qel/record_template.h"
#include "qel/segments.h"

namespace qel::groups {
namespace {

// How often and how far apart a table that is busy, or a record that is held, is asked again.
constexpr int most_attempts = 16;
// In milliseconds; 16 attempts have 15 pauses between them, so one busy table or held slot costs
// at most 3.75 seconds of sleep.
constexpr std::uint32_t attempt_pause = 250;

constexpr std::string_view snapshot_name = "QELDSNAP", snapshot_extension = "VQF";

// At least four digits, so 42 becomes "0042"; the buffer has room for seven.
std::string code_text(Result code) {
  char text[8];
  std::snprintf(text, sizeof text, "%04u", static_cast<unsigned>(code));
  return text;
}

TerminatedName terminated(std::string_view name) { return TerminatedName::terminated(name); }

// The names of a search tree compare by their 17 characters.
int compare(const TerminatedName& a, const TerminatedName& b) {
  return std::memcmp(a.data(), b.data(), RESNAME::size());
}

// A group on another node is read from that node's table.
bool is_elsewhere(std::string_view node) {
  // A name without a node part counts as this node's.
  return !node.empty() && node != this_node().view() && node != this_node_alias;
}

}  // namespace

// The handle is the entry's own address. It holds because a `std::list` never moves its elements;
// a container that does would break every handle given out.
std::uint32_t handle_of(const Requester& requester) { return Far<const Requester>(&requester).value(); }

Result GroupResource::on_start(const Start&) {
  const std::string table = std::string(group_table_prefix) + std::string(this_node_alias);
  table_.emplace(name(), table);
  // The log record carries the table's own code, while the caller gets the general one.
  if (const Result failure = table_->result()) {
    log_failure(MessageType::start, rc::group_table_not_opened, name(), {code_text(failure)});
    table_.reset();
    return rc::group_table_not_opened;
  }
  if (const Result failure = create_snapshot()) {
    log_failure(MessageType::start, failure, name());
    table_.reset();
    return failure;
  }
  return rc::ok;
}

Result GroupResource::create_snapshot() {
  const NodeSegment* node = locate_segment<NodeSegment>();
  const std::string directory = node ? std::string(node->directory.view()) : "C:\\";
  return snapshot_.create(make_path(directory, snapshot_name, snapshot_extension));
}

Timeout GroupResource::wait_time() const {
  // Only a resource started on demand ever wakes up idle; `on_idle` then lets it end if no list is
  // held.
  return entry().status.has(Status::on_demand) ? usual_idle_time : forever;
}

// The lists go first, because `remove` gives their nodes back to the snapshot that is deleted at
// the end.
Result GroupResource::on_stop() {
  while (!requesters_.empty()) remove(requesters_.begin());
  table_.reset();
  snapshot_.remove();
  return rc::ok;
}

void GroupResource::log_failure(Operation operation, Result result, std::string_view origin,
                                std::vector<LogInsert> inserts, std::string_view destination) const {
  log(operation, result, {.origin = origin, .destination = destination, .inserts = std::move(inserts)});
}

void GroupResource::serve(Message message) {
  switch (message->MSGTYPE) {
    case MessageType::group_expansion:
      return serve_expansion(std::move(message));
    case MessageType::notification:
      return take_notice(std::move(message));
    default:
      refuse(std::move(message), rc::not_served);
  }
}

void GroupResource::serve_expansion(Message request) {
  const RESNAME requester = request->MSGSRC;
  // Shorter than the body, it would be read and answered beyond its end.
  if (!request->body<ExpansionRequest>()) {
    refuse(std::move(request), rc::bad_argument);
    return;
  }
  TemplateOptions options;
  init_tmplt_optns(request.get(), &options);
  options.elements = template_of<ExpansionRequest>().elements().data();
  // Remembered here because the answer must go back in the form in which the request came.
  const bool converted = request->in_transfer_form();
  if (converted && to_internal_form(request, options) != rc::ok) {
    log_failure(MessageType::group_expansion, rc::group_request_not_converted, requester.view());
    answer(std::move(request), rc::group_request_not_converted);
    return;
  }
  ExpansionRequest& body = *request->body<ExpansionRequest>();
  const Result result = expand_or_deliver(*request, body);
  // These are logged nowhere, being the ordinary course of an expansion; other results are logged
  // and answered too.
  constexpr Result normal_ends[] = {rc::ok, rc::last_member, rc::expansion_ended, rc::beyond_last_member,
                                    rc::group_is_empty};
  if (std::ranges::find(normal_ends, result) == std::end(normal_ends))
    log_failure(MessageType::group_expansion, result, requester.view(), {}, name());
  if (converted && to_transfer_form(request, options) != rc::ok) {
    log_failure(MessageType::group_expansion, rc::group_answer_not_converted, requester.view());
    answer(std::move(request), rc::group_answer_not_converted);
    return;
  }
  answer(std::move(request), result);
}

// Handle 0 opens a list, index 0 ends it, and any other index asks for that member. With three
// members, the answers carry the indexes 2, 3 and 4; the third also gives `last_member` but keeps
// the list. Sending index 4 then gives `beyond_last_member` and drops it.
Result GroupResource::expand_or_deliver(const MessageHeader& request, ExpansionRequest& body) {
  auto requester = requesters_.end();
  if (body.handle == 0) {
    // Entered in the list before it is filled, so that its address is final and `remove` can give
    // back a half-built list.
    requester = requesters_.insert(requesters_.end(),
                                   Requester{.requester = request.MSGSRC, .group = request.MSGDST});
    if (const Result failure = expand(*requester)) {
      remove(requester);
      body = {};
      return failure;
    }
    // Nested groups don't count, so a group that holds only empty or unreadable ones ends here as
    // well.
    if (requester->count == 0) {
      remove(requester);
      body = {};
      return rc::group_is_empty;
    }
    body.index = 1;
    body.handle = handle_of(*requester);
  } else {
    requester = find(body.handle);
    if (requester == requesters_.end()) return rc::unknown_group_handle;
    // A handle serves only the name that opened it; the list stays as it was for its owner.
    if (!same_name(requester->requester.view(), request.MSGSRC.view())) return rc::other_requesters_handle;
    if (body.index == 0) {
      remove(requester);
      body = {};
      return rc::expansion_ended;
    }
  }
  if (body.index > requester->count) {
    remove(requester);
    body = {};
    return rc::beyond_last_member;
  }
  return deliver(*requester, body.index, body);
}

// The handle is compared with the addresses of the entries and never followed, so an outdated one
// simply finds nothing.
std::list<Requester>::iterator GroupResource::find(std::uint32_t handle) {
  return std::ranges::find_if(requesters_,
                              [handle](const Requester& held) { return handle_of(held) == handle; });
}

// If CREW holds R1, R2 and the group G2, and G2 holds R3, R1 and CREW, the queue becomes CREW, G2.
// The second R1 and the way back to CREW are found in their trees, which leaves three members and
// ends the loop.
Result GroupResource::expand(Requester& requester) {
  // The groups to read: the requested one first, then each nested one as it is found. The first is also
  // the root of their tree, so that none is read twice.
  NodeList groups;
  if (const Result failure = snapshot_.add(terminated(requester.group.view()), groups.first)) return failure;
  groups.last = groups.first;
  Result result = rc::ok;
  for (NodeOffset current = groups.first; current != 0 && result == rc::ok;) {
    SnapshotNode group;
    result = snapshot_.read(current, group);
    if (result == rc::ok) result = read_group(group.name, requester, groups);
    // Its link may have been set while it was read.
    if (result == rc::ok) result = snapshot_.read(current, group);
    current = group.next;
  }
  // The queue is needed only during expansion and is given back after a failure too; the members
  // stay for `deliver`.
  if (snapshot_.give_back(groups) != rc::ok)
    log_failure(MessageType::group_expansion, rc::group_queue_not_freed, requester.requester.view());
  return result;
}

Result GroupResource::read_group(const TerminatedName& group, Requester& requester, NodeList& groups) {
  const std::string_view node = node_part(name_at(group.data()));
  if (!is_elsewhere(node)) return read_slots(*table_, group, requester, groups);
  const std::string table_name = std::string(group_table_prefix) + std::string(node);
  std::optional<OpenQueue> table;
  for (int attempt = 0; attempt < most_attempts; ++attempt) {
    if (attempt != 0) DosSleep(attempt_pause);
    table.emplace(name(), table_name);
    // Only a busy table is worth another try; success and other failures end the loop at once.
    if (table->result() != rc::queue_busy) break;
  }
  // A table that cannot be reached leaves its group out; the others are delivered.
  if (const Result failure = table->result()) {
    log_failure(MessageType::group_expansion, rc::group_not_read, requester.requester.view(),
                {"QEL_TQ_OPEN   ", table_name, code_text(failure)});
    return rc::ok;
  }
  const Result result = read_slots(*table, group, requester, groups);
  // Closed explicitly so that a failure can be logged; it doesn't change the result of the
  // reading.
  if (const Result failure = table->close()) {
    log_failure(MessageType::group_expansion, rc::group_not_read, requester.requester.view(),
                {"QEL_TQ_CLOSE  ", table_name, code_text(failure)});
  }
  return result;
}

Result GroupResource::read_slots(OpenQueue& table, const TerminatedName& group, Requester& requester,
                                 NodeList& groups) {
  // The table's key is the group's name without its node.
  Text<group_key_length> key(resource_part(name_at(group.data())));
  for (std::size_t index = 0; index < most_members; ++index) {
    MemberSlot slot{};
    QueueSegmentAccess access{
        .handle = table.handle(),
        .length = sizeof slot,
        .data = &slot,
        .key_length = group_key_length,
        .key = key.data(),
        .offset = static_cast<std::uint32_t>(offsetof(GroupRecord, slots) + index * sizeof slot)};
    // Preset so that the loop is entered; each slot gets its own full set of attempts.
    Result read = rc::element_held;
    for (int attempt = 0; attempt < most_attempts && read == rc::element_held; ++attempt) {
      if (attempt != 0) DosSleep(attempt_pause);
      read = QEL_TQ_READSEG(&table.call(), &access);
    }
    if (read != rc::ok) {
      log_failure(MessageType::group_expansion, rc::group_not_read, requester.requester.view(),
                  {"QEL_TQ_READSEG", std::string(name_at(group.data())), code_text(read)});
      // Members found before the failure stay in the list, and the expansion goes on with the next
      // group.
      return rc::ok;
    }
    // The first unused slot ends the record, while a deleted one is only a gap: A, deleted, B,
    // unused gives A and B.
    if (slot.type == SlotType::unused) break;
    if (slot.type == SlotType::deleted) continue;
    // Unlike a table that can't be read, a failing snapshot ends the whole expansion.
    if (const Result failure = add(slot, requester, groups)) return failure;
  }
  return rc::ok;
}

// Each node is in two structures at once: a search tree, which finds duplicates, and a chain in
// order of arrival, which is delivered. M, C, T makes C the smaller and T the greater child of M,
// while the chain runs M, C, T.
Result GroupResource::add(const MemberSlot& slot, Requester& requester, NodeList& groups) {
  const bool group = slot.type == SlotType::group;
  NodeList& list = group ? groups : requester.members;
  const TerminatedName name = terminated(slot.name.view());
  NodeOffset parent = list.first;
  SnapshotNode node;
  U32* link = nullptr;
  while (parent != 0) {
    if (const Result failure = snapshot_.read(parent, node)) return failure;
    const int order = compare(name, node.name);
    if (order == 0) return rc::ok;
    // Points into the local copy of the parent, so setting it has no effect until that copy is
    // written back.
    link = order < 0 ? &node.smaller : &node.greater;
    if (*link == 0) break;
    parent = *link;
  }
  NodeOffset added = 0;
  if (const Result failure = snapshot_.add(name, added)) return failure;
  if (link) {
    *link = added;
    if (const Result failure = snapshot_.write(parent, node)) return failure;
  }
  if (list.first == 0) {
    list.first = added;
  } else {
    // Read only after the parent has been written: both may be the same node, and an older copy
    // would wipe out the new tree link.
    SnapshotNode last;
    if (const Result failure = snapshot_.read(list.last, last)) return failure;
    last.next = added;
    if (const Result failure = snapshot_.write(list.last, last)) return failure;
  }
  list.last = added;
  if (!group) ++requester.count;
  return rc::ok;
}

// The index must lie between 1 and `count`, as the caller has checked. After member 3, a request
// for 4 reads one node; a request for 2 walks again from the first.
Result GroupResource::deliver(Requester& requester, std::uint16_t index, ExpansionRequest& body) {
  // Fetched one after the other, a member is found from the one before.
  const bool following = requester.last_index != 0 && index == requester.last_index + 1;
  NodeOffset at = following ? requester.next_position : requester.members.first;
  SnapshotNode node;
  for (std::uint16_t counted = following ? index : 1;; ++counted) {
    if (snapshot_.read(at, node) != rc::ok) return rc::member_list_not_readable;
    if (counted == index) break;
    at = node.next;
  }
  requester.next_position = node.next;
  requester.last_index = index;
  body.member = node.name;
  body.member.data()[RESNAME::size()] = '\0';
  // Already the next index, so the requester can send the body back as it is.
  body.index = index + 1;
  return index == requester.count ? rc::last_member : rc::ok;
}

// The entry is erased even if its nodes could not be given back; the iterator and the handle are
// void afterwards.
void GroupResource::remove(std::list<Requester>::iterator requester) {
  if (snapshot_.give_back(requester->members) != rc::ok)
    log_failure(MessageType::group_expansion, rc::member_list_not_freed, requester->requester.view());
  requesters_.erase(requester);
}

void GroupResource::take_notice(Message notice) {
  const RESNAME sender = notice->MSGSRC;
  Result result = rc::ok;
  const ExceptionRecord* exception = unpacked_notice(*notice, result);
  if (exception && exception->event == ExceptionEvent::failed) {
    for (auto requester = requesters_.begin(); requester != requesters_.end();) {
      // Taken beforehand, since `remove` erases the current entry. The loop runs to the end
      // because one requester may hold several lists, one for each request with handle 0.
      const auto next = std::next(requester);
      if (concerns(*exception, requester->requester)) {
        log(MessageType::notification, rc::group_requester_ended,
            {.origin = requester->requester.view(),
             .destination = requester->group.view(),
             .inserts = {std::string(requester->group.view())}});
        // Comes after the log call, which still reads the names in the entry.
        remove(requester);
      }
      requester = next;
    }
  }
  if (result != rc::ok) log_failure(MessageType::notification, result, sender.view());
  if (result == rc::not_served) {
    refuse(std::move(notice), result);
  } else {
    answer(std::move(notice), result);
  }
}

}  // namespace qel::groups
