// A sample partner program of the co-processor's mailbox gateway: it serves the lines whose definitions
// name its mailbox. It takes every command record that comes, settles at once those that the gateway does
// not wait for, and hands the others back to the mailbox that each names: life-cycle commands accepted,
// channel numbers given out per device, the data of each send put into a waiting receive of the device,
// waiting receives handed back unfilled on a cancel or the device's stop, and an area of its own, whose
// names are all empty.
#pragma once

#include <string_view>

namespace qel::coproc {

// Opens the mailbox and serves it until the process is ended. 0 only if it never could open it.
int serve_as_partner(std::string_view mailbox, std::uint16_t coprocessor);

}  // namespace qel::coproc
