// The connection table: connect, disconnect, and the end of connections whose application or node has
// gone.
#include <algorithm>
#include <cstring>

#include "platform/processes/modules.h"
#include "qel/exceptions.h"
#include "qel/resource.h"
#include "qel/ui/msg.h"
#include "ui/qeluilib/server.h"

namespace qel::ui {
namespace {

constexpr std::size_t library_name_size = 128;
constexpr std::uint16_t name_buffer = 256;
constexpr const char* library_start = "INITUDEF";
using LibraryStart = void (*)();

// A text field that must end within its width.
template <std::size_t N>
bool ends(const Text<N>& field) {
  return std::memchr(field.data(), '\0', N) != nullptr;
}

// The zero-ended text of a field that ends, split for the toolkit.
struct SplitFile {
  char name[9]{};
  char extension[4]{};
  std::string directory;
};

Result split_set(const FileSet& set, SplitFile (&files)[3], Result first_failure) {
  for (std::size_t i = 0; i < 3; ++i) {
    const FilePair& pair = set.files[i];
    if (!ends(pair.directory) || !ends(pair.name)) return msg::request_failed;
    files[i].directory = pair.directory.data();
    if (PARSE_FILENAME(pair.name.data(), files[i].name, files[i].extension) != 0)
      return static_cast<Result>(first_failure + i);
  }
  return rc::ok;
}

FileSetRecord record_of(std::uint16_t word, const SplitFile (&files)[3]) {
  FileSetRecord record{.version = word};
  for (std::size_t i = 0; i < 3; ++i) {
    if (files[i].name[0] != '\0') record.files[i].name = files[i].name;
    if (files[i].extension[0] != '\0') record.files[i].extension = files[i].extension;
    if (!files[i].directory.empty()) record.files[i].directory = files[i].directory.c_str();
  }
  return record;
}

// Opens the toolkit's connection, with the application's library of window classes when it names one.
// The name of the application is then in the server's buffer.
Result open_connection(ConnectRequest& body, std::string_view name_text, std::string_view sender,
                       ConnectionHandle& handle, Result& reason) {
  UiServer& server = UiServer::instance();
  if (body.file_set_count != file_sets_given) {
    server.application_name = std::string(sender);
    return UiServer::mapped(
        PyxOpenConnection(&handle, server.application_name.c_str(), nullptr, 1, nullptr, 0, 0, 0));
  }
  SplitFile set_a[3], set_b[3];
  if (const Result failure = split_set(body.set_a, set_a, msg::bad_file_a1)) return failure;
  if (const Result failure = split_set(body.set_b, set_b, msg::bad_file_b1)) return failure;
  if (!ends(body.library.directory) || !ends(body.library.name)) return msg::request_failed;
  const FileSetRecord record_a = record_of(body.set_a.word, set_a),
                      record_b = record_of(body.set_b.word, set_b);

  const bool by_id = body.name_id != 0;
  if (!by_id) server.application_name = name_text.empty() ? std::string(sender) : std::string(name_text);
  const ToolkitCode opened =
      PyxOpenConnection(&handle, by_id ? nullptr : server.application_name.c_str(), &record_a, 1, &record_b,
                        set_b[0].name[0] != '\0' ? 1 : 0, 0, 0);
  if (opened != toolkit_code::done) return UiServer::mapped(opened);
  if (by_id) {
    char name[name_buffer]{};
    if (const ToolkitCode code = PyxQueryText(handle, body.name_id, 0, 0, 0, 0, 0, 0, 0, name, sizeof name)) {
      PyxCloseConnection(handle);
      return UiServer::mapped(code);
    }
    server.application_name = name;
  }
  const std::string library = std::string(body.library.directory.data()) + body.library.name.data();
  if (library.empty()) return rc::ok;
  char failure[library_name_size]{};
  ModuleHandle module = 0;
  void* entry = nullptr;
  Result loaded = DosLoadModule(failure, sizeof failure, library.c_str(), &module);
  if (loaded == rc::ok) loaded = DosGetProcAddr(module, library_start, &entry);
  if (loaded != rc::ok) {
    PyxCloseConnection(handle);
    reason = loaded;
    return msg::file_or_library_missing;
  }
  reinterpret_cast<LibraryStart>(entry)();
  return rc::ok;
}

// The departed application's UI definition no longer counts this connection's use.
void give_back_use(const RESNAME& reply_to) {
  DirectoryEntry* uicb = nullptr;
  if (QEL_SRCH_RD(reply_to.data(), Search::own, &uicb) != rc::ok || uicb->kind != Kind::ui_definition) return;
  const Locked lock(uicb->lock);
  auto* definition = uicb->live<UiDefinitionRecord>();
  if (!definition || definition->connections == 0) return;
  definition->connections = definition->connections - 1;
  if (definition->connections == 0) QEL_PURGE_CB(uicb);
}

// The text at `text` of a notice, up to its end and at most `longest` characters.
std::string_view notice_text(const char* text, std::size_t longest) {
  return text ? std::string_view(text, strnlen(text, longest)) : std::string_view();
}

}  // namespace

void connect(Request& request) {
  UiServer& server = UiServer::instance();
  constexpr std::size_t reply_to = 8;
  ConnectRequest* body = request.body<ConnectRequest>();
  const ByteSpan data = request.data();
  const auto* name_text = reinterpret_cast<const char*>(data.data() + sizeof(ConnectRequest));
  const std::size_t room = data.size() > sizeof(ConnectRequest) ? data.size() - sizeof(ConnectRequest) : 0;
  if (!body || !ends(body->reply_to) || std::memchr(name_text, '\0', room) == nullptr) {
    request.answer(msg::request_failed, reply_to);
    return;
  }
  const RESNAME sender = request.header().MSGSRC;
  ConnectionHandle handle = 0;
  Result reason = 0;
  const Result opened =
      open_connection(*body, notice_text(name_text, name_buffer - 1), sender.view(), handle, reason);
  if (opened != rc::ok) {
    body->handle = 0;
    request.answer(opened, reply_to, true, reason);
    return;
  }
  server.connections.push_back({.handle = handle,
                                .object_window = server.object_window,
                                .reply_to = RESNAME(name_at(body->reply_to.data())),
                                .sender = sender,
                                .application_value = body->connection_record});
  const auto made = std::prev(server.connections.end());
  body->handle = handle;
  if (request.answer(rc::ok, reply_to, true) != rc::ok) {
    PyxCloseConnection(handle);
    server.connections.erase(made);
  }
}

void disconnect(Request& request) {
  UiServer& server = UiServer::instance();
  constexpr std::size_t reply_to = 4;
  const DisconnectRequest* body = request.body<DisconnectRequest>();
  if (!body || !ends(body->uicb)) {
    request.answer(msg::request_failed, reply_to);
    return;
  }
  const auto found = std::ranges::find_if(server.connections, [&](const Connection& connection) {
    return connection.handle == body->handle &&
           same_name(connection.reply_to.view(), name_at(body->uicb.data()));
  });
  if (found == server.connections.end()) {
    request.answer(msg::not_connected, reply_to);
    return;
  }
  server.clear_close_exits(found->handle);
  server.end_alert_of(found->handle, found->reply_to);
  const ToolkitCode closed = PyxCloseConnection(found->handle);
  if (closed == toolkit_code::done) server.connections.erase(found);
  PrfWriteProfileData(user_profile, server.application_name.c_str(), nullptr, nullptr, 0);
  request.answer(UiServer::mapped(closed), reply_to);
}

bool UiServer::close_departed(std::list<Connection>::iterator connection) {
  end_alert_of(connection->handle, connection->reply_to);
  clear_close_exits(connection->handle);
  if (PyxCloseConnection(connection->handle) != toolkit_code::done) return false;
  connections.erase(connection);
  return true;
}

void departure(Request& request) {
  UiServer& server = UiServer::instance();
  Result result = rc::ok;
  const ExceptionRecord* notice = unpacked_notice(request.header(), result);
  if (!notice) {
    if (result != rc::not_served) log_as(server.own_name.view(), MessageType::notification, result);
    return;
  }
  if (notice->exception_class == ExceptionClass::process) {
    const std::string_view departed = notice_text(notice->subject.get(), RESNAME::size());
    bool closed = false;
    for (auto connection = server.connections.begin(); connection != server.connections.end();) {
      const auto next = std::next(connection);
      if (same_name(connection->sender.view(), departed)) {
        const RESNAME reply_to = connection->reply_to;
        if (server.close_departed(connection)) {
          closed = true;
          give_back_use(reply_to);
        }
      }
      connection = next;
    }
    if (closed) {
      log_as(server.own_name.view(), MessageType::notification, msg::application_ended,
             {.inserts = {std::string(departed)}});
    }
    return;
  }
  if (notice->exception_class != ExceptionClass::node || notice->event != ExceptionEvent::failed) return;
  const std::string_view first = notice_text(notice->subject.get(), NodeName::size());
  std::vector<std::string_view> nodes{first};
  const char* further = notice->involved.get();
  const std::string_view list = further ? std::string_view(further) : std::string_view();
  for (std::size_t at = 0; at < list.size(); at += NodeName::size()) {
    const std::string_view node = significant(list.substr(at, NodeName::size()));
    if (node.empty()) break;
    nodes.push_back(node);
  }
  bool closed = false;
  for (const std::string_view node : nodes) {
    for (auto connection = server.connections.begin(); connection != server.connections.end();) {
      const auto next = std::next(connection);
      if (!node.empty() && node_part(connection->sender) == significant(node) &&
          server.close_departed(connection))
        closed = true;
      connection = next;
    }
  }
  if (closed) {
    log_as(server.own_name.view(), MessageType::notification, msg::node_lost,
           {.inserts = {std::string(significant(first))}});
  }
}

}  // namespace qel::ui
