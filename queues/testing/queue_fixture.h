// A running node with a keyed queue of parts, for the tests of the queue services.
#pragma once

#include "qel/queue_setup.h"
#include "qel/queues.h"
#include "qel/screen.h"
#include "tests/node/node.h"

namespace qel::test {

// Its size makes some blocks lie within a disk sector and others across two.
struct Part {
  Text<40> number;  // key 0
  Text<40> bin;     // the alternate key BIN
  U32 stock;
};

Part part(int number, int bin = 0, std::uint32_t stock = 0);

inline constexpr std::string_view parts_queue = "PARTS.QELNODE";

// With an alternate key and both disk copies.
TableDescription parts_table(std::int32_t elements = 100);

class QueueTest : public NodeTest {
 protected:
  Result set_up(SetupFunction function, TableDescription& table);
  void define(TableDescription table = parts_table());
  MaintenanceRequest maintain(MaintenanceFunction function, std::string_view queue = parts_queue);
  Result verify() { return maintain(MaintenanceFunction::verify).result; }

  OpenQueue open(std::string_view queue = parts_queue) { return {self.name(), queue}; }
  void add_parts(int first, int last);
  // In the order of key 0.
  std::vector<Part> all_parts();

  // Sends a command as an operator's session would. Gives the answer's message number and its text inserts,
  // separated by "|", and leaves the answer's panel data in `panel`.
  std::string enter(std::string_view utility, std::string_view view, std::string_view command,
                    std::string& panel);

  std::string file(std::string_view name) const { return read_file(node.data() / name); }
  void patch(std::string_view name, std::size_t position, ByteView bytes) const;
};

}  // namespace qel::test
