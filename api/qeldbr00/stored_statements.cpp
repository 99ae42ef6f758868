#include "api/qeldbr00/stored_statements.h"

#include <cstdio>
#include <cstring>

#include "api/qeldbr00/connection.h"
#include "platform/files/file.h"
#include "qel/sql/msg.h"

namespace qel::sql::server {
namespace {

using transaction::Conversion;
using transaction::TransactionHeader;

constexpr std::string_view service_process = "qeldbadm";
constexpr std::string_view select_procedure = "z9_select", change_procedure = "z15_req_patch";
constexpr std::string_view statement_start = "\\#\\S";
constexpr std::string_view response_base = "QELDBR00";

std::string_view field(const char* text, std::size_t size) { return {text, strnlen(text, size)}; }

// A value of a row in the result file: quoted when it holds the separator, a quote or a line end.
std::string written(const std::optional<std::string>& value) {
  if (!value) return {};
  if (value->find_first_of(";\"\r\n") == std::string::npos) return *value;
  std::string quoted = "\"";
  for (const char c : *value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

// The rows of a query, one line each, in a new file C:\QELDBR00.ext; its path, or the failure.
Outcome rows_to_file(Connection& connection, std::string_view query, std::string& path) {
  transaction::ResponseNameRecord base{};
  base.base = Text<9>::terminated(response_base);
  char name[transaction::made_name_room] = {};
  transaction::TXECREATERESPFILENAME(name, 0, &base);
  path = std::string("C:\\") + name;
  platform::Stream file = platform::open_stream(path, "wb");
  if (!file) return Outcome::refused("the result file could not be made");
  Outcome outcome = connection.query_text(query, [&](const Connection::TextRow& row) {
    const std::string line = row_line(row);
    return std::fwrite(line.data(), 1, line.size(), file.get()) == line.size();
  });
  if (std::fclose(file.release()) != 0 && !outcome.failed())
    outcome = Outcome::refused("the result file could not be written");
  if (outcome.failed()) platform::remove_file(path);
  return outcome;
}

// A reply of the transaction layout on a copy of the request's header: a response file, or the data.
void reply_with(Message request, const TransactionHeader& header, std::string_view files,
                std::string_view data, Result result) {
  if (!request->wants_answer()) return;
  const std::size_t list_length = files.empty() ? 0 : files.size() + 1;
  const std::size_t length = sizeof header + list_length + data.size();
  Message reply = with_new_data(*request, length - sizeof(DataPartLength));
  if (!reply) return;
  auto& answered = *reinterpret_cast<TransactionHeader*>(&reply->data_part_length());
  answered = header;
  answered.total = static_cast<std::uint32_t>(length);
  answered.file_list_length = static_cast<std::uint32_t>(list_length);
  answered.data_offset = static_cast<std::uint32_t>(sizeof header + list_length);
  answered.reply_length = static_cast<std::uint32_t>(data.size());
  answered.response_files = files.empty() ? 0 : 1;
  char* behind = reinterpret_cast<char*>(&answered) + sizeof header;
  if (list_length != 0) std::memcpy(behind, files.data(), list_length);
  if (!data.empty()) std::memcpy(behind + list_length, data.data(), data.size());
  reply->MSGRC = result;
  MessageHeader* raw = reply.release();
  if (transaction::TXEENCODERWA(nullptr, &raw, static_cast<std::uint16_t>(Conversion::reply)) != rc::ok) {
    QEL_FREEMAIN(raw);
    return;
  }
  QEL_CMD_RESP(raw);
}

}  // namespace

std::optional<StoredRequest> read_stored_request(Message& request, Result& refusal) {
  refusal = rc::bad_argument;
  MessageHeader* raw = request.release();
  const Result decoded = transaction::TXEDECODERWA(&raw, static_cast<std::uint16_t>(Conversion::request));
  request.reset(raw);
  if (decoded != rc::ok || !request || request->data().empty()) return std::nullopt;
  const std::size_t part = request->data().size() + sizeof(DataPartLength);
  if (part < sizeof(TransactionHeader)) return std::nullopt;
  StoredRequest read;
  read.header = *reinterpret_cast<const TransactionHeader*>(&request->data_part_length());
  const TransactionHeader& header = read.header;
  const bool laid_out = header.header_length == sizeof header &&
                        header.data_offset == sizeof header + std::uint64_t{header.file_list_length} &&
                        header.data_offset <= part && header.request_length <= part - header.data_offset;
  if (!laid_out) return std::nullopt;
  const std::string_view process = field(header.process.data(), header.process.size());
  const std::string_view procedure = field(header.procedure.data(), header.procedure.size());
  if (process != service_process || (procedure != select_procedure && procedure != change_procedure)) {
    refusal = rc::not_served;
    return std::nullopt;
  }
  const char* start = reinterpret_cast<const char*>(&request->data_part_length()) + header.data_offset;
  const std::string_view input = field(start, header.request_length);
  if (input.size() <= statement_start.size() || !input.starts_with(statement_start) || !input.ends_with(';'))
    return std::nullopt;
  read.query = procedure == select_procedure;
  read.statement = input.substr(statement_start.size(), input.size() - statement_start.size() - 1);
  refusal = rc::ok;
  return read;
}

std::string row_line(const Connection::TextRow& row) {
  std::string line;
  for (std::size_t i = 0; i < row.size(); ++i) line += (i == 0 ? "" : ";") + written(row[i]);
  return line + '\n';
}

void serve_stored_statement(Message request, const std::string& database) {
  Result refusal = rc::ok;
  const std::optional<StoredRequest> read = read_stored_request(request, refusal);
  if (!read) {
    if (request) acknowledge(std::move(request), refusal);
    return;
  }
  Connection connection(database, RESNAME{}, 0);
  std::string path;
  Outcome outcome = connection.opened() ? Outcome{} : Outcome::refused("the database could not be opened");
  if (!outcome.failed() && read->query) {
    outcome = rows_to_file(connection, read->statement, path);
  } else if (!outcome.failed()) {
    outcome = connection.run(read->statement, {});
    if (!outcome.failed()) outcome = connection.commit();
  }
  if (outcome.failed()) {
    reply_with(std::move(request), read->header, {}, outcome.text, msg::sql_error);
  } else {
    reply_with(std::move(request), read->header, path.empty() ? std::string() : "!F" + path + " ", {},
               rc::ok);
  }
}

}  // namespace qel::sql::server
