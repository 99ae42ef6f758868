// The library's state: its entities, their listening sockets, the associations and the events that wait for
// `_em_wait`. One lock guards all of it; no socket is waited on while it is held, and only the few bytes of
// an answer or a refusal are written under it.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/core/file_descriptor.h"
#include "platform/core/network_address.h"
#include "platform/core/node.h"
#include "platform/mms/frames.h"

namespace qel::mms {
namespace {

using namespace std::literals;
using platform::Address;
using platform::FileDescriptor;
using platform::first_frame;
using platform::FrameReader;
using platform::send_all;

// How long a new connection may take to say whom it calls, and a caller to wait for the answer.
constexpr auto call_patience = 30s;
constexpr auto answer_patience = 60s;

// Drops blanks and zeros at the end. The sv literal keeps the zero as a character to search for,
// where a plain C string would end at it. A text of padding alone becomes empty.
std::string trimmed(std::string_view text) {
  const std::size_t end = text.find_last_not_of(" \0"sv);
  return std::string(text.substr(0, end == std::string_view::npos ? 0 : end + 1));
}
// Blanks before the dot go too: both "AB.X" and "AB  .X" give "AB".
std::string node_key(std::string_view name) { return trimmed(node_of(name)); }

std::vector<Address> addresses_of_node(std::string_view name) {
  return platform::addresses_of(platform::section::mms, node_key(name));
}

// A listening socket and the thread that accepts on it. Entities on one address share it and users
// counts them; when the last one leaves, drop_user closes it.
struct Listener {
  std::string address;
  FileDescriptor socket;
  int users = 0;
  std::thread accepting;
};

// An activated entity. calls holds identifiers rather than pointers, so an association that has
// been forgotten in the meantime is simply not found. resets lets a waiting listen tell that a
// reset came in between.
struct Entity {
  std::string name;
  std::shared_ptr<Listener> listener;
  std::deque<AssociationId> calls;  // waiting for a listen
  unsigned resets = 0;
};

// An incoming association starts as called, an outgoing one as open, since its answer has come by
// then. An ended one stays in the table until a receive has been told, unless it is marked as
// forgotten at its end.
enum class State : std::uint8_t {
  called,  // an incoming call that waits for its answer
  open,
  releasing,  // this side has asked for the release
  ended,
};

// One end of a connection, shared by the table, the thread that reads it and the calls at work on
// it. The library's lock guards the fields, apart from the socket, which stays the same once the
// association is in the table, and writing, which keeps the frames of two senders from mixing. The
// two locks are not held together.
struct Association {
  AssociationId id = 0;
  FileDescriptor socket;
  std::string calling, called;
  State state = State::open;
  std::deque<Frame> arrived;
  bool lost = false;              // the connection has ended or turned unsound
  bool forgotten_at_end = false;  // ended here, where no receive is left to report the end to
  ReceiveBlock* receive = nullptr;
  std::mutex writing;

  // Shuts the connection but keeps the descriptor, so that its number cannot go to another
  // connection while a thread still uses it. A blocked read returns, and the last owner closes the
  // descriptor.
  void shut() const { ::shutdown(socket.get(), SHUT_RDWR); }
};

// A block handed out, until `_pc_dfdcb`.
struct Handed {
  // The caller gets a pointer to this member. Its units point into the two vectors below, so all
  // three must live equally long.
  DataControlBlock block{};
  std::vector<DataUnit> units;
  std::vector<std::vector<std::byte>> data;
};

// Matches receives with frames: receive posts a block, read_ahead queues what arrives, settle
// brings the two together and hand_out puts the outcome in events_, from where wait moves it to
// handed_ until free. An indication skips events_, as listen returns it directly.
class Library {
 public:
  Code activate(std::string_view name, EntityHandle& handle);
  Code reset(EntityHandle handle, bool deactivate);
  Code listen(ListenBlock& block);
  Code connect(std::string_view calling, std::string_view called, AssociationId& id);
  Code answer(AssociationId id, bool accepted);
  Code receive(AssociationId id, ReceiveBlock& block);
  Code transfer(AssociationId id, ByteView data, bool last);
  Code release(AssociationId id, bool response);
  Code abort(AssociationId id);
  Code free(DataControlBlock* block);
  Code wait(int milliseconds, DataControlBlock*& event);

