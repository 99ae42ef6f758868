// The links of this process, the port on which its objects listen, and the threads that read ahead on each
// connected link. One lock guards all of it; no socket is waited on while it is held, and only the few bytes
// of a confirm or a refusal are written under it.
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/core/file_descriptor.h"
#include "platform/core/network_address.h"
#include "platform/core/node.h"
#include "platform/decnet/wire.h"

namespace qel::decnet {
namespace {

using namespace std::literals;
using platform::Address;
using platform::FileDescriptor;
using platform::FrameReader;
using platform::send_all;

// How long an incoming connection may take to send its connect frame.
constexpr auto connect_patience = 30s;
// How long connect waits for an answer. The other end sends one only after its program has
// accepted and confirmed the call, so this is the longer of the two.
constexpr auto confirm_patience = 60s;

// Gives nothing both for a name without an entry and for an entry that does not parse.
std::optional<ListedNode> node_listed(std::string_view name) {
  const auto value = platform::setting(platform::section::decnet, name);
  return value ? listed_node(*value) : std::nullopt;
}

// A link from open starts fresh and becomes listening through listen or connected through connect.
// An incoming call starts at waiting_confirm, and its answer moves it to connected or ended.
// Receive still serves an ended link, so records that arrived before the end can be read.
enum class State : std::uint8_t { fresh, listening, waiting_confirm, connected, ended };

// The table, a listening link's queue, the reading thread and requests in progress all share
// ownership. A link that close has taken out of the table therefore lives on until the last of
// them lets go.
struct Link {
  // Stays 0 for an incoming call until accept gives it a number.
  std::uint16_t id = 0;
  State state = State::fresh;
  // Set only by close. Waiting requests answer bad_link for a closed link, while one that merely
  // ended reads as an empty record.
  bool closed = false;
  // The name given by bind: what a listening link is found by, or what a connecting link sends as
  // its caller's object.
  std::string object;
  FileDescriptor socket;
  bool defer_accept = false;
  // Set through the access option and sent with connect; access_in is what came with an incoming
  // call.
  AccessArea access_out{};
  AccessArea access_in{};
  // A listening link's calls that wait for an accept.
  std::deque<std::shared_ptr<Link>> calls;
  std::string caller_object;
  std::uint16_t caller_address = 0;
  // What has arrived on a connected link, read ahead.
  std::deque<std::vector<std::byte>> records;
  std::size_t taken = 0;  // of the first record
  // Keeps the frames of concurrent sends from mixing, so that the library lock need not be held
  // during a write that may block.
  std::mutex writing;

  // Shutting down wakes a thread blocked in a read yet keeps the descriptor number taken. Closing
  // it here could let the number be reused while that thread still holds it.
  void shut() const {
    if (socket) ::shutdown(socket.get(), SHUT_RDWR);
  }
};

struct Failure {
  Error error;
};

class Library {
 public:
  std::int16_t serve(RequestBlock& block);
  void name_this_node(std::string_view name) {
    std::scoped_lock lock(mutex_);
    this_node_ = std::string(name);
  }
  bool installed() {
    std::scoped_lock lock(mutex_);
    return !this_node_.empty() && node_listed(this_node_);
  }

 private:
  using Guard = std::unique_lock<std::mutex>;

  Error open(RequestBlock& block);
  Error close(RequestBlock& block);
  Error bind(RequestBlock& block);
  Error listen(RequestBlock& block);
  Error connect(RequestBlock& block);
  Error accept(RequestBlock& block);
  Error disconnect(RequestBlock& block);
  Error receive(RequestBlock& block);
  Error send(RequestBlock& block);
  Error set_option(RequestBlock& block);
  Error get_option(RequestBlock& block);

  std::shared_ptr<Link> link_of(const RequestBlock& block);
  std::uint16_t new_id();
  Error confirm(Link& link, FrameKind answer);
  bool open_port();
  void accept_calls(int socket);
  void serve_call(FileDescriptor socket, Address origin);
  void read_ahead(std::shared_ptr<Link> link, FrameReader reader);

