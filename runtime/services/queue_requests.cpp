// How the records of the transaction-queue stubs become request bodies, and how answers go back into them.
#include "runtime/services/queue_bodies.h"
#include "runtime/services/request_forms.h"

namespace qel::services {
namespace {

// Reads no further than the 8 characters of the field, so a name that fills it needs no
// terminator. A null pointer gives an empty name.
Text<8> index_name(const char* name) {
  return name ? std::string_view(name, strnlen(name, Text<8>::size())) : std::string_view();
}

// The key's length is set to the number of bytes that were copied, so a key longer than
// longest_key is cut and its length agrees with what is stored.
template <class Body>
Body with_key(Body body, const void* key, std::size_t length) {
  body.key.assign(buffer_at(key, length));
  return body;
}

// ---- What each record says ----

QueueBodyHead body_of(const QueueHandle& record) { return {record.handle}; }
// There is no handle before the queue is open, so that field is 0 and `number` carries the mode.
QueueBodyHead body_of(const QueueOpen& record) { return {0, record.mode.get()}; }
QueueBodyHead body_of(const QueueData& record) { return {record.handle, record.length}; }
QueueBodyHead body_of(const QueueNumber& record) { return {record.handle, record.number}; }
QueueBodyHead body_of(const QueueInformation& record) { return {0, record.open.get()}; }
QueueBodyHead body_of(const QueueUserList&) { return {}; }
// The position field serves as a flag here: it is nonzero for the first read of a pass.
PositionBody body_of(const QueueNextEntry& record) { return {body_of(record.buffer), record.first.get()}; }
PositionBody body_of(const QueueInsertion& record) { return {body_of(record.entry), record.position}; }

// The choice of fix goes into `number`, and the handle appears both in the head and in the copied
// user.
LockFixBody body_of(const QueueLockFix& record) {
  return {{record.user.handle, static_cast<std::uint32_t>(record.fix.get())}, record.user};
}

KeyBody body_of(const QueueKey& record) {
  return with_key(KeyBody{{record.handle}}, record.key, record.key_length);
}

// `number` tells the server how long the caller's buffer is.
SearchBody body_of(const QueueRead& record) {
  return with_key(SearchBody{{record.handle, record.length}, {}, index_name(record.index), record.hold},
                  record.key, record.key_length);
}

SearchBody body_of(const QueueReadNext& record) {
  SearchBody body = body_of(record.read);
  body.first = record.first;
  return body;
}

// Without an index the key is not looked at and the body holds just the handle. With one, `number`
// is 1 and the key and the index name are filled in.
SearchBody body_of(const QueueCount& record) {
  if (!record.index) return {{record.handle}};
  return with_key(SearchBody{{record.handle, 1}, {}, index_name(record.index)}, record.key,
                  record.key_length);
}

SegmentBody body_of(const QueueSegmentAccess& record) {
  return with_key(SegmentBody{{record.handle, record.length}, {}, record.offset}, record.key,
                  record.key_length);
}

// Each data_of names the caller's own memory. It is the source when pack_with_data builds a
// request and the destination when an answer is taken.
ByteSpan data_of(const QueueData& record) { return buffer_at(record.data, record.length); }
ByteSpan data_of(const QueueInsertion& record) { return data_of(record.entry); }
ByteSpan data_of(const QueueNextEntry& record) { return data_of(record.buffer); }
ByteSpan data_of(const QueueSegmentAccess& record) { return buffer_at(record.data, record.length); }
ByteSpan data_of(const QueueRead& record) { return buffer_at(record.buffer, record.length); }
ByteSpan data_of(const QueueReadNext& record) { return data_of(record.read); }

// The body may be shorter than the data part the stub asked for, and the remaining bytes keep what
// the message held. For tq_open the 8 bytes of the head go into a part of 10. A part too short for
// the body is refused.
template <class Record>
Result pack(ParameterBlock&, Message& request, const void* record) {
  const auto body = body_of(*static_cast<const Record*>(record));
  request->MSGFORM = form_needs_no_conversion;
  return copy_bytes(request->data(), bytes_of(body)) == sizeof body ? rc::ok : rc::bad_argument;
}

// The element starts after the fixed length for the message type, not directly after the body. For
// tq_add the body fills 8 bytes, but the element starts at 12. The room is checked first, so an
// oversized element is refused and not cut.
template <class Record>
Result pack_with_data(ParameterBlock& block, Message& request, const void* record) {
  const ByteView data = data_of(*static_cast<const Record*>(record));
  const std::size_t start = fixed_length(request->MSGTYPE);
  if (request->data().size() < start + data.size()) return rc::bad_argument;
  copy_bytes(request->data().subspan(start), data);
  return pack<Record>(block, request, record);
}

// ---- What each answer brings ----

void take(QueueOpen& record, const QueueBodyHead& body, Message&) { record.handle = body.handle; }
void take(QueueNumber& record, const QueueBodyHead& body, Message&) { record.number = body.number; }
void take(QueueCount& record, const QueueBodyHead& body, Message&) { record.count = body.number; }

void take(QueueInformation& record, const InformationBody& body, Message&) {
  record.handle = body.head.handle;
  record.definition = body.definition;
}

// The element follows the KeyBody directly and is copied as far as the caller's buffer reaches.
template <class Record>
void take(Record& record, const KeyBody& body, Message& answer) {
  copy_bytes(data_of(record), answer->data().subspan(sizeof body));
  if constexpr (std::is_same_v<Record, QueueReadNext>) {
    // The key that was found replaces the one in the caller's record, cut to the length the caller
    // gave.
    copy_bytes(buffer_at(record.read.key, record.read.key_length), text_bytes(body.key.view()));
  }
}

// The users are not copied: the record points into the answer. The message is therefore released
// to record.block and must live as long as the list is used.
void take(QueueUserList& record, const UserListBody& body, Message& answer) {
  const ByteSpan users = answer->data().subspan(sizeof body);
  // The stated count is limited to the entries that really came. If 10 are stated and the bytes
  // hold 7, the count is 7.
  record.count =
      static_cast<std::uint16_t>(std::min<std::size_t>(body.count, users.size() / sizeof(QueueUser)));
  record.state = body.state;
  record.users = record_in<QueueUser>(users);
  record.block = answer.release();
}

// An answer too short for the expected body is refused before the record is touched. The message
// is passed on to `take` because the user list keeps it.
template <class Record, class Body>
Result unpack(ParameterBlock&, Message& answer, void* record) {
  const Body* body = answer->body<Body>();
  if (!body) return rc::bad_argument;
  take(*static_cast<Record*>(record), *body, answer);
  return rc::ok;
}

template <class Record, class Body>
constexpr RequestForm asking{pack<Record>, unpack<Record, Body>};

using enum MessageType;
// An entry with a pack function alone belongs to a request whose answer brings nothing back into
// the record. The record type named here must be the one the stub passes, because pack and unpack
// cast the untyped pointer to it.
constexpr std::pair<MessageType, RequestForm> forms[] = {
    {tq_open, asking<QueueOpen, QueueBodyHead>},
    {tq_close, {pack<QueueHandle>}},
    {tq_info, asking<QueueInformation, InformationBody>},
    {tq_lock, {pack<QueueHandle>}},
    {tq_unlock, {pack<QueueHandle>}},
    {tq_reset, {pack<QueueHandle>}},
    {tq_count, asking<QueueCount, QueueBodyHead>},
    {tq_add, {pack_with_data<QueueData>}},
    {tq_write, {pack_with_data<QueueData>}},
    {tq_read, asking<QueueRead, KeyBody>},
    {tq_getnext, asking<QueueReadNext, KeyBody>},
    {tq_delete, {pack<QueueKey>}},
    {tq_release, {pack<QueueKey>}},
    {tq_readseg, asking<QueueSegmentAccess, KeyBody>},
    {tq_writeseg, {pack_with_data<QueueSegmentAccess>}},
    {tq_addq, {pack_with_data<QueueData>}},
    {tq_insertq, {pack_with_data<QueueInsertion>}},
    {tq_getq, asking<QueueData, KeyBody>},
    {tq_getnextq, asking<QueueNextEntry, KeyBody>},
    {tq_deleteq, {pack<QueueNumber>}},
    {tq_countq, asking<QueueNumber, QueueBodyHead>},
    {tq_lstusr, asking<QueueUserList, UserListBody>},
    {tq_fixlock, {pack<QueueLockFix>}},
};

}  // namespace

// Gives null for a type that is not in the table. The forms are constants, so the pointer stays
// valid for the life of the program.
const RequestForm* queue_form_of(MessageType type) noexcept {
  for (const auto& [listed, form] : forms) {
    if (listed == type) return &form;
  }
  return nullptr;
}

}  // namespace qel::services
