// What a database server of the same representation on another node answers to a SELECT or FETCH: the
// answer taken apart into the caller's blocks and result buffer, as after a wait, for a buffer size and a
// receive mode that the input chooses.
#include <vector>

#include "qel/messaging.h"
#include "qel/sql.h"
#include "tests/bare_node/bare_node.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qel;
  using namespace qel::sql;
  static test::BareNode node;
  fuzz::Input input(data, size);
  const auto mode = ResultMode(input.byte() % 3);
  const std::uint16_t buffer_size = input.word();
  Message answer = new_message(answer_to(request::select), "QELDBR00.FAR", "FUZZ", input.rest());
  if (!answer) return 0;
  std::vector<std::byte> buffer(buffer_size);
  ResultControl control;
  control.buffer = buffer.data();
  control.buffer_size = buffer_size;
  control.mode = mode;
  CommunicationArea area;
  Statement statement;
  statement.communication = &area;
  statement.result = &control;
  ParameterBlock block{};
  if (QELIP531(&block, &statement, request::select, nullptr, nullptr, answer.get(), nullptr) == rc::ok &&
      control.total_size != 0) {
    (void)QELIP541(&statement, nullptr, nullptr, answer.get(), nullptr);
  }
  return 0;
}
