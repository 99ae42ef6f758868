// What the database server takes from a client: the data part of a statement request of any code, with
// its offsets, counts and host values, which are then bound to a statement and sent back as a row; and a
// status request with its names.
#include <sqlite3.h>

#include "api/qeldbr00/connection.h"
#include "api/qeldbr00/request_reader.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qel;
  using namespace qel::sql;
  fuzz::Input input(data, size);
  const auto code = MessageType(request::first + input.byte() % 22);
  if (code == request::status) {
    (void)server::read_status(input.rest());
    return 0;
  }
  const auto read = server::read_request(code, input.rest());
  if (!read || read->values.empty()) return 0;
  // Only markers, so that what runs is always the same statement whatever the text says.
  std::string text = "SELECT ?";
  for (std::size_t i = 1; i < read->values.size(); ++i) text += ", ?";
  static server::Connection connection(":memory:", RESNAME{}, 0);
  if (connection.open(1, text, read->values).failed()) return 0;
  if (server::Cursor* cursor = connection.cursor(1)) {
    server::Rows rows;
    (void)cursor->next_rows(1, 60'000, rows);
  }
  connection.close(1);
  return 0;
}
