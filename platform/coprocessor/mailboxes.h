// The named mailboxes of a co-processor's environment. A mailbox belongs to the process that opened it and
// ends with it. A send hands the receiver a record, as the 32-bit value of a far pointer into core memory,
// and returns once the receiver's callback has run on a thread of the receiver's process, so that the
// sender may read at once what the callback has written into the record.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace qel::platform::coprocessor {

using MailboxId = std::uint32_t;
// Runs on a thread of the owner's process, once for each record sent; its result goes back to the sender.
using MailboxCallback = std::function<std::uint32_t(std::uint32_t record)>;

// The error codes of the mailbox services.
namespace mailbox_error {
inline constexpr std::uint8_t no_environment = 0x01;  // QEL_NODE names no node with a run directory
inline constexpr std::uint8_t name_taken = 0x02;
inline constexpr std::uint8_t not_found = 0x03;
inline constexpr std::uint8_t no_handle = 0x04;
inline constexpr std::uint8_t receiver_gone = 0x05;
}  // namespace mailbox_error

// The services that set a task up for mailboxes and take it down again. On this environment a task's
// mailboxes need nothing set up, and each succeeds.
enum class MailboxTaskFunction : std::uint8_t {
  attach = 0x01,
  detach = 0x02,
  set_up = 0x07,
  enable = 0x13,
  disable = 0x14,
};
std::uint8_t mailbox_task_service(MailboxTaskFunction function, std::uint8_t task, std::uint16_t argument);

// 0, or one of the codes above. Names are those of the co-processor in use (use_coprocessor()). Names are
// compared without trailing blanks and zeros.
std::uint8_t open_mailbox(std::string_view name, MailboxCallback callback, std::uint16_t& handle,
                          MailboxId& id);
std::uint8_t close_mailbox(std::uint16_t handle);
std::uint8_t look_up_mailbox(std::string_view name, MailboxId& id);
// Not 0 when the receiver is not there, or has gone before its callback returned. Never hangs on a
// receiver that has ended.
std::uint16_t send_to_mailbox(MailboxId id, std::uint32_t record, std::uint32_t* answer = nullptr);

}  // namespace qel::platform::coprocessor
