// The resident core of a co-processor: the node's core, which a task finds when its process can join the
// node.
#include <cstring>

#include "coproc/task/binding.h"
#include "platform/coprocessor/environment.h"
#include "platform/coprocessor/mailboxes.h"
#include "qel/resource.h"
#include "runtime/kernel/node_state.h"

namespace qel::coproc {
namespace {

// The search is a service of the environment's mailboxes, and fails with their code.
constexpr Result core_not_found = platform::coprocessor::mailbox_error::not_found;
// There is a single core to find, so its number merely links a successful search to bind_slots.
constexpr std::uint16_t only_core = 1;

// Makes the target a resource of the node as QEL_INITIALIZE_RES does, without this process becoming it.
Result initialize_only(ParameterBlock* block) noexcept {
  // The outcome goes both into the block and back to the caller, as with the other calls of the
  // block form.
  if (!block->target) return block->result = rc::bad_argument;
  Resource other;
  return block->result = other.open(block->target->view());
}

// A zeroed core lock is free and needs no setting up, nor any release once its entry is freed.
Result set_up_entry_lock(Lock*, std::uint16_t) noexcept { return rc::ok; }
Result release_entry_lock(Lock*) noexcept { return rc::ok; }

// A co-processor's own system shared data segment, that of the calling task's co-processor.
Result coprocessor_shared_data(SharedDataSegment** segment) noexcept {
  // The caller's block gives QEL_WHO_AM_I room for the name and receives the directory entry of
  // the calling resource.
  ResourceBlock own{};
  TerminatedName name;
  own.name = name.data();
  ParameterBlock block{.caller = &own};
  const WhoAmIBlock room{};
  if (const Result failure = QEL_WHO_AM_I(&block, &room)) return failure;
  // The entry knows the co-processor that its resource was placed on. A caller without an entry
  // falls back to the co-processor its environment is using.
  const std::uint16_t coprocessor =
      own.entry ? own.entry->coprocessor.get() : platform::coprocessor::coprocessor_in_use();
  return kernel::coprocessor_data(coprocessor, segment);
}

// Gives the same code as a stub called before binding, so a caller need not tell a service that is
// not offered from a core that is not bound.
Result refused() noexcept { return rc::service_not_bound; }

template <class Service>
SlotEntry entry_of(Service service) {
  // Drops the signature so that all services fit one table. The stub casts the entry back to the
  // type of the service it names, so a replacement such as coprocessor_shared_data must have
  // exactly the signature of QEL_GETDSEG.
  return reinterpret_cast<SlotEntry>(service);
}

struct Offer {
  Slot slot;
  SlotEntry entry;
};

// The array is static because the span only refers to it. Each row names its slot, so the order of
// rows does not matter. Every stub in binding.h has a row here; a new stub needs one too, or its
// calls are refused.
std::span<const Offer> offers() {
  static const Offer table[] = {
      {Slot::initialize_only, entry_of(&initialize_only)},
      {Slot::start_request, entry_of(&QEL_START_REQ)},
      {Slot::start_resource, entry_of(&QEL_START_RES)},
      {Slot::stop_request, entry_of(&QEL_STOP_REQ)},
      {Slot::stop_resource, entry_of(&QEL_STOP_RES)},
      {Slot::send, entry_of(&QEL_SEND)},
      {Slot::reject, entry_of(&QEL_REJECT)},
      {Slot::send_receive, entry_of(&QEL_SNDREC)},
      {Slot::purge_resource, entry_of(&QEL_PURGE_RES)},
      {Slot::initialize_resource, entry_of(&QEL_INITIALIZE_RES)},
      {Slot::who_am_i, entry_of(&QEL_WHO_AM_I)},
      {Slot::receive, entry_of(&QEL_RECEIVE)},
      {Slot::reply, entry_of(&QEL_REPLY)},
      {Slot::start_ack, entry_of(&QEL_START_ACK)},
      {Slot::stop_ack, entry_of(&QEL_STOP_ACK)},
      {Slot::conditional_purge, entry_of(&QEL_COND_PURGE)},
      {Slot::encode, entry_of(&QEL_ENCODE)},
      {Slot::decode, entry_of(&QEL_DECODE)},
      {Slot::command_response, entry_of(&QEL_CMD_RESP)},
      {Slot::take_message, entry_of(&QEL_DELMSG)},
      {Slot::free_memory, entry_of(&QEL_FREEMAIN)},
      {Slot::get_memory, entry_of(&QEL_GETMAIN)},
      {Slot::next_entry, entry_of(&QEL_GETNEXT_RD)},
      {Slot::locate_segment, entry_of(&QEL_LOCNIB_SEG)},
      {Slot::log, entry_of(&QEL_LOG)},
      {Slot::purge_block, entry_of(&QEL_PURGE_CB)},
      {Slot::release_lock, entry_of(&QEL_REL_SEM)},
      {Slot::request_lock, entry_of(&QEL_REQ_SEM)},
      {Slot::search_directory, entry_of(&QEL_SRCH_RD)},
      {Slot::start_block, entry_of(&QEL_START_CB)},
      {Slot::set_up_entry_lock, entry_of(&set_up_entry_lock)},
      {Slot::compare_some, entry_of(&QEL_NCMP)},
      {Slot::check_name, entry_of(&QEL_VARN)},
      {Slot::compare, entry_of(&QEL_CMP)},
      {Slot::compare_mixed, entry_of(&QEL_MICM)},
      {Slot::find_character, entry_of(&QEL_MCHR)},
      {Slot::upper_case, entry_of(&QEL_CMAP)},
      {Slot::terminate, entry_of(&QEL_NULL_TERM)},
      {Slot::check_string, entry_of(&QEL_CHECK_STRING)},
      {Slot::compare_wide, entry_of(&QEL_WCSNCMP)},
      {Slot::find_wide, entry_of(&QEL_WCSCHR)},
      {Slot::widen, entry_of(&QEL_MBSTOWC)},
      {Slot::count_characters, entry_of(&QEL_MBCNUM)},
      {Slot::copy_string, entry_of(&QEL_STRCPY)},
      {Slot::append_string, entry_of(&QEL_STRCAT)},
      {Slot::wildcards, entry_of(&QEL_GETDBCS_CODEPOINT)},
      {Slot::to_transfer_u32, entry_of(&ICUL_TUL)},
      {Slot::from_transfer_u32, entry_of(&TUL_ICUL)},
      {Slot::system_template, entry_of(&QEL_GSTP)},
      {Slot::data_segment, entry_of(&coprocessor_shared_data)},
      {Slot::release_entry_lock, entry_of(&release_entry_lock)},
  };
  return table;
}

}  // namespace

Result find_resident_core(const char* name, std::size_t length, std::uint16_t& core) {
  // Cleared first, so that the caller holds no usable core number after a failure.
  core = 0;
  // The length is compared first, so memcmp never reads past the eight characters of the
  // signature. It has no terminator: a string literal passed with its sizeof would count nine and
  // not match.
  if (length != sizeof core_signature || std::memcmp(name, core_signature, length) != 0)
    return core_not_found;
  // Finding the core means joining the node. Whatever the reason for a failure to join, the task
  // sees it as a core that is not there.
  if (QEL_INIT(nullptr) != rc::ok) return core_not_found;
  core = only_core;
  return rc::ok;
}

Result bind_slots(std::uint16_t core, SlotTable& table) {
  // An unknown number is refused before the table is touched, so an earlier binding stays as it
  // was.
  if (core != only_core) return core_not_found;
  // Fills the whole table first, so a slot that no offer names holds a refusal and not a null
  // pointer.
  table.fill(entry_of(&refused));
  // The fill has also put a refusal in slot 0, which core_bound() would take for a finished
  // binding, so the slot is emptied until the others are set.
  table[static_cast<std::size_t>(Slot::initialize_only)] = nullptr;
  // Slot 0 last: it tells the stubs that the table is filled.
  for (const Offer& offer : offers())
    if (offer.slot != Slot::initialize_only) table[static_cast<std::size_t>(offer.slot)] = offer.entry;
  table[static_cast<std::size_t>(Slot::initialize_only)] = entry_of(&initialize_only);
  return rc::ok;
}

}  // namespace qel::coproc