  std::mutex mutex_;
  // Accepts and receives wait on this one condition for different things, so changes are announced
  // with notify_all; waking a single waiter might pick one that has nothing to do.
  std::condition_variable changed_;
  std::string this_node_;
  // Holds numbered links only. An incoming call waits in its listening link's queue and enters
  // here on accept.
  std::map<std::uint16_t, std::shared_ptr<Link>> links_;
  std::uint16_t last_id_ = 0;
  FileDescriptor port_;
  std::thread accepting_;
};

// The instance is never destroyed, because detached threads may still be using it while the
// process exits.
Library& library() {
  static Library* const instance = new Library;
  return *instance;
}

// Views the parameters in place, so writing through the result is how a request returns data. Two
// areas taken from one block overlap.
template <class Area>
Area& area_of(RequestBlock& block) {
  static_assert(sizeof(Area) <= sizeof block.parameters);
  return *record_in<Area>(writable_bytes_of(block.parameters));
}

// Handlers report only an Error; here it becomes the status, 0 or failed, and the detail stays in
// the block. An unknown code counts as a bad parameter.
std::int16_t Library::serve(RequestBlock& block) {
  using Handler = Error (Library::*)(RequestBlock&);
  static const std::map<Request, Handler> handlers = {
      {Request::open, &Library::open},
      {Request::close, &Library::close},
      {Request::bind, &Library::bind},
      {Request::listen, &Library::listen},
      {Request::connect, &Library::connect},
      {Request::accept, &Library::accept},
      {Request::disconnect, &Library::disconnect},
      {Request::receive, &Library::receive},
      {Request::send, &Library::send},
      {Request::set_option, &Library::set_option},
      {Request::get_option, &Library::get_option},
  };
  const auto handler = handlers.find(block.code);
  const Error error = handler == handlers.end() ? Error::bad_parameter : (this->*handler->second)(block);
  block.error = error;
  block.status = error == Error::none ? std::int16_t{0} : failed;
  return block.status;
}

// The caller must hold mutex_.
std::shared_ptr<Link> Library::link_of(const RequestBlock& block) {
  const auto found = links_.find(block.link);
  return found == links_.end() ? nullptr : found->second;
}

// The next free number after the last one handed out, so that a closed link's number waits its turn.
std::uint16_t Library::new_id() {
  // The 16-bit counter wraps: after 65535 it becomes 0, which is skipped, so 1 is tried next. The
  // caller must hold mutex_, and the loop ends only if some number is free.
  do ++last_id_;
  while (last_id_ == 0 || links_.contains(last_id_));
  return last_id_;
}

Error Library::open(RequestBlock& block) {
  std::scoped_lock lock(mutex_);
  // There are 65535 usable numbers, and open stops at 65534 links so that new_id finds a free one.
  if (links_.size() >= 0xFFFF - 1) return Error::bad_parameter;
  auto link = std::make_shared<Link>();
  link->id = new_id();
  links_.emplace(link->id, link);
  block.link = link->id;
  return Error::none;
}

Error Library::close(RequestBlock& block) {
  std::scoped_lock lock(mutex_);
  const auto link = link_of(block);
  if (!link) return Error::bad_link;
  // A connect in progress works without the lock and looks at this flag before it attaches its
  // socket.
  link->closed = true;
  link->state = State::ended;
  link->shut();
  // Calls nobody has accepted are shut too, so their callers see the connection end and do not
  // wait out their time for an answer.
  for (const auto& call : link->calls) call->shut();
  link->calls.clear();
  links_.erase(link->id);
  changed_.notify_all();
  return Error::none;
}

// Only the names of listening links count as taken. Closing such a link removes it from the table,
// which frees its name at once.
Error Library::bind(RequestBlock& block) {
  const AddressArea& area = area_of<AddressArea>(block);
  std::scoped_lock lock(mutex_);
  const auto link = link_of(block);
  if (!link) return Error::bad_link;
  if (area.object_length == 0 || area.object_length > longest_object || link->state != State::fresh)
    return Error::bad_parameter;
  const std::string object = object_of(area.object, area.object_length);
  for (const auto& [_, other] : links_)
    if (other->state == State::listening && other->object == object) return Error::address_in_use;
  link->object = object;
  return Error::none;
}

// The request's parameters are not read. If the port cannot be opened the link stays fresh, so
// listen may be tried again.
Error Library::listen(RequestBlock& block) {
  std::scoped_lock lock(mutex_);
  const auto link = link_of(block);
  if (!link) return Error::bad_link;
  if (link->object.empty() || link->state != State::fresh) return Error::bad_parameter;
  if (!open_port()) return Error::address_in_use;
  link->state = State::listening;
  return Error::none;
}

// All objects share the node's one port, and serve_call sorts the calls by object name. The first
// listen opens it at the first address of this node's entry; later ones find it open, even if the
// node has been renamed since. The caller must hold mutex_.
bool Library::open_port() {
  if (port_) return true;
  const auto own = node_listed(this_node_);
  const std::vector<Address> addresses = own ? platform::addresses_in(own->place) : std::vector<Address>{};
  if (addresses.empty()) return false;
  FileDescriptor socket = platform::listen_at(addresses.front());
  if (!socket) return false;
  port_ = std::move(socket);
  // The port stays open for the life of the process, as the node's.
  std::thread([this, socket = port_.get()] { accept_calls(socket); }).detach();
  return true;
}

void Library::accept_calls(int socket) {
  while (true) {
    Address origin;
    FileDescriptor call(::accept4(socket, origin.get(), &origin.length, SOCK_CLOEXEC));
    if (!call) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) continue;
      return;
    }
    // Each call gets its own thread, so a caller that is slow to send its connect frame does not
    // hold up the others.
    std::thread([this, call = std::move(call), origin]() mutable {
      serve_call(std::move(call), origin);
    }).detach();
  }
}

