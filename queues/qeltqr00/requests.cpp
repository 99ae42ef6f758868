/*
 * Carries out one request of one user on an open queue. serve_user checks the queue lock, looks up
 * the handler by message type and runs it on a Request, which collects the answer. Handlers check
 * everything before they change the contents, and refuse by throwing. What a user holds and how
 * far he has read is kept in User between requests, and inserting or removing plain entries
 * corrects it for all users.
 */
#include "queues/qeltqr00/requests.h"

#include "runtime/services/queue_bodies.h"

namespace qel::queues {
namespace {

using namespace services;

// Lives for a single request and refers to the caller's queue, user and message.
class Request {
 public:
  Request(ServedQueue& queue, User& user, const MessageHeader& message)
      : queue_(queue), user_(user), message_(message) {}

  std::string take_answer() { return std::move(answer_); }

  // Needs no check of its own: serve_user has refused already if the queue is locked and the user
  // does not have the lock.
  void lock() { user_.has_queue_lock = true; }
  void unlock() { user_.has_queue_lock = false; }

  void reset() {
    queue_.contents().clear();
    // Holds and reading positions refer to elements that are gone, so they are dropped for every
    // user.
    for (auto& [handle, user] : queue_.users) {
      user.held.reset();
      user.entries_passed = 0;
    }
  }

  void count_all() { answer_count(queue_.contents().count()); }

  void count() {
    const auto& search = body<SearchBody>();
    // Number 0 asks for all elements; otherwise those with the given key value are counted.
    if (search.head.number == 0) return count_all();
    const std::size_t key = key_named(search.index);
    answer_count(queue_.keyed().count_equal(key, whole(key, search.key)));
  }

  // ---- Keyed queues ----

  void add() { queue_.keyed().add(data()); }

  void write() {
    const std::string key = queue_.keyed().value_of(0, data());
    require_not_held(key);
    // The element must be held by this very user. So a write follows a read with hold, and nobody
    // else can have written in between.
    require(user_.held == key, rc::no_such_lock);
    // replace needs an element with this key, so its absence is refused here.
    existing(key);
    queue_.keyed().replace(data());
    user_.held.reset();
  }

  void read() {
    const auto& search = body<SearchBody>();
    const std::size_t key = key_named(search.index);
    const std::string value = whole(key, search.key);
    const auto found = find_from(key, value, true);
    // The search gives the next place if there is no match. With an alternate key, the match with
    // the lowest key 0 is found.
    require(found && found->place.starts_with(value), rc::no_such_key);
    deliver_found(search, key, found->element);
  }

  // Goes on from the place that was last delivered for this key, as long as the caller's key still
  // fits it. After "AB02", asking with "AB" goes on behind "AB02", but asking with "AC" starts
  // behind "AC", filled up with zeros.
  void read_next() {
    const auto& search = body<SearchBody>();
    const std::size_t key = key_named(search.index);
    const std::string value = whole(key, search.key);
    std::string& last = user_.last_places[key];
    // The caller's key is all there is to a place only for key 0 at its full length.
    const bool continues =
        search.first == 0 && !last.empty() && last.starts_with(key == 0 ? search.key.view() : value);
    // With first set, an element exactly at the value counts; otherwise the search starts behind
    // the place.
    const auto found = find_from(key, continues ? last : value, search.first != 0);
    // An alternate key ends with its last equal value, key 0 only with the queue.
    require(found && (key == 0 || found->place.starts_with(value)), rc::end_of_queue);
    deliver_found(search, key, found->element);
    // Set last, so that a refused delivery, such as of a held element, does not move the position.
    last = found->place;
  }

  void remove() {
    const std::string key = whole(0, body<KeyBody>().key);
    existing(key);
    require_not_held(key);
    queue_.keyed().remove(key);
    if (user_.held == key) user_.held.reset();
  }

  void release() {
    const KeyValue& key = body<KeyBody>().key;
    // Without a key whatever is held is released; a key that is not the held one changes nothing.
    if (key.length == 0 || user_.held == whole(0, key)) user_.held.reset();
  }

  void read_segment() {
    const auto& segment = body<SegmentBody>();
    const std::string_view element = existing(whole(0, segment.key));
    require(segment.offset < element.size(), rc::bad_argument);
    answer_element(element.substr(segment.offset));
  }

  void write_segment() {
    const auto& segment = body<SegmentBody>();
    const std::string key = whole(0, segment.key);
    // A copy, since the stored element may change only through replace.
    std::string element(existing(key));
    require_not_held(key);
    require(segment.offset + data().size() <= element.size(), rc::bad_argument);
    element.replace(segment.offset, data().size(), data());
    // The segment may overlap key 0 but not alter it, because replace finds the element by that
    // key.
    require(queue_.keyed().value_of(0, element) == key, rc::bad_argument);
    queue_.keyed().replace(element);
  }

  // ---- Plain queues ----

  void append() { insert_entry(queue_.plain().count()); }
  // One more than the count is allowed, which inserts behind the last entry.
  void insert() { insert_entry(position(body<PositionBody>().position, queue_.plain().count() + 1)); }
  void remove_entry() { remove_entry_at(position(body<QueueBodyHead>().number, queue_.plain().count())); }

  void take_first() {
    require(queue_.plain().count() > 0, rc::end_of_queue);
    // The answer is made before the removal, which clears the entry.
    answer_element(queue_.plain().at(0));
    remove_entry_at(0);
  }

