// The steps by which a node comes up, once its core memory exists.
#pragma once

#include "qel/resource.h"

namespace qel::system {

// Loads the configuration, the national-language data and the system templates. Throws
// std::runtime_error with the reason when the node cannot run.
void load_node();

// Starts the automatic programs, each group when the one before has acknowledged. One that fails is logged.
void start_automatic_programs(const Resource& self, std::uint16_t last_order);

}  // namespace qel::system