// Checks an incoming call, queues it for accept and then stays on as the thread that reads ahead
// for that link.
void Library::serve_call(FileDescriptor socket, Address origin) {
  FrameReader reader = frame_reader();
  const auto first = platform::first_frame(socket.get(), reader, connect_patience);
  const auto connect = first ? connect_in(*first) : std::nullopt;
  if (!connect) return;
  const std::string calling_node(connect->calling_node.view());
  const auto listed = node_listed(calling_node);
  const auto from_listed_host = [&origin](const Address& host) { return host.same_host(origin); };
  // The calling node is only a claim in the frame, so it must be listed and the connection must
  // come from a host in its entry. A call that names FAR but arrives from HERE's host is refused.
  if (!listed || !std::ranges::any_of(platform::addresses_in(listed->place), from_listed_host)) {
    send_all(socket.get(), frame_bytes(FrameKind::refuse));
    return;
  }
  // Nothing else knows this link until it is queued, so its fields can be filled in without the
  // lock.
  auto link = std::make_shared<Link>();
  link->socket = std::move(socket);
  link->state = State::waiting_confirm;
  link->access_in = connect->access;
  link->caller_object = object_of(connect->caller_object, connect->caller_object_length);
  link->caller_address = listed->address;
  {
    std::scoped_lock lock(mutex_);
    const std::string object = object_of(connect->object, connect->object_length);
    // The search and the push happen under one lock. Otherwise the listening link could be closed
    // between them, and the call would sit in a queue that nobody empties.
    const auto listening = std::ranges::find_if(links_, [&object](const auto& item) {
      return item.second->state == State::listening && item.second->object == object;
    });
    if (listening == links_.end()) {
      send_all(link->socket.get(), frame_bytes(FrameKind::refuse));
      return;
    }
    listening->second->calls.push_back(link);
    changed_.notify_all();
  }
  // Reading starts before the call is accepted, so a caller that hangs up while waiting is
  // noticed. The reader goes along because it may already hold bytes that followed the connect
  // frame.
  read_ahead(std::move(link), std::move(reader));
}

