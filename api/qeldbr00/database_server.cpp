/*
 * Serves SQL requests sent as messages, holding a Connection per handle in connections_. serve
 * sorts messages by type; serve_statement makes the request local, finds or creates the
 * connection, runs the statement, applies the commit, roll back and disconnect flags, and has
 * send_answer pack the result. A connection ends on disconnect or terminate, when its process
 * ends, on a failure notice for a remote client, by a status request or at stop, and work not
 * committed by then is rolled back. on_start must come first, since it sets path_, which connect
 * and serve_status use.
 */
#include "api/qeldbr00/database_server.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "api/qelcls04/layout.h"
#include "api/qelcls04/steps.h"
#include "api/qelcls04/transfer.h"
#include "api/qeldbr00/stored_statements.h"
#include "platform/files/paths.h"
#include "qel/core.h"
#include "qel/exceptions.h"
#include "qel/sql/msg.h"
#include "qel/transaction.h"

namespace qel::sql::server {
namespace {

// Status answers report this form of the path; files are opened through path_, which on_start
// derives from it.
constexpr std::string_view database_path = "C:\\QELDBF00.DB";
// What crosses a NetBIOS session in one piece.
constexpr std::size_t largest_data_part = 60'000;

bool has(std::uint16_t word, StatementFlag bit) { return (word & flag(bit)) != 0; }

bool does_nothing_here(MessageType code) {
  // Despite the name, serve_statement answers these with a failure and does not pass over them in
  // silence.
  return code == request::comment || code == request::grant || code == request::revoke ||
         code == request::lock;
}

CommunicationArea communication_of(const Outcome& outcome) {
  CommunicationArea area;
  area.eyecatcher = "";
  area.size = sizeof(CommunicationArea);
  area.sql_code = outcome.sql_code;
  // An error text can be longer than the message field, so it is cut to fit, and message_length
  // counts what is left.
  const std::string_view text = std::string_view(outcome.text).substr(0, area.message.size());
  area.message = text;
  area.message_length = static_cast<std::uint16_t>(text.size());
  area.reserved_88 = "";
  area.rows_changed = outcome.rows_changed;
  area.reserved_120 = "";
  return area;
}

// The answer's data part: header, communication area, result control block, descriptor and, last, rows.
struct AnswerParts {
  std::uint32_t handle = 0;
  std::int32_t cursor = 0;
  Outcome outcome;
  std::optional<ResultControl> control;
  // Borrowed: the caller's Rows must live until send_answer has copied them. Null means that no
  // descriptor and no row data are sent.
  const Rows* rows = nullptr;
  Result refusal = rc::ok;  // what the server refuses besides the database
};

std::vector<std::byte> descriptor_of(const Rows& rows) {
  std::vector<std::byte> bytes(descriptor_size(static_cast<std::uint32_t>(rows.columns.size())));
  auto& descriptor = *reinterpret_cast<SqlDescriptor*>(bytes.data());
  descriptor.size = static_cast<std::uint32_t>(bytes.size());
  descriptor.provided = descriptor.used = static_cast<std::uint16_t>(rows.columns.size());
  for (std::size_t i = 0; i < rows.columns.size(); ++i) {
    const Column& column = rows.columns[i];
    DescriptorEntry& entry = descriptor.entries()[i];
    entry.type = column.type;
    entry.length = column.length;
    entry.subtype = column.subtype;
    // A longer column name is cut to the field, and name_length gives the cut length.
    const std::string_view name = std::string_view(column.name).substr(0, entry.name.size());
    entry.name = name;
    entry.name_length = static_cast<std::uint16_t>(name.size());
  }
  QEL_DB_SETVAR(&descriptor, 0, sizeof(DescriptorEntry));
  return bytes;
}

// The answer takes the request's form.
Result send_answer(Message request, const AnswerParts& parts, bool in_transfer_form) {
  transfer::Parts answered;
  answered.header.handle = parts.handle;
  answered.header.cursor = parts.cursor;
  answered.communication = communication_of(parts.outcome);
  if (parts.rows) {
    answered.descriptor = descriptor_of(*parts.rows);
    answered.data = parts.rows->rows;
  }
  if (parts.control) {
    ResultControl control = *parts.control;
    // Must follow the filling of descriptor and data. serve_statement keeps the two together below
    // largest_data_part, so the sum fits 16 bits.
    control.total_size = static_cast<std::uint16_t>(answered.descriptor.size() + answered.data.size());
    control.row_count = static_cast<std::uint16_t>(parts.rows ? parts.rows->count : 0);
    control.row_length = static_cast<std::uint16_t>(parts.rows ? parts.rows->row_length : 0);
    control.varying_from_server = 0;
    answered.control = control;
  }
  std::vector<std::byte> written;
  Message reply;
  if (const Result failure = transfer::write_parts(answered, transfer::Kind::answer, in_transfer_form,
                                                   header_area_size, written);
      failure || transfer::message_of(*request, written, in_transfer_form, reply) != rc::ok) {
    // The request is still owned here, because message_of only read from it, so the client hears
    // of the failure even when no reply could be built.
    return acknowledge(std::move(request), rc::no_memory);
  }
  // A refusal by the server outranks a failed statement. A bad cursor number sets both, code -1 in
  // the communication area and msg::bad_cursor as the result, and the result sent is
  // msg::bad_cursor.
  const Result result = parts.refusal != rc::ok  ? parts.refusal
                        : parts.outcome.failed() ? msg::sql_error
                                                 : rc::ok;
  return answer(std::move(reply), result);
}

std::uint32_t rows_wanted(const ResultControl& control) {
  // -1 hands the choice to row_limit, 5 means five rows, and 0 or another negative number means
  // none, so that a SELECT just opens its cursor.
  if (control.rows_wanted == -1) return control.row_limit;
  return control.rows_wanted > 0 ? static_cast<std::uint32_t>(control.rows_wanted) : 0;
}

}  // namespace

Result DatabaseServer::on_start(const Start&) {
  const auto path = platform::linux_path(database_path);
  if (!path) return rc::not_configured;
  path_ = *path;
  // The first connection makes the database and puts it in WAL mode, which it keeps.
  Connection first(path_, RESNAME{}, 0);
  // `first` closes on return and never enters connections_, so it has no handle.
  return first.opened() ? rc::ok : rc::not_configured;
}

Result DatabaseServer::on_stop() {
  // Destroying the connections rolls back whatever units of work are still open.
  connections_.clear();
  return rc::ok;
}

void DatabaseServer::serve(Message message) {
  // Copied out first, because the branches below move the message away.
  const MessageType type = message->MSGTYPE;
  if (is_statement(type)) return serve_statement(std::move(message));
  if (type == request::status) return serve_status(std::move(message));
  if (type == transaction::transaction_request) return serve_stored_statement(std::move(message), path_);
  // Asked before the notification branch, so that the end of a process goes to end_connections_of
  // whatever type its notice bears. Nothing is sent back for it.
  if (const ProcessEndedData* ended = process_end_notice(*message)) {
    end_connections_of(ended->process);
    return;
  }
  if (type == MessageType::notification) return take_notice(std::move(message));
  Server::serve(std::move(message));
}

void DatabaseServer::take_notice(Message notice) {
  Result result = rc::ok;
  const ExceptionRecord* exception = unpacked_notice(*notice, result);
  if (result == rc::not_served) {
    refuse(std::move(notice), result);
    return;
  }
  if (!exception || exception->event != ExceptionEvent::failed) return;
  // A client here ends with its process, which names its connections more exactly than its name does.
  const NodeName here = this_node();
  // Both tests must hold: the owner is on another node, and the failure concerns it. Erasing the
  // connection also rolls back what that client left uncommitted.
  std::erase_if(connections_, [&](const auto& held) {
    const RESNAME& owner = held.second->owner();
    return node_part(owner) != here.view() && concerns(*exception, owner);
  });
}

void DatabaseServer::serve_status(Message request) {
  const bool in_transfer_form = request->form.has(FormFlag::transfer);
  std::optional<ReadStatus> read;
  std::vector<std::byte> local;
  // Data in the transfer form is decoded into `local` before reading. Data in another node's
  // representation but not in that form leaves `read` empty and is refused below.
  if (in_transfer_form) {
    if (decode_status(request->data(), local) == rc::ok) read = read_status(local);
  } else if (!request->needs_conversion()) {
    read = read_status(request->data());
  }
  if (!read) return (void)acknowledge(std::move(request), rc::bad_argument);
  const StatusBody& body = read->body;
  std::string rows;
  std::uint16_t count = 0;
  switch (body.function) {
    case StatusFunction::end_connections: {
      const auto named = [&](const RESNAME& owner) {
        // An empty name list means that the two names in the body decide, each compared with the
        // whole owner name. With a list, only the resource part is compared, so a listed name
        // matches clients on every node.
        if (read->names.empty()) return owner == body.first || owner == body.second;
        return std::ranges::find(read->names, significant(resource_part(owner))) != read->names.end();
      };
      std::erase_if(connections_, [&](const auto& held) { return named(held.second->owner()); });
      // Answers ok even if no connection matched.
      return (void)acknowledge(std::move(request), rc::ok);
    }
    case StatusFunction::connections:
      for (const auto& [handle, connection] : connections_) {
        ConnectionRow row;
        row.open_cursors = static_cast<std::uint16_t>(connection->open_cursors());
        row.in_unit_of_work = connection->in_unit_of_work() ? 1 : 0;
        row.handle = handle;
        row.owner = TerminatedName::terminated(connection->owner().view());
        rows += as_text(bytes_of(row));
        ++count;
      }
      break;
    case StatusFunction::database: {
      DatabaseRow row;
      row.path = database_path;
      row.connections = static_cast<std::uint32_t>(connections_.size());
      std::error_code failed;
      // The error_code overload reports a missing file through `failed` instead of throwing, and
      // the size is then given as 0.
      const auto size = std::filesystem::file_size(path_, failed);
      // Rounds up: 4096 bytes give 4 and 4097 give 5. Just the main file is measured, not the WAL
      // file beside it.
      row.kilobytes = failed ? 0 : static_cast<std::uint32_t>((size + 1023) / 1024);
      row.reserved_72 = "";
      rows += as_text(bytes_of(row));
      count = 1;
      break;
    }
    default:
      return (void)acknowledge(std::move(request), rc::bad_argument);
  }
  const StatusAnswerHead head{.count = count};
  std::string answered = std::string(as_text(bytes_of(head))) + rows;
  if (in_transfer_form) {
    transfer::Elements elements;
    std::uint32_t size = 0, produced = 0;
    if (transfer::status_answer_elements(body.function, count, elements) != rc::ok ||
        transfer::transfer_size(elements, size) != rc::ok)
      return (void)acknowledge(std::move(request), rc::bad_argument);
    std::string encoded(size, '\0');
    if (transfer::encode(elements, answered.data(), std::as_writable_bytes(std::span(encoded)), produced))
      return (void)acknowledge(std::move(request), rc::bad_argument);
    // transfer_size says how much space to set aside and encode how much it filled, so the rest is
    // cut off.
    answered = encoded.substr(0, produced);
  }
  Message reply = with_new_data(*request, answered.size());
  if (!reply) return (void)acknowledge(std::move(request), rc::no_memory);
  copy_bytes(reply->data(), text_bytes(answered));
  // Must agree with the branch above, as it marks which form the bytes are in.
  reply->form.set(FormFlag::transfer, in_transfer_form);
  answer(std::move(reply), rc::ok);
}

void DatabaseServer::end_connections_of(std::uint32_t process) {
  std::erase_if(connections_, [&](const auto& held) { return held.second->process() == process; });
}

std::uint32_t DatabaseServer::connect(const MessageHeader& request) {
  // A client on another node is kept with process 0, since no local process stands for it. The end
  // of a local process therefore does not reach it; take_notice deals with such clients.
  auto connection = std::make_unique<Connection>(path_, request.MSGSRC,
                                                 request.from_other_node() ? 0 : sending_process(&request));
  if (!connection->opened()) return 0;
  // Numbers of the node's sequence, so that a handle kept from an earlier life of the server names nothing.
  std::uint32_t handle = 0;
  // 0 is passed over because it means "no connection" in requests and answers, and a number in use
  // would replace another client's connection.
  while (handle == 0 || connections_.contains(handle)) {
    if (QEL_GEN_SEQ(&handle) != rc::ok) return 0;
  }
  connections_[handle] = std::move(connection);
  return handle;
}

Connection* DatabaseServer::connection_for(const MessageHeader& request, const ReadRequest& read,
                                           Result& refusal) {
  const auto found = connections_.find(read.header.handle);
  // A handle is good only for the name that connected with it. One held by another client gets the
  // same refusal as one that does not exist.
  if (found == connections_.end() || found->second->owner() != request.MSGSRC) {
    refusal = msg::unknown_connection;
    return nullptr;
  }
  return found->second.get();
}

void DatabaseServer::serve_statement(Message request) {
  // A request in the transfer form is made local first, and its answer goes back in that form.
  const bool in_transfer_form = request->form.has(FormFlag::transfer);
  if (in_transfer_form) {
    // The call gets the address of the pointer and may put another message in its place, so
    // ownership is let go before it and taken back after it. That happens on failure too, as the
    // acknowledgement needs the message.
    MessageHeader* received = request.release();
    const Result decoded = QEL_DBDT_NEWRWA(&received, nullptr, nullptr);
    request.reset(received);
    if (decoded != rc::ok) return (void)acknowledge(std::move(request), rc::bad_argument);
  }
  // Data in another node's own representation, without the transfer form, cannot be read.
  const auto read = request->MSGDATAOFF == 0 || (!in_transfer_form && request->needs_conversion())
                        ? std::nullopt
                        : read_request(request->MSGTYPE, transfer::data_part(*request),
                                       in_transfer_form ? request->MSGDATAOFF.get() : 0u);
  if (!read) {
    acknowledge(std::move(request), rc::bad_argument);
    return;
  }
  const MessageType code = read->code;
  const SqlHeader& header = read->header;
  // Starts with the request's own handle and cursor, so that early refusals carry them back.
  AnswerParts parts{.handle = header.handle, .cursor = header.cursor};

  // Checked before a connection is looked up or made, so a bad number with handle 0 leaves no new
  // connection behind.
  if (names_a_bad_cursor(code, header.flags_a, header.cursor)) {
    parts.outcome = Outcome::refused("the cursor number is not between 1 and 64");
    parts.refusal = msg::bad_cursor;
    send_answer(std::move(request), parts, in_transfer_form);
    return;
  }

  if (code == request::terminate) {
    // Ends every connection of the sender, not just the one named by the handle. Coming before the
    // lookup, it works with handle 0 or an unknown handle and makes no connection.
    std::erase_if(connections_, [&](const auto& held) { return held.second->owner() == request->MSGSRC; });
    parts.handle = 0;
    send_answer(std::move(request), parts, in_transfer_form);
    return;
  }

  Connection* connection = nullptr;
  // A first request need not be a connect: handle 0 with a SELECT connects, runs the query and
  // returns the new handle in the same answer.
  if (header.handle == 0 || code == request::connect) {
    const std::uint32_t handle = connect(*request);
    if (handle == 0) {
      // Reported as -14. It also covers the case where connect could get no sequence number for
      // the handle.
      parts.outcome = {.sql_code = -SQLITE_CANTOPEN, .text = "the database cannot be opened"};
      send_answer(std::move(request), parts, in_transfer_form);
      return;
    }
    parts.handle = handle;
    connection = connections_[handle].get();
  } else {
    Result refusal = rc::ok;
    connection = connection_for(*request, *read, refusal);
    if (!connection) {
      parts.outcome = Outcome::refused("the connection is not known");
      parts.refusal = refusal;
      send_answer(std::move(request), parts, in_transfer_form);
      return;
    }
  }

  Rows rows;
  Outcome& outcome = parts.outcome;
  bool end_connection = false;
  // Tested before the request code, so the flag gets any statement that reaches this point
  // refused, and flags_b then decides what follows.
  if (has(header.flags_a, StatementFlag::current_row)) {
    outcome = Outcome::refused("this database has no positioned update");
  } else if (does_nothing_here(code)) {
    outcome = Outcome::refused("this database does not have that statement");
  } else if (code == request::connect) {
  } else if (code == request::commit) {
    outcome = connection->commit();
  } else if (code == request::rollback) {
    outcome = connection->roll_back();
  } else if (code == request::disconnect) {
    // Only noted here, because the flag handling below still uses the connection and may commit on
    // it first.
    end_connection = true;
  } else if (code == request::close) {
    if (connection->cursor(header.cursor)) {
      connection->close(header.cursor);
    } else {
      parts.refusal = msg::cursor_not_open;
      outcome = Outcome::refused("the cursor is not open");
    }
  } else if (code == request::select || code == request::fetch) {
    if (!read->control) return (void)acknowledge(std::move(request), rc::bad_argument);
    parts.control = read->control;
    // A SELECT opens its cursor and goes on into the fetch code, so its first rows travel in the
    // same answer.
    if (code == request::select) outcome = connection->open(header.cursor, read->text, read->values);
    Cursor* cursor = connection->cursor(header.cursor);
    // A failed SELECT leaves no cursor either, since open erased the old one. Testing the outcome
    // keeps its real error from being replaced by "not open".
    if (!cursor && !outcome.failed()) {
      parts.refusal = msg::cursor_not_open;
      outcome = Outcome::refused("the cursor is not open");
    } else if (cursor) {
      const std::size_t fixed = sizeof(SqlHeader) + sizeof(CommunicationArea) + sizeof(ResultControl) +
                                descriptor_size(static_cast<std::uint32_t>(cursor->columns().size()));
      // Must come before the subtraction below, which is unsigned and would wrap to a huge room.
      // If the fixed parts took 1,000 bytes, 59,000 would be left, enough for 118 rows of 500.
      if (fixed > largest_data_part) {
        outcome = Outcome::refused("the result has more columns than an answer can describe");
      } else {
        outcome = cursor->next_rows(rows_wanted(*read->control), largest_data_part - fixed, rows);
        // Set even when next_rows fails, so rows copied before the failure go out with the error.
        parts.rows = &rows;
      }
    }
  } else {
    outcome = connection->run(read->text, read->values);
  }

  // Chosen once, from the statement's own outcome. With commit in flags_a and roll back in
  // flags_b, code 0 commits and a constraint error, -19, rolls back. Code 100 is no failure and
  // takes flags_a.
  const std::uint16_t then = outcome.failed() ? header.flags_b : header.flags_a;
  if (has(then, StatementFlag::commit)) {
    // The first error is kept: a failed commit is reported only if the statement itself succeeded.
    if (const Outcome committed = connection->commit(); committed.failed() && !outcome.failed())
      outcome = committed;
  }
  if (has(then, StatementFlag::roll_back)) {
    // With both flags set, a commit that succeeded leaves nothing to undo, but the roll back still
    // closes the cursors.
    if (const Outcome rolled_back = connection->roll_back(); rolled_back.failed() && !outcome.failed())
      outcome = rolled_back;
  }
  if (has(then, StatementFlag::disconnect)) end_connection = true;
  if (end_connection) {
    // Uses parts.handle, as the request's own is 0 if the connection was made just now.
    // `connection` must not be used after this; `rows` holds copies and can still be sent.
    connections_.erase(parts.handle);
    parts.handle = 0;
  }
  send_answer(std::move(request), parts, in_transfer_form);
}

}  // namespace qel::sql::server
