// The status request: what the database server tells of its connections and its database, and the end of
// the connections of named programs.
#include <algorithm>
#include <cstring>

#include "api/qelcls04/steps.h"
#include "api/qelcls04/transfer.h"
#include "qel/core.h"
#include "qel/sql/msg.h"
#include "runtime/kernel/queue.h"

namespace qel::sql {
namespace {

// Only the first character counts, so a name with a leading blank is taken as blank too.
bool begins_blank(const char* name) { return name[0] == ' ' || name[0] == '\0'; }

// Listing needs a buffer and a receive mode from 0 to 3; ending connections needs names instead
// and ignores both. All of this is settled before the block is marked or a lock is taken.
Result check(const StatusRequest& request) {
  const auto function = request.function.get();
  if (static_cast<std::uint16_t>(function) > 2) return msg::bad_status_function;
  if (function != StatusFunction::end_connections) {
    if (!request.buffer) return msg::no_result_buffer;
    if (static_cast<std::uint16_t>(request.mode.get()) > 3) return rc::bad_receive_mode;
    return rc::ok;
  }
  // With a list, every name in it must be filled and the two single names are not looked at.
  // Without one, either of the two is enough.
  if (request.name_count > 0) {
    for (std::uint16_t i = 0; i < request.name_count; ++i) {
      if (begins_blank(request.names() + i * status_name_size)) return msg::blank_status_name;
    }
  } else if (begins_blank(request.first.data()) && begins_blank(request.second.data())) {
    return msg::no_status_resource;
  }
  return rc::ok;
}

// An answer in the transfer form takes the local form in its ICB, so that a kept answer is converted once.
Result to_local_form(const StatusRequest& request, ICB* icb, MessageHeader*& answer) {
  // An answer without data or already in the local form is left as it is. That makes a second call
  // for a kept answer harmless.
  const ByteView data = answer->data();
  if (data.empty() || !answer->form.has(FormFlag::transfer)) return rc::ok;
  std::vector<std::byte> local;
  if (const Result failure = transfer::local_status_answer(request.function, data, local)) return failure;
  // The answer is passed by reference, so the caller goes on with the new message and not with the
  // one it replaces.
  return transfer::replace_answer(*icb, answer, local);
}

// Copies the answer's data into the request's buffer and ends the request, unless receive mode 0 keeps an
// answer that did not fit. The caller holds the own lock, which this gives up.
void deliver(ParameterBlock& block, const StatusRequest& request, DirectoryEntry* own, ICB* icb,
             MessageHeader* answer) QEL_UNCHECKED_LOCKING {
  // Taken over before the conversion, so reason and sequence are filled in even if it fails; only
  // the result is then overwritten.
  block.result = answer->MSGRC;
  block.reason = answer->MSGREASON;
  block.sequence = answer->sequence;
  if (const Result failure = to_local_form(request, icb, answer)) {
    block.result = failure;
    end_request(own, icb);
    QEL_REL_SEM(&own->lock);
    return;
  }
  // A data offset of 0 means that the answer has no data part, so its length is reported as 0.
  const ByteView data = answer->MSGDATAOFF == 0 ? ByteView{} : answer->data();
  // The full size, even if the buffer is smaller, so that the caller can come back with enough
  // room.
  block.length = static_cast<std::uint32_t>(data.size());
  bool keep = false;
  if (!data.empty() && request.buffer) {
    const std::size_t room = request.buffer_size;
    if (data.size() > room) {
      block.result = rc::buffer_too_small;
      // Modes other than discard get the first room bytes, but only keep leaves the request open.
      // A collect into a buffer that is again too small therefore loses the rest.
      if (request.mode != ResultMode::discard) std::memcpy(request.buffer.get(), data.data(), room);
      keep = request.mode == ResultMode::keep;
    } else {
      std::memcpy(request.buffer.get(), data.data(), data.size());
    }
  }
  // Comes after the copying, because data points into the answer that belongs to this request, and
  // before the lock is given up, because the request hangs on the own entry.
  if (!keep) end_request(own, icb);
  QEL_REL_SEM(&own->lock);
}

}  // namespace

extern "C" {

// Collects the answer to an earlier request, found by the sequence number in the block. It must be
// entered with the own lock held and gives it up on every path, the last time within deliver.
void QEL_DBUT_RRECV(ParameterBlock* block, StatusRequest* request,
                    DirectoryEntry* own) noexcept QEL_UNCHECKED_LOCKING {
  block->result = rc::ok;
  ICB* found = nullptr;
  // A program that is stopping is not searched at all, and the caller gets the same result as for
  // an unknown number.
  if (!own->status.has(Status::stopping)) {
    for (ICB* icb = kernel::queue_part(*own).requests; icb; icb = icb->next) {
      if (icb->sequence == block->sequence) found = icb;
    }
  }
  if (!found) {
    block->result = rc::no_such_request;
    QEL_REL_SEM(&own->lock);
    return;
  }
  // An answer that has not come yet leaves the request open for another receive.
  if (!found->flags.has(InteractionFlag::answered)) {
    block->result = rc::not_answered_yet;
    QEL_REL_SEM(&own->lock);
    return;
  }
  deliver(*block, *request, own, found, found->answer);
}

Result QEL_DB_SRT(ParameterBlock* block, StatusRequest* request) noexcept QEL_UNCHECKED_LOCKING {
  QEL_SREGS();
  // The counterpart of QEL_SREGS: each return with a valid block passes through it, so the block
  // and the return value agree and the registers are restored.
  const auto done = [&](Result result) QEL_UNCHECKED_LOCKING {
    block->result = result;
    QEL_RREGS();
    return result;
  };
  if (!block) {
    QEL_RREGS();
    return msg::no_parameter_block;
  }
  block->result = rc::ok;
  block->type = request::status;
  if (!request) return done(msg::no_statement_block);
  if (const Result refused = check(*request)) return done(refused);

  // Set only after the checks, so a refused call leaves the mark as it was.
  block->status_requested = 1;
  DirectoryEntry *own = nullptr, *validated = nullptr;
  if (const Result failure =
          QEL_VALIDATE(block->caller, block->caller->name, Validation::own, &own, &validated))
    return done(failure);
  if (request->function == StatusFunction::connections && request->mode == ResultMode::collect) {
    QEL_DBUT_RRECV(block, request, own);
    return done(block->result);
  }
  const bool asynchronous = block->timeout == no_wait;
  ICB* icb = nullptr;
  if (const Result failure = QEL_CRT_ICB(own, &icb, asynchronous ? 1 : 0)) {
    QEL_REL_SEM(&own->lock);
    return done(failure);
  }
  std::uint32_t sequence = 0;
  QEL_GEN_SEQ(&sequence);
  // The same number goes into the ICB and the caller's block; a later receive compares the two.
  icb->sequence = sequence;
  block->sequence = sequence;
  // Nobody waits for this answer, so the ICB itself records what was asked. The size allows for
  // the two single names beside the list: with one listed name, three names.
  if (asynchronous) {
    icb->type = request::status;
    icb->record = request;
    icb->expected_size = (request->name_count + 2u) * status_name_size;
  }
  // Given up before the server's entry is locked, so this function does not hold both at once.
  QEL_REL_SEM(&own->lock);

  DirectoryEntry *server = nullptr, *addressee = nullptr;
  if (const Result failure =
          QEL_VALIDATE(block->target, block->target->name, Validation::utility, &server, &addressee)) {
    end_request(own, icb);
    return done(failure);
  }
  // Preset to the own representation, so the request stays in the local form unless the lookup
  // stores another one.
  std::uint16_t representation = own_representation;
  QEL_RESOLVE_RES(block->target->name, nullptr, &representation, nullptr);
  // For failures between the locking of the server and the sending. It does not know of the
  // message, so a caller that has already built one must free it first.
  const auto give_up = [&](Result failure) QEL_UNCHECKED_LOCKING {
    QEL_REL_SEM(&server->lock);
    end_request(own, icb);
    return done(failure);
  };
  const bool foreign = representation != own_representation;
  const std::size_t names = request->name_count * status_name_size;
  // One contiguous block, the fixed part and then the names, since the encoder reads it from a
  // single address.
  std::vector<std::byte> body(sizeof(StatusBody) + names);
  StatusBody head{.function = request->function, .name_count = request->name_count};
  head.first = request->first;
  head.second = request->second;
  std::memcpy(body.data(), &head, sizeof head);
  std::memcpy(body.data() + sizeof head, request->names(), names);
  transfer::Elements elements;
  std::uint32_t length = static_cast<std::uint32_t>(sizeof(DataPartLength) + body.size() + status_name_size);
  // The size in the transfer form depends on the number of names, so it is worked out before the
  // message is built with that length.
  if (foreign) {
    std::uint32_t size = 0;
    if (const Result failure = transfer::status_elements(request->name_count, elements))
      return give_up(failure);
    if (const Result failure = transfer::transfer_size(elements, size)) return give_up(failure);
    length = static_cast<std::uint32_t>(sizeof(DataPartLength) + size);
  }
  block->work_area = nullptr;
  MessageHeader* message = nullptr;
  if (const Result failure = QEL_BLDHDR(&message, request::status, addressee, block, length, nullptr))
    return give_up(failure);
  const ByteSpan data = message->data();
  if (foreign) {
    std::uint32_t produced = 0;
    if (const Result failure = transfer::encode(elements, body.data(), data, produced)) {
      QEL_FREEMAIN(message);
      return give_up(failure);
    }
    // Tells the receiver that the data has to be converted; to_local_form tests the same flag on
    // answers.
    message->form.set(FormFlag::transfer);
  } else {
    std::memcpy(data.data(), body.data(), body.size());
  }
  // Sent and waited for as a statement is.
  if (const Result failure = QELIP550(block, nullptr, request::status, own, server, icb, message))
    return done(failure);
  if (asynchronous) return done(rc::sent_without_waiting);
  MessageHeader* answer = nullptr;
  if (const Result failure = QELIP551(block, nullptr, request::status, own, server, icb, message, &answer))
    return done(failure);
  // deliver needs the own lock, which is therefore still held after QELIP551, and gives it up when
  // the answer has been copied.
  deliver(*block, *request, own, icb, icb->answer);
  return done(block->result);
}

}  // extern "C"

}  // namespace qel::sql
