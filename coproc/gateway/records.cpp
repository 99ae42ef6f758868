/*
 * Gives the body size of each command character and keeps the linked lists in which command
 * records wait. The links run between headers while callers pass and get bodies, so each method
 * steps from one to the other by the header's size. The methods here that use first_ or last_ keep
 * interrupts off from their first look at the list to their return; next follows a single link
 * without that guard.
 */
#include "coproc/gateway/records.h"

#include <array>

#include "platform/coprocessor/environment.h"

namespace qel::coproc {
namespace {

namespace env = platform::coprocessor;

constexpr char first_command = '0';
constexpr std::array<std::size_t, 20> body_sizes = {89, 54, 95, 72, 74, 74, 74, 74, 76, 44,
                                                    42, 36, 36, 36, 36, 83, 44, 40, 36, 0};

// Interrupts off for one list operation, and on again on every way out.
class InterruptsOff {
 public:
  InterruptsOff() { env::interrupts_off(); }
  ~InterruptsOff() { env::interrupts_on(); }
  InterruptsOff(const InterruptsOff&) = delete;
  InterruptsOff& operator=(const InterruptsOff&) = delete;
};

}  // namespace

std::optional<std::size_t> body_size(char command) {
  // The index is the distance from '0': 'A' gives 17 and so 40 bytes, 'C' gives 19, the last
  // entry, and 'D' gives 20 and has no size. The cast to unsigned char keeps a character such as
  // '\xFF' from turning negative.
  const auto index = static_cast<std::size_t>(static_cast<unsigned char>(command) - first_command);
  if (command < first_command || index >= body_sizes.size()) return std::nullopt;
  return body_sizes[index];
}

CommandBody* RecordList::next(const CommandBody& body) {
  CommandHeader* following = header_of(const_cast<CommandBody&>(body)).next;
  return following ? &body_of(*following) : nullptr;
}

void RecordList::append(CommandBody* body) {
  if (!body) return;
  const InterruptsOff off;
  CommandHeader& header = header_of(*body);
  // A header has one link, so a record can wait on only one list at a time.
  header.next = nullptr;
  if (last_) {
    last_->next = &header;
  } else {
    first_ = &header;
  }
  last_ = &header;
}

void RecordList::remove(CommandBody* body) {
  if (!body) return;
  const InterruptsOff off;
  CommandHeader* const wanted = &header_of(*body);
  CommandHeader* before = nullptr;
  for (CommandHeader* at = first_; at; before = at, at = at->next) {
    if (at != wanted) continue;
    (before ? before->next : first_) = at->next;
    // When the only record goes, `before` is null and both ends of the list become null.
    if (last_ == at) last_ = before;
    at->next = nullptr;
    return;
  }
}

CommandBody* RecordList::take() {
  const InterruptsOff off;
  CommandHeader* const taken = first_;
  if (!taken) return nullptr;
  first_ = taken->next;
  // Otherwise the next append would link its record behind the one taken here, and first_ would
  // stay null.
  if (!first_) last_ = nullptr;
  taken->next = nullptr;
  return &body_of(*taken);
}

bool RecordList::holds(const CommandBody* body) const {
  const InterruptsOff off;
  for (const CommandHeader* at = first_; at; at = at->next) {
    if (at == &header_of(const_cast<CommandBody&>(*body))) return true;
  }
  return false;
}

std::vector<CommandBody*> RecordList::matching(const std::function<bool(const CommandBody&)>& wanted) const {
  std::vector<CommandBody*> found;
  const InterruptsOff off;
  for (CommandHeader* at = first_; at; at = at->next) {
    if (wanted(body_of(*at))) found.push_back(&body_of(*at));
  }
  return found;
}

}  // namespace qel::coproc