 private:
  std::shared_ptr<Listener> listener_for(const Address& address);
  void drop_user(const std::shared_ptr<Listener>& listener);
  void accept_calls(std::shared_ptr<Listener> listener);
  void serve_call(std::shared_ptr<Listener> listener, FileDescriptor socket, Address origin);
  void read_ahead(std::shared_ptr<Association> association, FrameReader reader);

  std::shared_ptr<Association> find(AssociationId id, Code& failure);
  // Needs the lock held by its caller, as do find, settle, hand_out, add, listener_for and
  // drop_user.
  void refuse_calls(Entity& entity);
  // Ends the posted receive with what has come, and forgets an association that has ended.
  void settle(Association& association);
  void hand_out(Association& association, EventKind kind, Code error, std::size_t pieces = 0);
  AssociationId add(std::shared_ptr<Association> association);

  std::mutex mutex_;
  // Shared by listen and wait, hence notify_all at each change: a single wake-up could go to a
  // thread that waits for something else.
  std::condition_variable changed_;
  std::map<EntityHandle, Entity> entities_;
  std::map<std::string, std::shared_ptr<Listener>> listeners_;
  std::map<AssociationId, std::shared_ptr<Association>> associations_;
  std::deque<std::unique_ptr<Handed>> events_;
  // Keyed by the address that the caller holds, so free can look a block up without reading
  // through the pointer.
  std::map<const DataControlBlock*, std::unique_ptr<Handed>> handed_;
  // Both counters start at 1 and only rise, so a smaller number other than 0 that is not in its
  // table belonged to something that has ended.
  EntityHandle next_entity_ = 1;
  AssociationId next_association_ = 1;
};

// Never destroyed: threads of the library may still be running while the process ends.
Library& library() {
  static Library* const instance = new Library;
  return *instance;
}

Code Library::activate(std::string_view name, EntityHandle& handle) {
  const std::string full = trimmed(name);
  if (!is_entity_name(full)) return Code::bad_parameter;
  const std::vector<Address> addresses = addresses_of_node(full);
  if (addresses.empty()) return Code::entity_refused;
  std::scoped_lock lock(mutex_);
  for (const auto& [_, entity] : entities_)
    if (entity.name == full) return Code::entity_refused;
  // Comes after the search for the same name, so that a refused activation leaves no listener
  // without users.
  std::shared_ptr<Listener> listener = listener_for(addresses.front());
  if (!listener) return Code::entity_refused;
  ++listener->users;
  handle = next_entity_++;
  entities_.emplace(handle, Entity{.name = full, .listener = std::move(listener)});
  return Code::ok;
}

std::shared_ptr<Listener> Library::listener_for(const Address& address) {
  const std::string text = address.text();
  if (const auto found = listeners_.find(text); found != listeners_.end()) return found->second;
  FileDescriptor socket = platform::listen_at(address);
  if (!socket) return nullptr;
  auto listener = std::make_shared<Listener>();
  listener->address = text;
  listener->socket = std::move(socket);
  listeners_.emplace(text, listener);
  listener->accepting = std::thread([this, listener] { accept_calls(listener); });
  return listener;
}

void Library::drop_user(const std::shared_ptr<Listener>& listener) {
  if (--listener->users > 0) return;
  listeners_.erase(listener->address);
  // Wakes the thread in accept(), which then ends without the lock; the address is free once it has.
  ::shutdown(listener->socket.get(), SHUT_RDWR);
  // Joined with the library's lock held, which works only because accept_calls does not take that
  // lock. If it did, the two threads would wait for each other.
  listener->accepting.join();
  listener->socket = FileDescriptor();
}

void Library::accept_calls(std::shared_ptr<Listener> listener) {
  while (true) {
    Address origin;
    FileDescriptor socket(::accept4(listener->socket.get(), origin.get(), &origin.length, SOCK_CLOEXEC));
    if (!socket) {
      // A signal, or a connection given up before it was accepted, is no reason to stop. The
      // failure that follows the shutdown in drop_user is one, and ends the thread.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    // Each connection gets a thread, so that a caller who sends nothing holds up only itself, for
    // as long as call_patience allows.
    std::thread([this, listener, socket = std::move(socket), origin]() mutable {
      serve_call(listener, std::move(socket), origin);
    }).detach();
  }
}

void Library::serve_call(std::shared_ptr<Listener> listener, FileDescriptor socket, Address origin) {
  FrameReader reader = frame_reader();
  const std::optional<Frame> first = first_frame(socket.get(), reader, call_patience);
  const std::optional<CallFrame> call = first ? call_in(*first) : std::nullopt;
  if (!call) return;
  const std::string calling = trimmed(call->calling.view()), called = trimmed(call->called.view());
  const auto from_listed_host = [&origin](const Address& listed) { return listed.same_host(origin); };
  const auto refuse = [&socket] { send_all(socket.get(), frame_bytes(FrameKind::refuse)); };
  // The calling name is only what the caller says, so the connection must also come from a host
  // listed for that node.
  if (!std::ranges::any_of(addresses_of_node(calling), from_listed_host)) return refuse();

  auto association = std::make_shared<Association>();
  association->socket = std::move(socket);
  association->calling = calling;
  association->called = called;
  association->state = State::called;
  {
    std::scoped_lock lock(mutex_);
    Entity* target = nullptr;
    // Prefers the entity with the exact name, and otherwise takes the first one of that node on
    // this listener. With AB.ONE activated before AB.TWO, a call to AB.TWO reaches that one and a
    // call to AB.X reaches AB.ONE.
    for (auto& [_, entity] : entities_) {
      if (entity.listener != listener || node_key(entity.name) != node_key(called)) continue;
      if (!target || entity.name == called) target = &entity;
    }
    if (!target) {
      send_all(association->socket.get(), frame_bytes(FrameKind::refuse));
      return;
    }
    target->calls.push_back(add(association));
    changed_.notify_all();
  }
  read_ahead(std::move(association), std::move(reader));
}

AssociationId Library::add(std::shared_ptr<Association> association) {
  association->id = next_association_++;
  associations_.emplace(association->id, association);
  return association->id;
}

// The first pass comes before any reading, because the reader may already hold frames that came
// along with the call or the answer. When the connection ends, one more pass takes what is left
// and marks the association lost.
void Library::read_ahead(std::shared_ptr<Association> association, FrameReader reader) {
  bool going = true;
  while (true) {
    {
      std::scoped_lock lock(mutex_);
      while (auto frame = reader.next()) association->arrived.push_back(std::move(*frame));
      if (!going) association->lost = true;
      // An ended association is left to the call that ended it. Settling it here could shut the
      // connection before that call has sent its release response or abort.
      if (association->state != State::ended) settle(*association);
      if (!going) return;
    }
    going = platform::read_more(association->socket.get(), reader);
  }
}

Code Library::reset(EntityHandle handle, bool deactivate) {
  std::scoped_lock lock(mutex_);
  const auto found = entities_.find(handle);
  if (found == entities_.end()) return Code::unknown_entity;
  Entity& entity = found->second;
  // Waiting listens compare this count when they wake; a reset that keeps the entity would
  // otherwise go unnoticed by them.
  ++entity.resets;
  refuse_calls(entity);
  if (deactivate) {
    drop_user(entity.listener);
    entities_.erase(found);
  }
  changed_.notify_all();
  return Code::ok;
}

void Library::refuse_calls(Entity& entity) {
  for (const AssociationId id : entity.calls) {
    const auto found = associations_.find(id);
    if (found == associations_.end()) continue;
    send_all(found->second->socket.get(), frame_bytes(FrameKind::refuse));
    found->second->state = State::ended;
    // No listen has told anyone here of this call, so there is no receive to report its end to.
    found->second->forgotten_at_end = true;
    settle(*found->second);
  }
  entity.calls.clear();
}

Code Library::listen(ListenBlock& block) {
  std::unique_lock lock(mutex_);
  const auto found = entities_.find(block.entity);
  // Handles are not used again: one that was handed out has been deactivated.
  if (found == entities_.end())
    return block.entity != 0 && block.entity < next_entity_ ? Code::listening_ended : Code::unknown_entity;
  const EntityHandle handle = found->first;
  const unsigned resets = found->second.resets;
  while (true) {
    // Looked up again on each turn, since the wait gives up the lock and the entity may be gone or
    // reset by then.
    const auto entity = entities_.find(handle);
    if (entity == entities_.end() || entity->second.resets != resets) return Code::listening_ended;
    while (!entity->second.calls.empty()) {
      const AssociationId id = entity->second.calls.front();
      entity->second.calls.pop_front();
      const auto association = associations_.find(id);
      if (association == associations_.end() || association->second->state != State::called) continue;
      auto indication = std::make_unique<Handed>();
      indication->block.kind = EventKind::indication;
      indication->block.association = id;
      indication->block.calling = EntityName::terminated(association->second->calling);
      indication->block.called = EntityName::terminated(association->second->called);
      // Stays good after the move below, as moving a unique_ptr leaves its object in place.
      block.indication = &indication->block;
      handed_.emplace(&indication->block, std::move(indication));
      return Code::ok;
    }
    changed_.wait(lock);
  }
}

Code Library::connect(std::string_view calling_name, std::string_view called_name, AssociationId& id) {
  const std::string calling = trimmed(calling_name), called = trimmed(called_name);
  if (!is_entity_name(calling) || !is_entity_name(called)) return Code::bad_parameter;
  {
    // The lock is held for this check alone: the answer may take up to answer_patience to come,
    // and other calls must go on meanwhile.
    std::scoped_lock lock(mutex_);
    const auto active =
        std::ranges::find(entities_, calling, [](const auto& item) { return item.second.name; });
    if (active == entities_.end()) return Code::unknown_entity;
  }
  const std::vector<Address> own_addresses = addresses_of_node(calling), targets = addresses_of_node(called);
  if (targets.empty() || own_addresses.empty()) return Code::unreachable;
  // The calling node's own address is passed along because the called side compares the caller's
  // host with the addresses listed for that node.
  FileDescriptor socket = platform::connect_from(own_addresses.front(), targets.front());
  if (!socket) return Code::unreachable;
  CallFrame call{.calling = EntityName::terminated(calling), .called = EntityName::terminated(called)};
  if (!send_all(socket.get(), frame_bytes(FrameKind::call, bytes_of(call)))) return Code::unreachable;

  FrameReader reader = frame_reader();
  const std::optional<Frame> reply = first_frame(socket.get(), reader, answer_patience);
  // Refused means that the partner said no; unreachable, that no usable answer came.
  if (!reply || kind_of(*reply) == FrameKind::refuse) return reply ? Code::refused : Code::unreachable;
  if (kind_of(*reply) != FrameKind::accept) return Code::unreachable;

  auto association = std::make_shared<Association>();
  association->socket = std::move(socket);
  association->calling = calling;
  association->called = called;
  {
    std::scoped_lock lock(mutex_);
    id = add(association);
  }
  // The same reader goes on, as data sent right behind the accept may already be in it.
  std::thread([this, association, reader = std::move(reader)]() mutable {
    read_ahead(std::move(association), std::move(reader));
  }).detach();
  return Code::ok;
}

std::shared_ptr<Association> Library::find(AssociationId id, Code& failure) {
  const auto found = associations_.find(id);
  if (found != associations_.end()) return found->second;
  // Identifiers are not used again: one that was handed out has ended.
  failure = id != 0 && id < next_association_ ? Code::association_ended : Code::unknown_association;
  return nullptr;
}

Code Library::answer(AssociationId id, bool accepted) {
  std::scoped_lock lock(mutex_);
  Code failure{};
  const std::shared_ptr<Association> association = find(id, failure);
  if (!association) return failure;
  if (association->state != State::called) return Code::bad_parameter;
  // Sent before the state becomes open and under the library's lock, so no piece can get ahead of
  // the accept: transfer turns away an association that is still called.
  const bool sent =
      send_all(association->socket.get(), frame_bytes(accepted ? FrameKind::accept : FrameKind::refuse));
  association->state = accepted && sent ? State::open : State::ended;
  // The return value already tells the caller of the end, so no later receive has to.
  association->forgotten_at_end = association->state == State::ended;
  settle(*association);
  // A refusal counts as done even if it could not be sent, since the association is over either
  // way.
  return sent || !accepted ? Code::ok : Code::association_ended;
}

Code Library::receive(AssociationId id, ReceiveBlock& block) {
  std::scoped_lock lock(mutex_);
  Code failure{};
  const std::shared_ptr<Association> association = find(id, failure);
  if (!association) return failure;
  if (association->state == State::called) return Code::bad_parameter;
  if (association->receive) return Code::receive_posted;
  // An association that this side has ended is forgotten at once.
  if (association->state == State::ended && association->forgotten_at_end) return Code::association_ended;
  // The block's address is kept and comes back in the event. Frames that came earlier can finish
  // the receive in settle, before this call returns.
  association->receive = &block;
  settle(*association);
  return Code::ok;
}

Code Library::transfer(AssociationId id, ByteView data, bool last) {
  std::shared_ptr<Association> association;
  {
    std::scoped_lock lock(mutex_);
    Code failure{};
    association = find(id, failure);
    if (!association) return failure;
    if (association->state == State::releasing) return Code::releasing;
    if (association->state != State::open) return Code::bad_parameter;
  }
  if (data.size() > longest_piece) return Code::too_long;
  // The library's lock is free by now, since a partner who does not read can block the sending,
  // and that must not stop the other associations.
  std::scoped_lock writing(association->writing);
  if (send_all(association->socket.get(), frame_bytes(last ? FrameKind::last_piece : FrameKind::piece, data)))
    return Code::ok;
  // Part of a frame may have gone out, so nothing more can follow on this connection. The shutdown
  // makes read_ahead notice the loss and settle it.
  association->shut();
  return Code::association_ended;
}

Code Library::release(AssociationId id, bool response) {
  std::shared_ptr<Association> association;
  {
    std::scoped_lock lock(mutex_);
    Code failure{};
    association = find(id, failure);
    if (!association) return failure;
    if (association->state == State::called) return Code::bad_parameter;
    if (!response && association->state == State::releasing) return Code::releasing;
    // Set before the frame goes out, so that a transfer that starts now is turned away. After a
    // request, pieces may still arrive and be received; after a response the association is over.
    association->state = response ? State::ended : State::releasing;
  }
  {
    std::scoped_lock writing(association->writing);
    send_all(association->socket.get(),
             frame_bytes(response ? FrameKind::release_response : FrameKind::release_request));
  }
  std::scoped_lock lock(mutex_);
  settle(*association);
  return Code::ok;
}

Code Library::abort(AssociationId id) {
  std::shared_ptr<Association> association;
  {
    std::scoped_lock lock(mutex_);
    Code failure{};
    association = find(id, failure);
    if (!association) return failure;
    association->state = State::ended;
    // The caller ended it, so the end is reported only to a receive that is already posted.
    association->forgotten_at_end = true;
  }
  {
    std::scoped_lock writing(association->writing);
    send_all(association->socket.get(), frame_bytes(FrameKind::abort));
  }
  std::scoped_lock lock(mutex_);
  settle(*association);
  return Code::ok;
}

// Brings the association as far as its posted receive and its arrived frames allow; called after a
// change to either. Without a receive the frames stay queued in the order they came.
void Library::settle(Association& association) {
  if (association.receive && association.state != State::ended) {
    if (!association.arrived.empty()) {
      const FrameKind kind = kind_of(association.arrived.front());
      if (kind == FrameKind::piece || kind == FrameKind::last_piece) {
        // Takes the pieces that have come, up to the end of a message and not into the next. With
        // piece, last_piece, piece waiting, two are handed out and the third stays; with no
        // last_piece yet, the part that is there goes out.
        std::size_t pieces = 0;
        while (pieces < association.arrived.size()) {
          const FrameKind next = kind_of(association.arrived[pieces]);
          if (next != FrameKind::piece && next != FrameKind::last_piece) break;
          ++pieces;
          if (next == FrameKind::last_piece) break;
        }
        hand_out(association, EventKind::data, Code::ok, pieces);
      } else if (kind == FrameKind::release_request) {
        association.arrived.pop_front();
        hand_out(association, EventKind::release_asked, Code::ok);
      } else if (kind == FrameKind::release_response && association.state == State::releasing) {
        association.arrived.pop_front();
        // The receive is still posted, so the code for an ended association below reports this to
        // it.
        association.state = State::ended;
      } else if (kind == FrameKind::abort) {
        association.arrived.pop_front();
        association.state = State::ended;
      } else {
        // A frame that has no place here: the partner is not to be trusted further.
        association.arrived.clear();
        association.lost = true;
        association.shut();
      }
    }
    // Waits until the arrived frames are used up, so that data that came before the break is still
    // received.
    if (association.receive && association.lost && association.arrived.empty() &&
        association.state != State::ended) {
      association.state = State::ended;
      hand_out(association, EventKind::aborted_by_provider, Code::ok);
    }
  }
  if (association.state != State::ended) return;
  association.arrived.clear();
  association.shut();
  // The end is reported once, to the receive that is posted or to the next one; after that a receive fails.
  if (association.receive) {
    hand_out(association, EventKind::data, Code::association_ended);
  } else if (!association.forgotten_at_end) {
    return;
  }
  // Must stay the last step: the table may hold the last reference, and then the association is
  // destroyed here.
  associations_.erase(association.id);
}

// Turns the posted receive into an event and clears it, so a new receive is needed for the next
// one. The payloads move into the event without copying their bytes; pieces must not exceed the
// number of arrived frames.
void Library::hand_out(Association& association, EventKind kind, Code error, std::size_t pieces) {
  auto event = std::make_unique<Handed>();
  event->block.kind = kind;
  event->block.error = error;
  event->block.receive = association.receive;
  event->block.association = association.id;
  event->block.calling = EntityName::terminated(association.calling);
  event->block.called = EntityName::terminated(association.called);
  event->data.reserve(pieces);
  for (std::size_t i = 0; i < pieces; ++i) {
    Frame& piece = association.arrived.front();
    event->data.push_back(std::move(piece.payload));
    event->units.push_back({.data = event->data.back().data(),
                            .length = static_cast<std::uint32_t>(event->data.back().size()),
                            .last = kind_of(piece) == FrameKind::last_piece});
    association.arrived.pop_front();
  }
  event->block.unit_count = static_cast<std::uint16_t>(pieces);
  // Taken after the loop, since the vector may move its units while it grows.
  event->block.units = event->units.data();
  association.receive = nullptr;
  events_.push_back(std::move(event));
  changed_.notify_all();
}

Code Library::free(DataControlBlock* block) {
  std::scoped_lock lock(mutex_);
  // A pointer that is null, unknown or already freed is not in the table, and fails without being
  // read.
  return handed_.erase(block) == 1 ? Code::ok : Code::bad_parameter;
}

Code Library::wait(int milliseconds, DataControlBlock*& event) {
  std::unique_lock lock(mutex_);
  // A negative time counts as zero: an event that is there is taken, and otherwise the call
  // returns at once.
  if (!changed_.wait_for(lock, std::chrono::milliseconds(std::max(milliseconds, 0)),
                         [this] { return !events_.empty(); }))
    return Code::no_event;
  std::unique_ptr<Handed> next = std::move(events_.front());
  events_.pop_front();
  event = &next->block;
  // The event changes its owner but not its place, so the caller's pointer holds until _pc_dfdcb.
  handed_.emplace(event, std::move(next));
  return Code::ok;
}

}  // namespace

Code _pc_aeactivation(std::string_view name, EntityHandle& entity) noexcept {
  return library().activate(name, entity);
}
Code _pc_aereset(EntityHandle entity) noexcept { return library().reset(entity, false); }
Code _pc_aedeactivation(EntityHandle entity) noexcept { return library().reset(entity, true); }
Code _pc_listen(ListenBlock& block) noexcept { return library().listen(block); }
Code _pc_connect(std::string_view calling, std::string_view called, AssociationId& association) noexcept {
  return library().connect(calling, called, association);
}
Code _pc_answer(AssociationId association, bool accepted) noexcept {
  return library().answer(association, accepted);
}
Code _pc_ireceive(AssociationId association, ReceiveBlock& block) noexcept {
  return library().receive(association, block);
}
Code _pc_pdtransfer(AssociationId association, const void* data, std::size_t length, bool last) noexcept {
  // Null is accepted with length 0, which sends an empty piece.
  if (!data && length != 0) return Code::bad_parameter;
  return library().transfer(association, buffer_at(data, length), last);
}
Code _pc_rrequest(AssociationId association) noexcept { return library().release(association, false); }
Code _pc_rrsp(AssociationId association) noexcept { return library().release(association, true); }
Code _pc_abort(AssociationId association) noexcept { return library().abort(association); }
Code _pc_dfdcb(DataControlBlock* block) noexcept { return library().free(block); }
Code _em_wait(int milliseconds, DataControlBlock*& event) noexcept {
  return library().wait(milliseconds, event);
}

}  // namespace qel::mms
