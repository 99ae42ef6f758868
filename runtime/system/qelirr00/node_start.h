// The steps by which a node comes up, once its core memory exists.
#pragma once

#include "qel/resource.h"

namespace qel::system {

// Loads the configuration, the national-language data and the system templates. Throws
// std::runtime_error with the reason when the node cannot run.
void load_node();

inline constexpr std::uint16_t all_start_orders = UINT16_MAX;

// Starts the automatic programs up to that start order, each group when the one before has acknowledged,
// and for a whole node first the automatic message queues. One that fails is logged.
void start_automatic_resources(const Resource& self, std::uint16_t last_order);

}  // namespace qel::system
