// The soak's clients: what each kind sends, what its data must look like, and its journal.
//
// Every operation carries a name of its own ("q3-12-45": kind, client, generation of its process, count),
// and all its data follow from that name, so that whatever is read back can be judged by itself. A client
// appends a line to its journal after each acknowledgement, before it starts the next operation; its
// journal is all that the check trusts.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qel::soak {

enum class Kind : char { queue = 'q', file = 'f', request = 'r', spool = 's' };

// The names that the nodes are given.
inline constexpr std::string_view queue_name = "SOAKQ";
inline constexpr std::string_view record_file_name = "SOAK.VQF";
inline constexpr std::string_view printer_name = "SOAKPRT";
inline constexpr std::size_t queue_key_length = 16, queue_element_size = 64;
inline constexpr std::uint16_t record_file_slots = 60'000, largest_record = 100;
// Where a spool job begins and ends in the printer's output.
inline constexpr char job_start = '\x02', job_end = '\x03';

// A client deletes its oldest element or record in a store once it has this many there.
inline constexpr std::size_t elements_kept = 500;

// The element, record, request text or job text of an operation.
std::string queue_element(std::string_view name);
std::string record_data(std::string_view name);
std::string request_text(std::string_view name);
std::string job_text(std::string_view name);
// The echo server's answer to a request text.
std::string answer_to(std::string_view text);

// Shared between the soak and one client's process, in memory that both see.
struct ClientSlot {
  std::atomic<std::int64_t> call_began{0};  // milliseconds of the steady clock; 0 while none is open
  std::atomic<std::uint64_t> acknowledged{0};
  // What the last call that failed gave, and which call it was; for the report of a client that hangs.
  std::atomic<std::int32_t> last_failure{0};
  std::atomic<char> last_failed_call{' '};
  std::atomic<bool> stop{false};
};

struct ClientPlan {
  Kind kind;
  int number;  // the slot's, from 0
  int generation;
  std::string own_node, other_node;
  std::uint64_t seed;
  std::filesystem::path journal;
};

std::int64_t steady_milliseconds();
// How long one call may take at most.
inline constexpr std::int32_t call_timeout = 20'000;

// Runs in the client's own process, joined to its node, until the slot says stop. It begins with what its
// earlier generations left: the journal since their last summary. Journal lines:
//   q NODE NAME   an element is about to be added to the queue of NODE, which may or may not be done
//   Q NODE NAME   it has been added
//   x NODE NAME   that element is about to be deleted, which may or may not be done
//   X NODE NAME   it has been deleted
//   f, F, y, Y    the same for a record in the record file of NODE
//   K, k, G, g    a summary at a generation's start: an element or record kept, or in doubt
//   R NODE NAME   a request answered rightly by the echo server of NODE
//   S NODE NAME   a spool job closed for printing on NODE
//   ! TEXT        something that must never happen
// Beside the journal, FILE.start holds where the last summary begins.
void run_client(const ClientPlan& plan, ClientSlot& slot);

}  // namespace qel::soak
