// What a database server on another node answers: to a SELECT or FETCH, in the local form of a server of
// the same representation, the answer taken apart into the caller's blocks and result buffer, as after a
// wait, for a buffer size and a receive mode that the input chooses; to a status request, in the transfer
// form of a server of another representation, its rows made local.
#include <algorithm>
#include <vector>

#include "api/qelcls04/transfer.h"
#include "qel/messaging.h"
#include "qel/sql.h"
#include "runtime/system/qelirr00/system_templates.h"
#include "tests/bare_node/bare_node.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qel;
  using namespace qel::sql;
  static test::BareNode node;
  static const Result loaded = system::load_system_templates();
  if (loaded != rc::ok) return 0;
  fuzz::Input input(data, size);
  const std::uint8_t choice = input.byte();
  if (choice >= 0xF0) {
    std::vector<std::byte> local;
    (void)transfer::local_status_answer(StatusFunction(choice & 3), input.rest(), local);
    return 0;
  }
  const auto mode = ResultMode(choice % 3);
  // The size that the library's checks let through before anything is sent.
  const auto buffer_size = std::max<std::uint16_t>(input.word(), smallest_result_buffer);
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