// Each pass first queues the frames the reader already holds, then waits for more. Records that
// came with the connect or its answer are thus delivered before any further read.
void Library::read_ahead(std::shared_ptr<Link> link, FrameReader reader) {
  bool going = true;
  while (true) {
    {
      std::scoped_lock lock(mutex_);
      while (auto frame = reader.next()) {
        // Only records follow the connect and its answer.
        if (kind_of(*frame) != FrameKind::record) going = false;
        // Once some other kind of frame appears, it and all that follows are dropped, but the
        // records queued before it remain for receive.
        if (going) link->records.push_back(std::move(frame->payload));
      }
      if (!going) {
        if (link->state != State::ended) link->state = State::ended;
        link->shut();
      }
      changed_.notify_all();
      if (!going) return;
    }
    // Waits without the lock so that other requests can go on; shutting the socket down is what
    // ends this wait.
    going = platform::read_more(link->socket.get(), reader);
  }
}

// Works in three steps: copy what is needed under the lock, call and wait for the answer without
// it, then lock again to attach the socket. A connect that fails leaves the link fresh, so it can
// be tried again.
Error Library::connect(RequestBlock& block) {
  const AddressArea area = area_of<AddressArea>(block);
  std::shared_ptr<Link> link;
  std::string this_node, own_object;
  AccessArea access;
  {
    std::scoped_lock lock(mutex_);
    link = link_of(block);
    if (!link) return Error::bad_link;
    if (link->state != State::fresh || link->socket) return Error::bad_parameter;
    this_node = this_node_;
    own_object = link->object;
    access = link->access_out;
  }
  if (area.object_length == 0 || area.object_length > longest_object) return Error::bad_parameter;
  char name[9]{};
  // The target comes as a two-byte address. The table turns it into a name, and the name's entry
  // gives the place to call.
  if (area.address_length != 2 || GETNODEBYADDR_DLL(area.address.bytes, 2, 1, name) != 0)
    return Error::unreachable;
  const auto target_node = node_listed(name), own_node = node_listed(this_node);
  const std::vector<Address> targets =
      target_node ? platform::addresses_in(target_node->place) : std::vector<Address>{};
  const std::vector<Address> own =
      own_node ? platform::addresses_in(own_node->place) : std::vector<Address>{};
  if (targets.empty() || own.empty()) return Error::unreachable;

  // The call leaves from this node's own address, because the other end refuses a caller whose
  // host does not match the node it names.
  FileDescriptor socket = platform::connect_from(own.front(), targets.front());
  if (!socket) return Error::unreachable;

  ConnectFrame call{.calling_node = NodeText::terminated(this_node),
                    .object_length = area.object_length,
                    .object = area.object,
                    .caller_object_length = static_cast<std::uint16_t>(own_object.size()),
                    .access = access};
  std::memcpy(call.caller_object.bytes, own_object.data(), own_object.size());
  if (!send_all(socket.get(), frame_bytes(FrameKind::connect, bytes_of(call)))) return Error::unreachable;
  FrameReader reader = frame_reader();
  const auto answer = platform::first_frame(socket.get(), reader, confirm_patience);
  // A refusal, an answer of another kind and no answer in time are all reported as refused.
  if (!answer || kind_of(*answer) != FrameKind::confirm) return Error::refused;

  std::scoped_lock lock(mutex_);
  // The link may have been closed during the wait. It is then out of the table, so no later close
  // could shut a socket attached to it now.
  if (link->closed) return Error::bad_link;
  link->socket = std::move(socket);
  link->state = State::connected;
  // The thread holds its own share of the link, and takes over the reader because records may have
  // arrived together with the confirm.
  std::thread([this, link, reader = std::move(reader)]() mutable {
    read_ahead(std::move(link), std::move(reader));
  }).detach();
  return Error::none;
}

