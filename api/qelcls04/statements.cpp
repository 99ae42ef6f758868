// The entry points of the statements: one shape, which differs only in the request code and in the steps
// that the statement needs.
#include "api/qelcls04/steps.h"
#include "qel/core.h"

namespace qel::sql {
namespace {

// Lists the requests that carry no SQL text; a code not named here is taken to have one. For
// close, QELIP511 is skipped and text_length stays 0.
bool has_text(MessageType code) {
  return code != request::close && code != request::commit && code != request::connect &&
         code != request::disconnect && code != request::fetch && code != request::rollback &&
         code != request::terminate;
}

// Pairs with the QEL_SREGS at the top of run, so once the block is known to exist each return of
// run goes through here. The caller finds the same result in the block as in the return value.
Result conclude_with(ParameterBlock* block, Result result) {
  block->result = result;
  QEL_RREGS();
  return result;
}

Result run(ParameterBlock* block, Statement* statement, MessageType code) QEL_UNCHECKED_LOCKING {
  QEL_SREGS();
  if (!block) {
    QEL_RREGS();
    return QELIP510(block, statement, code);
  }
  // Cleared before the steps, because the end of run reads the result back from the block and must
  // not find that of an earlier call.
  block->result = rc::ok;
  if (const Result refused = QELIP510(block, statement, code)) return conclude_with(block, refused);
  std::uint16_t text_length = 0;
  if (has_text(code)) {
    if (const Result refused = QELIP511(block, statement, code, &text_length))
      return conclude_with(block, refused);
  }
  DirectoryEntry *own = nullptr, *server = nullptr, *addressee = nullptr;
  ICB* icb = nullptr;
  MessageHeader* answer = nullptr;
  if (returns_rows(code)) {
    // QELIP512 comes before the first use of statement->result, which the next line dereferences.
    if (const Result refused = QELIP512(statement, code)) return conclude_with(block, refused);
    // Collecting sends nothing: it takes the answer to an earlier request. QELIP561 leaves the own
    // lock held whatever its result, so the lock is given up here.
    if (statement->result->mode == ResultMode::collect) {
      if (const Result missing = QELIP560(block, &own, &addressee, &icb, &answer))
        return conclude_with(block, missing);
      const Result result = QELIP561(block, statement, code, own, icb, answer);
      QEL_REL_SEM(&own->lock);
      return conclude_with(block, result);
    }
  }

  std::uint32_t sequence = 0;
  if (const Result failure = QELIP520(block, statement, code, &own, &server, &addressee, &icb, &sequence))
    return conclude_with(block, failure);
  ConversionArea area{};
  MessageHeader* request = nullptr;
  std::uint16_t host_size = 0, descriptor_bytes = 0;
  std::uint32_t size = 0;
  Result built = QELIP521(block, statement, code, text_length, own, server, addressee, icb, &request,
                          &host_size, &descriptor_bytes, &size, &area);
  // Each step runs only if the one before it succeeded, so built keeps the first failure and a
  // half-filled request is never sent.
  if (built == rc::ok) built = QELIP530(statement, code, text_length, request, &area);
  if (built == rc::ok && sends_host_variables(code, *statement)) built = QELIP540(statement, request, &area);
  if (built != rc::ok) {
    // QELIP521 has given up the server's lock and ended the request itself.
    if (request) {
      QEL_REL_SEM(&server->lock);
      QEL_FREEMAIN(request);
      end_request(own, icb);
    }
    QEL_DBDT_FREE(&area);
    return conclude_with(block, built);
  }
  QEL_DBDT_FREE(&area);
  if (const Result failure = QELIP550(block, statement, code, own, server, icb, request))
    return conclude_with(block, failure);
  // The request stays open on this return; a later call in collect mode fetches its answer by the
  // sequence number.
  if (block->timeout == no_wait) return conclude_with(block, rc::sent_without_waiting);

  if (const Result failure = QELIP551(block, statement, code, own, server, icb, request, &answer))
    return conclude_with(block, failure);
  Result result = block->result;
  const Result taken = QELIP531(block, statement, code, own, icb, answer, &area);
  if (taken != rc::ok) result = taken;
  // Without rows to hand over the request ends here. With rows this is left to QELIP541, since an
  // answer that did not fit may have to stay for a later collect.
  if (!returns_rows(code) || taken != rc::ok || statement->result->total_size == 0) {
    end_request(own, icb);
  } else if (const Result rows = QELIP541(statement, own, icb, answer, &area)) {
    result = rows;
  }
  QEL_REL_SEM(&own->lock);
  // A step can return ok and still have left a result in the block, so an ok is replaced by what
  // the block holds now.
  return conclude_with(block, result == rc::ok ? block->result.get() : result);
}

}  // namespace

// The second argument is pasted behind request::, so QEL_STATEMENT(QEL_DB_CLOSE, close) defines a
// function that calls run with request::close.
#define QEL_STATEMENT(name, code)                                                \
  extern "C" Result name(ParameterBlock* block, Statement* statement) noexcept { \
    return run(block, statement, request::code);                                 \
  }

QEL_STATEMENT(QEL_DB_ALTER, alter)
QEL_STATEMENT(QEL_DB_CLOSE, close)
QEL_STATEMENT(QEL_DB_COMMENT, comment)
QEL_STATEMENT(QEL_DB_COMMIT, commit)
QEL_STATEMENT(QEL_DB_CONNECT, connect)
QEL_STATEMENT(QEL_DB_CREATE_INDEX, create_index)
QEL_STATEMENT(QEL_DB_CREATE_TABLE, create_table)
QEL_STATEMENT(QEL_DB_CREATE_VIEW, create_view)
QEL_STATEMENT(QEL_DB_DELETE, delete_rows)
QEL_STATEMENT(QEL_DB_DISCONNECT, disconnect)
QEL_STATEMENT(QEL_DB_DROP, drop)
QEL_STATEMENT(QEL_DB_EXECIMM, execute_immediate)
QEL_STATEMENT(QEL_DB_FETCH, fetch)
QEL_STATEMENT(QEL_DB_GRANT, grant)
QEL_STATEMENT(QEL_DB_INSERT, insert)
QEL_STATEMENT(QEL_DB_LOCK, lock)
QEL_STATEMENT(QEL_DB_REVOKE, revoke)
QEL_STATEMENT(QEL_DB_ROLLBACK, rollback)
QEL_STATEMENT(QEL_DB_SELECT, select)
QEL_STATEMENT(QEL_DB_TERMINATE, terminate)
QEL_STATEMENT(QEL_DB_UPDATE, update)

#undef QEL_STATEMENT

}  // namespace qel::sql
