// What the database server's stored-statement service takes from a client: a transaction request of any
// bytes, local or marked as in the transfer form, read into its procedure and statement; and the statement's
// pieces written as a row of the response file.
#include "api/qeldbr00/stored_statements.h"
#include "tests/bare_node/bare_node.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qel;
  static test::BareNode node;
  fuzz::Input input(data, size);
  const bool in_transfer_form = input.byte() % 2 == 0;
  Message request = new_message(transaction::transaction_request, "CLIENT", "QELDBR00", input.rest());
  if (!request) return 0;
  request->form.set(FormFlag::transfer, in_transfer_form);
  Result refusal = rc::ok;
  const auto read = sql::server::read_stored_request(request, refusal);
  if (!read) return 0;
  sql::server::Connection::TextRow row;
  for (std::size_t at = 0; at < read->statement.size(); at += 7) {
    if (read->statement[at] == 'N')
      row.emplace_back();
    else
      row.emplace_back(read->statement.substr(at, 7));
  }
  (void)sql::server::row_line(row);
  return 0;
}
