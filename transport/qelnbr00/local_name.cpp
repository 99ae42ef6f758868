/*
 * Keeps one local name on the network and serves it with two threads. start() adds the name, marks
 * the block as started and then launches the receiver and the listener, which wait in NetBIOS
 * commands and pass what arrives to Sessions. Deleting the name in the destructor makes those
 * commands fail and so ends both threads. If both end while the block is still started, the
 * failure callback runs.
 */
#include "transport/qelnbr00/local_name.h"

#include "platform/processes/threads.h"
#include "transport/qelnbr00/lan.h"

namespace qel::transport {
namespace {

// Counts failures in a row: an accepted call sets the count back to 0, and shortages and broken
// sessions are left out of it.
constexpr int most_listen_failures = 16;
constexpr std::uint32_t shortage_pause = 100;

bool is_shortage(Code code) {
  return code == Code::no_resources || code == Code::session_table_full || code == Code::busy ||
         code == Code::too_many_commands;
}

}  // namespace

LocalName::~LocalName() {
  // A number of 0 means that no name was added. The threads are the last members, so they are
  // joined right after this body, while everything they use still exists.
  const LinkCode code = number_ != 0 ? lan_.delete_name(name_) : LinkCode{};
  const Code number = netbios_code(code);
  if (number != Code::ok && number != Code::name_has_sessions && number != Code::name_not_found) {
    lan_.log_failure({block_.owner->name, " ", block_.name}, LinkOperation::delete_name, code);
  }
}

Result LocalName::start() {
  const LogNames names{block_.owner->name, " ", block_.name};
  if (const LinkCode code = lan_.add_name(name_, number_); code != Outcome::ok) {
    return lan_.log_failure(names, LinkOperation::add_name, code);
  }
  block_.live<NetworkNameRecord>()->name_number = number_;
  // Before the first call can be accepted.
  block_.status.set(Status::started);
  const Result result = nb_thread_start(
      receiver_,
      [this] {
        receive_all();
        thread_ended();
      },
      names);
  // If the listener cannot start, the receiver runs on until the destructor deletes the name. One
  // ended thread is not enough for on_failure_.
  return result != rc::ok ? result
                          : nb_thread_start(
                                listener_,
                                [this] {
                                  accept_all();
                                  thread_ended();
                                },
                                names);
}

void LocalName::receive_all() {
  // Sized once, so a changed RBUF applies when the name is next started.
  std::vector<std::byte> buffer(lan_.buffer_size());
  for (;;) {
    const Arrival arrival = lan_.receive_any(number_, buffer);
    if (arrival.has_data() || arrival.ends_session()) {
      sessions_.receive(block_, arrival, buffer);
    } else if (const Code code = netbios_code(arrival.code);
               code != Code::bad_session && code != Code::busy) {
      // Deletion is the normal way out and is not logged.
      const bool deleted = code == Code::name_deleted || code == Code::bad_name_number;
      if (!deleted) lan_.log_failure({block_.name}, LinkOperation::receive_any, arrival.code);
      return;
    }
  }
}

void LocalName::accept_all() {
  for (int failures = 0; failures < most_listen_failures;) {
    const Arrival call = lan_.listen(name_);
    if (call.code == Outcome::ok) {
      // A refusal by Sessions ends the listener for good.
      if (!sessions_.accept(block_, call)) return;
      failures = 0;
      continue;
    }
    const Code code = netbios_code(call.code);
    if (code == Code::name_deleted || code == Code::name_not_found) return;
    lan_.log_failure({block_.name, name_.view(), call.caller.view()}, LinkOperation::listen, call.code);
    if (is_shortage(code)) {
      // Without the pause a lasting shortage would keep this loop spinning and flood the log.
      DosSleep(shortage_pause);
    } else if (code != Code::session_broken) {
      ++failures;
    }
  }
}

void LocalName::thread_ended() {
  // The increment is atomic, so just one of the two threads can see the full count and report the
  // failure.
  if (++ended_threads_ == thread_count && block_.started()) on_failure_();
}

}  // namespace qel::transport
