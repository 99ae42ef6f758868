// The printed forms of the three list panels.
#pragma once

#include "qel/resource.h"
#include "queues/qelfsu00/panels.h"

namespace qel::queues {

// Each prints to the panel's print names, and gives the message to show.
Result print_report(const Resource& self, const LockPanel& panel);
Result print_report(const Resource& self, const CounterPanel& panel);
Result print_report(const Resource& self, const SpacePanel& panel);

}  // namespace qel::queues
