// The steps that take the database server's answer apart into the caller's blocks, also for an answer that
// is collected after the request was sent without waiting.
#include <cstring>

#include "api/qelcls04/steps.h"
#include "api/qelcls04/transfer.h"
#include "qel/core.h"
#include "qel/sql/msg.h"
#include "runtime/kernel/interactions.h"
#include "runtime/kernel/queue.h"

namespace qel::sql {
namespace {

// A part of the answer, `offset` bytes from its start and `size` long, or null if it leaves the message.
const std::byte* part_of(const MessageHeader& answer, std::uint32_t offset, std::uint32_t size) {
  if (offset < sizeof(MessageHeader) || offset > answer.MSGLEN || size > answer.MSGLEN - offset)
    return nullptr;
  return reinterpret_cast<const std::byte*>(&answer) + offset;
}

const SqlHeader* header_of(const MessageHeader& answer) {
  if (answer.MSGDATAOFF == 0) return nullptr;
  return reinterpret_cast<const SqlHeader*>(part_of(answer, answer.MSGDATAOFF, sizeof(SqlHeader)));
}

const ResultControl* answered_control(const MessageHeader& answer) {
  const SqlHeader* header = header_of(answer);
  if (!header || header->result_control == 0) return nullptr;
  return reinterpret_cast<const ResultControl*>(
      part_of(answer, header->result_control, sizeof(ResultControl)));
}

// An answer in the transfer form takes the local form in the request's ICB, in place of the one received,
// so that an answer kept for a later receive is converted once and freed once.
Result to_local_form(ICB* icb, MessageHeader*& answer) {
  if (answer->MSGDATAOFF == 0 || !answer->form.has(FormFlag::transfer)) return rc::ok;
  if (!icb || icb->answer.get() != answer) return rc::bad_argument;
  transfer::Parts parts;
  if (const Result failure = transfer::read_parts(*answer, transfer::Kind::answer, parts)) return failure;
  std::vector<std::byte> written;
  if (const Result failure =
          transfer::write_parts(parts, transfer::Kind::answer, false, header_area_size, written))
    return failure;
  return transfer::replace_answer(*icb, answer, written);
}

}  // namespace

extern "C" {

Result QELIP531(ParameterBlock* block, Statement* statement, MessageType, DirectoryEntry*, ICB* icb,
                MessageHeader* answer, ConversionArea* area) noexcept {
  // No length for an answer whose data part would begin past its end; it is refused below.
  block->length = answer->MSGDATAOFF == 0 || answer->MSGDATAOFF > answer->MSGLEN
                      ? 0
                      : answer->MSGLEN - answer->MSGDATAOFF;
  block->result = answer->MSGRC;
  block->reason = answer->MSGREASON;
  block->sequence = answer->sequence;
  if (answer->MSGDATAOFF == 0) {
    block->length = 0;
    return answer->MSGRC;
  }
  if (area) *area = {};
  if (const Result failure = to_local_form(icb, answer)) return failure;
  const SqlHeader* header = header_of(*answer);
  if (!header) return rc::bad_argument;
  const CommunicationArea* communication = nullptr;
  if (header->communication != 0) {
    communication = reinterpret_cast<const CommunicationArea*>(
        part_of(*answer, header->communication, sizeof(CommunicationArea)));
    if (!communication) return rc::bad_argument;
  }
  const ResultControl* control = nullptr;
  if (header->result_control != 0) {
    control = answered_control(*answer);
    if (!control) return rc::bad_argument;
  }
  if (header->length != 0) {
    statement->handle = header->handle;
    statement->server_word_44 = header->server_word_64;
    statement->server_word_46 =
        static_cast<std::uint16_t>(header->server_byte_66 | header->server_byte_67 << 8);
    statement->server_word_38 = header->server_word_58;
    statement->server_word_40 = header->server_word_60;
  }
  if (communication) std::memcpy(statement->communication.get(), communication, sizeof *communication);
  if (control && statement->result) {
    // The buffer, its size and the receive mode stay the caller's: the server never says where to write.
    ResultControl& caller = *statement->result;
    const ResultControl kept = caller;
    std::memcpy(&caller, control, sizeof caller);
    caller.buffer = kept.buffer;
    caller.buffer_size = kept.buffer_size;
    caller.mode = kept.mode;
  }
  return rc::ok;
}

Result QELIP541(Statement* statement, DirectoryEntry* own, ICB* icb, MessageHeader* answer,
                ConversionArea*) noexcept {
  const auto finish = [&](Result result) {
    end_request(own, icb);
    return result;
  };
  // Taken in the local form by QELIP531.
  if (icb && icb->answer) answer = icb->answer;
  if (answer->MSGDATAOFF == 0) return finish(answer->MSGRC);
  if (answer->form.has(FormFlag::transfer)) return finish(rc::bad_argument);
  const SqlHeader* header = header_of(*answer);
  const ResultControl* served = answered_control(*answer);
  ResultControl& control = *statement->result;
  if (!header || !served || header->descriptor == 0) return finish(rc::bad_argument);
  const auto* descriptor =
      reinterpret_cast<const SqlDescriptor*>(part_of(*answer, header->descriptor, sizeof(SqlDescriptor)));
  if (!descriptor) return finish(rc::bad_argument);
  const std::uint32_t described = descriptor_size(descriptor->used);
  if (!part_of(*answer, header->descriptor, described) || served->total_size < described)
    return finish(rc::bad_argument);
  const std::uint32_t rows_size = served->total_size - described;
  const std::byte* rows = nullptr;
  if (rows_size != 0 && !(rows = part_of(*answer, header->data, rows_size))) return finish(rc::bad_argument);

  std::uint16_t boundary = 1;
  const bool varying = control.varying_rows != 0 && served->varying_from_server != 0;
  if (!varying) {
    for (std::uint16_t i = 0; i < descriptor->used; ++i) {
      const DescriptorEntry& entry = descriptor->entries()[i];
      boundary = std::max(boundary, QEL_DB_BOUNDARY(entry.type, entry.length, 0));
    }
  }
  std::uint32_t pad = 0;
  auto* buffer = static_cast<std::byte*>(control.buffer.get());
  if (rows_size != 0) {
    const std::uintptr_t after = reinterpret_cast<std::uintptr_t>(buffer) + described;
    if (after % boundary != 0) pad = boundary - after % boundary;
  }
  const std::uint32_t total = rows_size + pad + described;
  control.first_row = pad + described;
  if (total > UINT16_MAX) {
    control.total_size = UINT16_MAX;
    return finish(rc::buffer_too_small);
  }
  control.total_size = static_cast<std::uint16_t>(total);
  if (control.buffer_size >= total) {
    std::memcpy(buffer, descriptor, described);
    if (rows_size != 0) std::memcpy(buffer + described + pad, rows, rows_size);
    return finish(rc::ok);
  }
  if (control.mode == ResultMode::discard) return finish(rc::buffer_too_small);
  const std::uint32_t room = control.buffer_size;
  std::memcpy(buffer, descriptor, std::min(room, described));
  if (room > described + pad) std::memcpy(buffer + described + pad, rows, room - described - pad);
  // Kept whole, for a receive with a larger buffer.
  if (control.mode == ResultMode::keep) return rc::buffer_too_small;
  return finish(rc::buffer_too_small);
}

Result QELIP560(ParameterBlock* block, DirectoryEntry** own, DirectoryEntry** addressee, ICB** icb,
                MessageHeader** answer) noexcept QEL_UNCHECKED_LOCKING {
  *icb = nullptr;
  *answer = nullptr;
  if (const Result failure =
          QEL_VALIDATE(block->caller, block->caller->name, Validation::own_started, own, addressee)) {
    return failure;
  }
  if ((*own)->status.has(Status::stopping)) {
    QEL_REL_SEM(&(*own)->lock);
    return rc::no_such_request;
  }
  for (ICB* request = kernel::queue_part(**own).requests; request; request = request->next) {
    if (request->sequence != block->sequence) continue;
    // Still open: it stays so for a later receive.
    if (!request->flags.has(InteractionFlag::answered)) break;
    *icb = request;
    *answer = request->answer;
    return rc::ok;
  }
  const bool pending = kernel::find_own_icb(**own, block->sequence) != nullptr;
  QEL_REL_SEM(&(*own)->lock);
  return pending ? rc::not_answered_yet : rc::no_such_request;
}

Result QELIP561(ParameterBlock* block, Statement* statement, MessageType code, DirectoryEntry* own, ICB* icb,
                MessageHeader* answer) noexcept {
  // Taken apart as after a wait, into the blocks of this call.
  Result result = QELIP531(block, statement, code, own, icb, answer, nullptr);
  const std::uint32_t total = (icb && icb->answer ? icb->answer.get() : answer)->MSGLEN;
  const ResultControl* control = statement->result;
  if (result == rc::ok && returns_rows(code) && control && control->total_size != 0) {
    result = QELIP541(statement, own, icb, answer, nullptr);
  } else {
    end_request(own, icb);
  }
  block->length = total > 168 ? total - 168 : 0;
  if (result != rc::ok) block->result = result;
  return block->result;
}

}  // extern "C"

}  // namespace qel::sql