Error Library::accept(RequestBlock& block) {
  Guard lock(mutex_);
  // The number is copied out now because the caller's address is later written over the same
  // parameters.
  const std::uint16_t listening_id = area_of<LinkArea>(block).listening;
  const auto found = links_.find(listening_id);
  if (found == links_.end() || found->second->state != State::listening) return Error::bad_link;
  // Waiting releases the lock, and a close may then drop the link from the table; this share keeps
  // it alive for the check after the wait.
  const std::shared_ptr<Link> listening = found->second;
  changed_.wait(lock, [&listening] { return listening->closed || !listening->calls.empty(); });
  // Must come before the queue is touched, since close empties it.
  if (listening->closed) return Error::bad_link;
  const std::shared_ptr<Link> link = listening->calls.front();
  listening->calls.pop_front();
  link->id = new_id();
  links_.emplace(link->id, link);
  block.link = link->id;

  AddressArea& caller = area_of<AddressArea>(block);
  caller = {
      .one = 1, .object_length = static_cast<std::uint16_t>(link->caller_object.size()), .address_length = 2};
  std::memcpy(caller.object.bytes, link->caller_object.data(), link->caller_object.size());
  const std::uint16_t address = link->caller_address;
  std::memcpy(caller.address.bytes, &address, sizeof address);
  // With deferral the caller's connect goes on waiting until the confirm or refuse option is set
  // on the new link; without it the confirm is sent at once.
  return listening->defer_accept ? Error::none : confirm(*link, FrameKind::confirm);
}

// The caller must hold mutex_. A confirm that cannot be written ends the link just as a refusal
// does, and the request still succeeds; the end shows in the link's state.
Error Library::confirm(Link& link, FrameKind answer) {
  if (link.state != State::waiting_confirm) return Error::bad_parameter;
  if (!send_all(link.socket.get(), frame_bytes(answer)) || answer == FrameKind::refuse) {
    link.state = State::ended;
    link.shut();
  } else {
    link.state = State::connected;
  }
  changed_.notify_all();
  return Error::none;
}

// Only the connection is shut down. The reading thread notices and marks the link ended, while its
// number and queued records stay usable until close.
Error Library::disconnect(RequestBlock& block) {
  std::scoped_lock lock(mutex_);
  const auto link = link_of(block);
  if (!link) return Error::bad_link;
  link->shut();
  return Error::none;
}

Error Library::receive(RequestBlock& block) {
  BufferArea& area = area_of<BufferArea>(block);
  Guard lock(mutex_);
  const auto link = link_of(block);
  if (!link) return Error::bad_link;
  if (link->state != State::connected && link->state != State::ended) return Error::not_connected;
  changed_.wait(lock,
                [&link] { return link->closed || !link->records.empty() || link->state == State::ended; });
  if (link->closed) return Error::bad_link;
  // The wait is over and nothing is queued, so the link has ended. This is reported as success
  // with length 0, and get_option's state tells it from an empty record.
  if (link->records.empty()) {
    area.length = 0;
    return Error::none;
  }
  const std::vector<std::byte>& record = link->records.front();
  // A null buffer counts as having no room: it takes nothing from a record that has data, though
  // it still consumes an empty one.
  const ByteSpan buffer = buffer_at(area.buffer.get(), area.buffer ? std::size_t{area.length} : 0);
  const std::size_t moved = copy_bytes(buffer, ByteView(record).subspan(link->taken));
  link->taken += moved;
  area.length = static_cast<std::uint16_t>(moved);
  // A record leaves the queue only when all of it has been read. With "abc" and room for 2, taken
  // becomes 2 and the record stays; the next call moves 1 byte, taken reaches 3 and the record is
  // dropped.
  if (link->taken == record.size()) {
    link->records.pop_front();
    link->taken = 0;
  }
  return Error::none;
}

// Sends the whole buffer as one record, so a length of 0 sends an empty record. The link is looked
// up under the lock, but the write happens outside it, so a slow peer does not stop other links.
Error Library::send(RequestBlock& block) {
  BufferArea& area = area_of<BufferArea>(block);
  std::shared_ptr<Link> link;
  {
    std::scoped_lock lock(mutex_);
    link = link_of(block);
    if (!link) return Error::bad_link;
    if (link->state != State::connected) return Error::not_connected;
  }
  if (!area.buffer && area.length != 0) return Error::bad_parameter;
  const ByteView data = buffer_at(static_cast<const void*>(area.buffer.get()), area.length);
  std::scoped_lock writing(link->writing);
  if (!send_all(link->socket.get(), frame_bytes(FrameKind::record, data))) {
    // Part of a frame may already have gone out, which leaves the stream unusable. Shutting it
    // down also wakes the reading thread, which marks the link ended.
    link->shut();
    return Error::not_connected;
  }
  return Error::none;
}

