// QELOIR00, the operator-interface resource: it starts and stops the node's operator sessions.
#include <algorithm>
#include <iostream>

#include "operator/launch/launch.h"
#include "operator/qeloilib/numbers.h"
#include "operator/qeloir00/session_control.h"

namespace qel::oi {
namespace {

// Null also when the name belongs to an entry of another kind, so callers need only one test.
DirectoryEntry* session_named(const RESNAME& name) {
  DirectoryEntry* entry = nullptr;
  return QEL_SRCH_RD(name.data(), Search::own, &entry) == rc::ok && entry->kind == Kind::session ? entry
                                                                                                 : nullptr;
}

// An entry with a record is active; the others are merely defined.
std::vector<DirectoryEntry*> active_sessions() {
  std::vector<DirectoryEntry*> sessions = all_sessions();
  std::erase_if(sessions, [](const DirectoryEntry* entry) { return !entry->record; });
  return sessions;
}

// Sessions opened in on_start stay held back until on_started has settled which is primary. After
// that serve() starts and stops single sessions on request, and on_stop ends those that are left.
// SessionControl does the work on the entries and their blocks.
class OperatorInterface : public Server {
 public:
  OperatorInterface() : Server(interface_resource) {}

 private:
  Result on_start(const Start&) override {
    // On a terminal node the start counts as failed unless at least one session gets going; on
    // other nodes it succeeds with none.
    const bool needs_session = locate_segment<NodeSegment>()->node_type == terminal_node_type;
    const std::vector<DirectoryEntry*> sessions = all_sessions();
    const auto is_automatic = [](const DirectoryEntry* entry) {
      return entry->status.has(Status::automatic);
    };
    if (needs_session && sessions.empty()) return give_up(term::no_session_defined);
    // With no automatic session defined, the last one in the list is made automatic, so that the
    // loop below has something to start.
    if (needs_session && std::ranges::none_of(sessions, is_automatic))
      sessions.back()->status.set(Status::automatic);
    for (DirectoryEntry* entry : sessions) {
      // The result is not needed: SessionControl logs a failure, and the count of active sessions
      // below shows whether any start worked.
      if (is_automatic(entry)) control_.start_in_window(*entry);
    }
    return needs_session && active_sessions().empty() ? give_up(term::no_session_started) : rc::ok;
  }

  Result give_up(std::uint16_t why) const {
    log(MessageType::start, msg::cannot_begin, {.inserts = {why}});
    return msg::start_not_done;
  }
  // give_up() has already logged the reason.
  bool logs_failed_start() const override { return false; }

  // One session is the node's primary one: the first that its definition makes so, else the first started.
  // It goes on first.
  void on_started() override {
    std::vector<DirectoryEntry*> sessions = active_sessions();
    const auto block = [](const DirectoryEntry* entry) { return entry->live<SessionRecord>(); };
    // Has to be found before the loop below rewrites the flags.
    const auto primary = std::ranges::find_if(
        sessions, [&](const DirectoryEntry* entry) { return block(entry)->flags.has(SessionFlag::primary); });
    // With A, B and C active and C marked, the order becomes C, A, B. Without a mark the order
    // stays and A is primary.
    if (primary != sessions.end()) std::rotate(sessions.begin(), primary, primary + 1);
    for (DirectoryEntry* entry : sessions) {
      // Exactly one session keeps the flag, even if several definitions set it. It is settled
      // before the release, after which the program runs on.
      block(entry)->flags.set(SessionFlag::primary, entry == sessions.front());
      SessionControl::release(*entry);
    }
  }

  void serve(Message message) override {
    // Done before the message is looked at, so a session whose process has died no longer counts
    // as active and can be started again.
    SessionControl::remove_orphans();
    DirectoryEntry* session = session_named(message->MSGDST);
    const MessageType type = message->MSGTYPE;
    if (type == MessageType::request) {
      prepare_for_current_window(std::move(message));
    } else if (type == MessageType::start && session) {
      const Result result = control_.start_in_window(*session);
      // A session started on request has no others to wait for, so it is released at once.
      if (result == rc::ok) SessionControl::release(*session);
      acknowledge(std::move(message), result);
    } else if (type == MessageType::stop && session && session->record) {
      control_.ask_to_stop(*session);
      control_.await_end_and_remove(*session);
      acknowledge(std::move(message));
    } else if (type == MessageType::stop) {
      // Here the session is unknown or not active, so there is nothing to wait for.
      acknowledge(std::move(message), rc::stopping);
    } else if (type != MessageType::process_ended) {
      // The end of a process gets no reply; remove_orphans() above has already dealt with it.
      refuse(std::move(message), rc::not_served);
    }
  }

  // qeloir02 asks in this resource's own name, so a refusal that nobody waits for would come back here.
  void prepare_for_current_window(Message request) {
    const bool own = request->MSGSRC == name() && !request->from_other_node();
    if (!own) std::cout << " Message not from OI " << std::endl;
    // The body is read as a session name only if the request is this resource's own. Null
    // therefore means either a foreign request or one without a name, and both give
    // rc::not_served.
    const RESNAME* wanted = own ? request->body<RESNAME>() : nullptr;
    DirectoryEntry* session = wanted ? session_named(*wanted) : nullptr;
    // The sending process is read here because the request is moved away in the acknowledgement.
    // The session is tied to that process, which is going to run its program.
    const Result result = session  ? control_.prepare(*session, sending_process(request.get()))
                          : wanted ? rc::not_in_directory
                                   : rc::not_served;
    if (const Result failure = acknowledge(std::move(request), result)) {
      log(MessageType::request, msg::reply_failed, {.inserts = {std::to_string(failure)}});
    }
  }

  void drain(Message message) override {
    if (message->MSGTYPE != MessageType::process_ended) Server::drain(std::move(message));
  }

  Result on_stop() override {
    const std::vector<DirectoryEntry*> sessions = active_sessions();
    // All are asked before any is awaited, so they wind down at the same time and one slow session
    // does not delay the others' ending.
    for (DirectoryEntry* entry : sessions) control_.ask_to_stop(*entry);
    for (DirectoryEntry* entry : sessions) control_.await_end_and_remove(*entry);
    return rc::ok;
  }

  SessionControl control_{*this};
};

}  // namespace
}  // namespace qel::oi

int main(int argc, char** argv) { return qel::oi::OperatorInterface().run(argc, argv); }
