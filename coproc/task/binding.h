// How a co-processor task reaches the core: through a table of entry slots that the resident core fills when
// the task binds to it. Every call below goes through its slot; until the binding has succeeded each gives
// rc::service_not_bound, a call of the block form also in the block's result word.
#pragma once

#include <array>
#include <tuple>
#include <type_traits>

#include "qel/core.h"
#include "qel/nls.h"
#include "qel/templates.h"

namespace qel::coproc {

// The name by which a task finds the resident core; exactly this many characters are compared.
inline constexpr char core_signature[] = {'K', 'O', 'R', 'V', 'A', 'N', 'T', 'E'};

inline constexpr std::size_t first_table_size = 85, slot_count = 233;

// The slots that the tasks use. The first table holds the calls that take a parameter block first.
enum class Slot : std::uint8_t {
  initialize_only = 0,  // makes the target a resource without becoming it
  start_request = 1,
  start_resource = 2,
  stop_request = 3,
  stop_resource = 4,
  send = 5,
  reject = 6,
  send_receive = 7,
  purge_resource = 8,
  initialize_resource = 12,
  who_am_i = 13,
  receive = 14,
  reply = 19,
  start_ack = 20,
  stop_ack = 21,
  conditional_purge = 22,
  encode = 54,
  decode = 55,
  command_response = 88,
  take_message = 90,
  free_memory = 92,
  get_memory = 94,
  next_entry = 95,
  locate_segment = 96,
  log = 97,
  purge_block = 99,
  release_lock = 101,
  request_lock = 102,
  search_directory = 104,
  start_block = 105,
  set_up_entry_lock = 114,
  compare_some = 128,
  check_name = 131,
  compare = 135,
  compare_mixed = 142,
  find_character = 143,
  upper_case = 144,
  terminate = 145,
  check_string = 146,
  compare_wide = 152,
  find_wide = 153,
  widen = 160,
  count_characters = 162,
  copy_string = 168,
  append_string = 169,
  wildcards = 172,
  to_transfer_u32 = 178,
  from_transfer_u32 = 199,
  system_template = 223,
  data_segment = 228,
  release_entry_lock = 232,
};

using SlotEntry = void (*)();
using SlotTable = std::array<SlotEntry, slot_count>;

// Finds the resident core by its name, of `length` characters; 0 and the core's number when it is there.
Result find_resident_core(const char* name, std::size_t length, std::uint16_t& core);
// The core fills every slot of the table: the services it offers, and a refusal in all others.
Result bind_slots(std::uint16_t core, SlotTable& table);

// Binds this task. The caller has zeroed the block; its result word gets the outcome too.
Result bind_core_services(ParameterBlock* block);

// The task's own table, which the stubs read. Tests may fill it themselves.
SlotTable& slot_table();
// Bound means that slot 0 is filled; every stub asks that, not its own slot.
bool core_bound();

namespace detail {
template <Slot slot, auto service, class... Arguments>
auto through_slot(Arguments... arguments) {
  using Service = decltype(service);
  using Answer = decltype(service(arguments...));
  if (!core_bound()) {
    if constexpr (static_cast<std::size_t>(slot) < first_table_size && slot != Slot::encode &&
                  slot != Slot::decode) {
      // The block form.
      std::get<0>(std::tuple(arguments...))->result = rc::service_not_bound;
    }
    // A service that gives a pointer gives none.
    if constexpr (std::is_pointer_v<Answer>) {
      return static_cast<Answer>(nullptr);
    } else {
      return static_cast<Answer>(rc::service_not_bound);
    }
  }
  return reinterpret_cast<Service>(slot_table()[static_cast<std::size_t>(slot)])(arguments...);
}
}  // namespace detail

// The stubs, one for each slot used, called as the service that they stand for.
#define QEL_COPROC_STUB(stub, slot, service)                         \
  template <class... Arguments>                                      \
  auto stub(Arguments... arguments) {                                \
    return detail::through_slot<Slot::slot, &service>(arguments...); \
  }
QEL_COPROC_STUB(core_start_req, start_request, QEL_START_REQ)
QEL_COPROC_STUB(core_start_res, start_resource, QEL_START_RES)
QEL_COPROC_STUB(core_stop_req, stop_request, QEL_STOP_REQ)
QEL_COPROC_STUB(core_stop_res, stop_resource, QEL_STOP_RES)
QEL_COPROC_STUB(core_send, send, QEL_SEND)
QEL_COPROC_STUB(core_reject, reject, QEL_REJECT)
QEL_COPROC_STUB(core_sndrec, send_receive, QEL_SNDREC)
QEL_COPROC_STUB(core_purge_res, purge_resource, QEL_PURGE_RES)
QEL_COPROC_STUB(core_initialize_res, initialize_resource, QEL_INITIALIZE_RES)
QEL_COPROC_STUB(core_who_am_i, who_am_i, QEL_WHO_AM_I)
QEL_COPROC_STUB(core_receive, receive, QEL_RECEIVE)
QEL_COPROC_STUB(core_reply, reply, QEL_REPLY)
QEL_COPROC_STUB(core_start_ack, start_ack, QEL_START_ACK)
QEL_COPROC_STUB(core_stop_ack, stop_ack, QEL_STOP_ACK)
QEL_COPROC_STUB(core_cond_purge, conditional_purge, QEL_COND_PURGE)
QEL_COPROC_STUB(core_cmd_resp, command_response, QEL_CMD_RESP)
QEL_COPROC_STUB(core_delmsg, take_message, QEL_DELMSG)
QEL_COPROC_STUB(core_freemain, free_memory, QEL_FREEMAIN)
QEL_COPROC_STUB(core_getmain, get_memory, QEL_GETMAIN)
QEL_COPROC_STUB(core_getnext_rd, next_entry, QEL_GETNEXT_RD)
QEL_COPROC_STUB(core_locnib_seg, locate_segment, QEL_LOCNIB_SEG)
QEL_COPROC_STUB(core_log, log, QEL_LOG)
QEL_COPROC_STUB(core_purge_cb, purge_block, QEL_PURGE_CB)
QEL_COPROC_STUB(core_rel_sem, release_lock, QEL_REL_SEM)
QEL_COPROC_STUB(core_req_sem, request_lock, QEL_REQ_SEM)
QEL_COPROC_STUB(core_srch_rd, search_directory, QEL_SRCH_RD)
QEL_COPROC_STUB(core_start_cb, start_block, QEL_START_CB)
QEL_COPROC_STUB(core_ncmp, compare_some, QEL_NCMP)
QEL_COPROC_STUB(core_varn, check_name, QEL_VARN)
QEL_COPROC_STUB(core_cmp, compare, QEL_CMP)
QEL_COPROC_STUB(core_strcat, append_string, QEL_STRCAT)
QEL_COPROC_STUB(core_getdseg, data_segment, QEL_GETDSEG)  // the co-processor's segment
#undef QEL_COPROC_STUB

}  // namespace qel::coproc