  void next_entry() {
    // Any position but 0 starts again at the first entry.
    if (body<PositionBody>().position != 0) user_.entries_passed = 0;
    require(user_.entries_passed < queue_.plain().count(), rc::end_of_queue);
    answer_element(queue_.plain().at(user_.entries_passed++));
  }

 private:
  template <class Body>
  const Body& body() const {
    // The pointer is not tested: serve_request has refused messages shorter than their type's
    // fixed length.
    return *message_.body<Body>();
  }

  std::string_view data() const {
    const std::string_view rest = as_text(message_.data()).substr(fixed_length(message_.MSGTYPE));
    // The stated length may be less than what was sent, but not more.
    require(body<QueueBodyHead>().number <= rest.size(), rc::bad_argument);
    return rest.substr(0, body<QueueBodyHead>().number);
  }

  void answer_count(std::size_t count) {
    answer_ = answer_data(QueueBodyHead{0, static_cast<std::uint32_t>(count)});
  }

  void answer_element(std::string_view element, std::string_view key = {}) {
    KeyBody head;
    head.key.assign(text_bytes(key));
    // The number in the request is the most bytes that the caller takes; a longer element is cut.
    answer_ = answer_data(head, element.substr(0, body<QueueBodyHead>().number));
  }

  std::size_t key_named(const Text<8>& index) const {
    const QueueDefinition& queue = queue_.keyed().definition();
    // A blank name means key 0; the loop looks only at alternate keys.
    if (index.blank()) return 0;
    for (std::size_t key = 1; key < queue.key_count(); ++key) {
      if (queue.keys[key].name == index) return key;
    }
    throw Refusal{rc::no_such_index};
  }

  std::string whole(std::size_t key, const KeyValue& given) const {
    std::string value(given.view());
    // Brings the key to its defined length: zeros fill up a short one, and what is too long is
    // cut. Stored values have the same form, so both can be compared.
    value.resize(queue_.keyed().definition().keys[key].length);
    return value;
  }

  std::optional<KeyedContents::Found> find_from(std::size_t key, const std::string& place,
                                                bool inclusive) const {
    // Checked first, so an empty queue gets its own result and not that of a missing key.
    require(queue_.keyed().count() > 0, rc::keyed_queue_empty);
    return queue_.keyed().find_from(key, place, inclusive);
  }

  std::string_view existing(const std::string& key) const {
    // The search gives the first place from the key on, so it must still be compared.
    const auto found = find_from(0, key, true);
    require(found && found->place == key, rc::no_such_key);
    return found->element;
  }

  void require_not_held(const std::string& key) const {
    require(!queue_.is_held_by_another(key, user_), rc::element_held);
  }

  void deliver_found(const SearchBody& search, std::size_t key, std::string_view element) {
    if (search.hold != 0) {
      // The check comes before the assignment: a refusal leaves the earlier hold as it was. A new
      // hold replaces the old one, as a user has only one.
      std::string key_0 = queue_.keyed().value_of(0, element);
      require_not_held(key_0);
      user_.held = std::move(key_0);
    }
    answer_element(element, queue_.keyed().value_of(key, element));
  }

  static std::size_t position(std::size_t from_one, std::size_t last) {
    // Positions in requests count from 1. In an empty queue last is 0, and every position is
    // refused.
    require(from_one >= 1 && from_one <= last, rc::end_of_queue);
    return from_one - 1;
  }

  // Every reader goes on behind the entry that it read last.
  void insert_entry(std::size_t at) {
    queue_.plain().insert(at, data());
    // After 3 entries read, an insert at 1 makes it 4, so none is read twice. An insert at 3
    // leaves it, and the new entry is read next.
    for (auto& [handle, user] : queue_.users) user.entries_passed += at < user.entries_passed ? 1 : 0;
  }

  void remove_entry_at(std::size_t at) {
    queue_.plain().remove(at);
    // The reverse: after 3 read, removing entry 2 makes it 2, while removing entry 3 leaves it, as
    // that one was still unread.
    for (auto& [handle, user] : queue_.users) user.entries_passed -= at < user.entries_passed ? 1 : 0;
  }

  ServedQueue& queue_;
  User& user_;
  const MessageHeader& message_;
  std::string answer_;
};

using enum MessageType;
// Both queue kinds share this table.
constexpr std::pair<MessageType, void (Request::*)()> handlers[] = {
    {tq_lock, &Request::lock},
    {tq_unlock, &Request::unlock},
    {tq_reset, &Request::reset},
    {tq_count, &Request::count},
    {tq_add, &Request::add},
    {tq_write, &Request::write},
    {tq_read, &Request::read},
    {tq_getnext, &Request::read_next},
    {tq_delete, &Request::remove},
    {tq_release, &Request::release},
    {tq_readseg, &Request::read_segment},
    {tq_writeseg, &Request::write_segment},
    {tq_addq, &Request::append},
    {tq_insertq, &Request::insert},
    {tq_getq, &Request::take_first},
    {tq_getnextq, &Request::next_entry},
    {tq_deleteq, &Request::remove_entry},
    {tq_countq, &Request::count_all},
};

}  // namespace

std::string serve_user(ServedQueue& queue, User& user, const MessageHeader& request) {
  const MessageType type = request.MSGTYPE;
  // Letting go is allowed even while another user has the queue locked.
  const bool only_lets_go = type == tq_release || type == tq_unlock;
  require(only_lets_go || user.has_queue_lock || !queue.is_locked(), rc::queue_busy);
  Request serving(queue, user, request);
  for (const auto& [listed, handler] : handlers) {
    if (listed == type) (serving.*handler)();
  }
  return serving.take_answer();
}

}  // namespace qel::queues
