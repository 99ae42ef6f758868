/*
 * Hands a finished alert vector to the product by open, send and close calls, with the data in a
 * shared segment, and decides whether a failure is worth another try. Forwarder::forward first
 * checks that the product is there, then makes the calls in order and gives each refusal to
 * report, which logs it and looks its codes up in the retry tables. A result other than rc::ok
 * means that the vector should be tried again or that a segment call failed; a refusal for good
 * gives rc::ok. The forwarder keeps the last digits, the last outcome and the last destination
 * between calls, so that repeated refusals are logged once.
 */
#include "alerts/qelnmr00/forwarding.h"

#include <cstring>

#include "alerts/qelnmr00/alert_vector.h"
#include "alerts/tables/messages.h"
#include "platform/segments/segments.h"
#include "qel/semaphores.h"

namespace qel::alerts {
namespace {

using host_product::AlertRequestBlock;
using host_product::Function;

constexpr unsigned any = 0;

// The first two values must match exactly. A third value of any matches whatever is there: {8, 53,
// any} covers 8 53 0 as well as 8 53 7.
struct RetryEntry {
  std::array<unsigned, 3> values;
  bool retry;
};

constexpr RetryEntry digit_table[] = {
    {{8, 2, 9}, true},   {{8, 2, 66}, true},   {{8, 2, 191}, true},    {{8, 4, 7}, true},
    {{8, 8, 96}, true},  {{8, 12, 96}, true},  {{8, 53, any}, true},   {{8, 65, 70}, true},
    {{8, 96, 98}, true}, {{8, 98, 96}, false}, {{8, 117, 115}, false}, {{8, 117, 116}, false},
};
constexpr RetryEntry word_table[] = {
    {{8, 8, 96}, true}, {{8, 12, 68}, true}, {{8, 65, 78}, false}, {{8, 98, 9}, true}, {{8, 98, 96}, false},
};

template <std::size_t N>
bool retry_by(const RetryEntry (&table)[N], const std::array<unsigned, 3>& values) {
  for (const RetryEntry& entry : table) {
    if (entry.values[0] == values[0] && entry.values[1] == values[1] &&
        (entry.values[2] == any || entry.values[2] == values[2])) {
      return entry.retry;
    }
  }
  // An unlisted combination is treated like an entry with false: no retry.
  return false;
}

// The product takes alerts while its segment is there with two semaphores clear and two set.
bool product_available() {
  Selector selector = 0;
  if (DosGetShrSeg(host_product::segment_name, &selector) != rc::ok) return false;
  auto* segment = static_cast<std::byte*>(segment_address(selector));
  // Without a wait, DosSemWait succeeds only on a clear semaphore; a set one, or a call that
  // fails, counts as not clear.
  const auto clear = [&](std::size_t offset) {
    return DosSemWait(reinterpret_cast<Event*>(segment + offset), no_wait) == rc::ok;
  };
  return clear(host_product::first_busy) && clear(host_product::second_busy) &&
         !clear(host_product::first_ready) && !clear(host_product::second_ready);
}

std::uint16_t function_insert(Function function) {
  switch (function) {
    case Function::open:
      return insert::open_function;
    case Function::send:
      return insert::send_function;
    case Function::close:
      return insert::close_function;
  }
  return 0;
}

AlertRequestBlock block_for(Function function, Destination destination, const void* data = nullptr) {
  AlertRequestBlock block;
  block.function = function;
  block.destination = destination;
  block.data = data;
  return block;
}

}  // namespace

Destination destination_for(bool host_flag, bool workstation_flag) {
  if (host_flag && !workstation_flag) return Destination::host;
  if (workstation_flag && !host_flag) return Destination::workstation;
  // Both flags and no flag at all lead here.
  return Destination::both;
}

bool worth_retrying(const std::array<unsigned, 3>& digits, const std::array<unsigned, 3>& words) {
  // One table is enough for a retry: digits 8 98 96 say no, but together with words 8 98 9 the
  // answer is yes.
  return retry_by(digit_table, digits) || retry_by(word_table, words);
}

// Gives msg::product_refused when another try is worthwhile, otherwise rc::ok, which here does not
// mean that the product took the vector. It reads last_good_ from the previous forward, so forward
// must set that only after this call.
Result Forwarder::report(AlertRequestBlock& block, Destination destination) {
  const std::array<unsigned, 3> digits{block.failure_digit_1, block.failure_digit_2, block.failure_digit_3};
  const std::array<unsigned, 3> words{block.failure_words[0], block.failure_words[1], block.failure_words[2]};
  // After a first 8 53 0 on an open or send, a second one in a row is not logged, but 8 2 9 would
  // be.
  if (last_good_ || digits != last_digits_) {
    std::vector<LogInsert> inserts;
    if (const std::uint16_t function = function_insert(block.function.get())) {
      inserts.emplace_back(function);
    } else {
      // An empty insert keeps the digits in their places in the message.
      inserts.emplace_back(std::string());
    }
    for (const unsigned digit : digits) inserts.emplace_back(std::to_string(digit));
    log_(msg::product_refused, {.inserts = inserts});
  }
  last_digits_ = digits;
  // A refused send leaves the open before it in force, so it is closed here. The digits were
  // copied above, and the result of this close does not change them.
  if (block.function == Function::send) {
    AlertRequestBlock close = block_for(Function::close, destination);
    WUBVA0C(&close);
  }
  return worth_retrying(digits, words) ? msg::product_refused : rc::ok;
}

// The vector must end with its hierarchy. That part is changed in place once the open has
// succeeded, so the caller's copy keeps the new name and flag even if the send is refused.
Result Forwarder::forward(std::vector<std::uint8_t>& vector, Destination destination,
                          std::string_view network_name) {
  if (!product_available()) {
    log_(msg::product_not_available, {});
    last_good_ = false;
    return msg::product_not_available;
  }
  Selector shared = 0;
  if (const Result failure = DosAllocSeg(static_cast<std::uint16_t>(vector.size()), &shared,
                                         segment_flag::giveable | segment_flag::gettable)) {
    log_(msg::no_segment, {.number = failure});
    last_good_ = false;
    return msg::no_segment;
  }
  // Each way out after the allocation passes through here; a failed release replaces the result of
  // the calls.
  const auto free_segment = [&](Result result) {
    if (const Result failure = DosFreeSeg(shared)) {
      log_(msg::no_segment, {.number = failure});
      result = msg::no_segment;
    }
    return result;
  };
  void* copy = segment_address(shared);
  std::memset(copy, 0, vector.size());

  AlertRequestBlock open = block_for(Function::open, previous_);
  if (WUBVA0C(&open) != rc::ok) {
    const Result result = free_segment(report(open, previous_));
    last_good_ = false;
    return result;
  }
  // Reached only after a successful open, so a refused one leaves the destination for the next
  // open as it was.
  previous_ = destination;
  // In a vector of 200 bytes the hierarchy starts at 173, the name fills 179 to 186 and the flag
  // is at 188. A name such as NODEA is padded with three blanks, and a longer one is cut to eight
  // characters.
  std::uint8_t* hierarchy = vector.data() + vector.size() - hierarchy_length;
  std::string name(network_name.substr(0, 8));
  name.resize(8, ' ');
  std::memcpy(hierarchy + hierarchy_name_offset, name.data(), name.size());
  hierarchy[hierarchy_flag_offset] = forwarded_hierarchy_flag;
  // Copied only now, so that the product sees the changed hierarchy.
  std::memcpy(copy, vector.data(), vector.size());

  AlertRequestBlock send = block_for(Function::send, destination, copy);
  if (WUBVA0C(&send) != rc::ok) {
    const Result result = free_segment(report(send, destination));
    last_good_ = false;
    return result;
  }
  AlertRequestBlock close = block_for(Function::close, destination);
  Result result = rc::ok;
  if (WUBVA0C(&close) != rc::ok) {
    result = report(close, destination);
  } else {
    // With the digits cleared, the next refusal with nonzero digits is logged even if the release
    // below fails and leaves last_good_ false.
    last_digits_ = {};
  }
  // The send block points into the segment, so it is released only after the close.
  result = free_segment(result);
  last_good_ = result == rc::ok;
  return result;
}

}  // namespace qel::alerts