Error Library::set_option(RequestBlock& block) {
  const OptionArea& area = area_of<OptionArea>(block);
  std::scoped_lock lock(mutex_);
  const auto link = link_of(block);
  if (!link) return Error::bad_link;
  const ByteView value =
      buffer_at(static_cast<const void*>(area.value.get()), area.value ? std::size_t{area.length} : 0);
  // Accepted without any effect, though the link must still exist.
  if (area.level == socket_level && area.option == static_cast<std::uint16_t>(Option::new_link))
    return Error::none;
  if (area.level != link_level) return Error::bad_parameter;
  switch (static_cast<Option>(area.option.get())) {
    case Option::access:
      // Cleared first so that a value shorter than the area leaves zeros behind it and not parts
      // of an earlier setting. It has to be set before connect, which copies it.
      link->access_out = {};
      copy_bytes(writable_bytes_of(link->access_out), value);
      return Error::none;
    case Option::defer_accept: {
      DeferAccept defer{};
      copy_bytes(writable_bytes_of(defer), value);
      link->defer_accept = defer.deferred != 0;
      return Error::none;
    }
    // Either answer is possible only once: after it the link is no longer waiting, and a second
    // one gets bad_parameter.
    case Option::confirm:
      return confirm(*link, FrameKind::confirm);
    case Option::refuse:
      return confirm(*link, FrameKind::refuse);
    default:
      return Error::bad_parameter;
  }
}

Error Library::get_option(RequestBlock& block) {
  const GetOptionArea& area = area_of<GetOptionArea>(block);
  std::scoped_lock lock(mutex_);
  const auto link = link_of(block);
  if (!link) return Error::bad_link;
  U32* const length = area.length.get();
  // The length is both the room offered and the count returned, so it is required; the value may
  // be null only when the length is 0.
  if (!length || area.level != link_level || (!area.value && *length != 0)) return Error::bad_parameter;
  const ByteSpan value = buffer_at(area.value.get(), *length);
  switch (static_cast<Option>(area.option.get())) {
    case Option::state: {
      // Only the third byte carries the state, so a caller offering fewer than 3 bytes does not
      // see it. A link that still waits for its confirm reads as not up.
      const std::byte state[3] = {
          {}, {}, std::byte{link->state == State::connected ? link_up : std::uint8_t{0}}};
      *length = static_cast<std::uint32_t>(copy_bytes(value, state));
      return Error::none;
    }
    case Option::access:
      *length = static_cast<std::uint32_t>(copy_bytes(value, bytes_of(link->access_in)));
      return Error::none;
    default:
      return Error::bad_parameter;
  }
}

}  // namespace

std::int16_t DECNET(RequestBlock* block) noexcept {
  if (!block) return failed;
  return library().serve(*block);
}

std::int16_t DNET_INSTALLED(int) noexcept { return library().installed() ? 0 : failed; }

// The address must have room for two bytes; it is left untouched when the name is not listed.
std::int16_t GETNODEBYNAME_DLL(std::string_view name, std::byte* address) noexcept {
  const auto listed = node_listed(name);
  if (!listed || !address) return failed;
  std::memcpy(address, &listed->address, sizeof listed->address);
  return 0;
}

// Looks through the table in order and takes the first entry with this address. Entries that do
// not parse are passed over, and so are names longer than 8 characters, so the name needs room for
// 9 bytes with its terminator.
std::int16_t GETNODEBYADDR_DLL(const std::byte* address, int length, int, char* name) noexcept {
  if (!address || !name || length != 2) return failed;
  std::uint16_t wanted = 0;
  std::memcpy(&wanted, address, sizeof wanted);
  for (const platform::Setting& setting : platform::settings(platform::section::decnet)) {
    const auto listed = listed_node(setting.value);
    if (!listed || listed->address != wanted || setting.key.size() > 8) continue;
    std::memcpy(name, setting.key.c_str(), setting.key.size() + 1);
    return 0;
  }
  return failed;
}

void dnet_this_node(std::string_view name) noexcept { library().name_this_node(name); }

}  // namespace qel::decnet
