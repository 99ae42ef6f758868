#include "transport/qelnbr00/local_name.h"

#include "platform/processes/threads.h"

namespace qel::transport {
namespace {

constexpr int most_listen_failures = 16;
constexpr std::uint32_t shortage_pause = 100;

bool is_shortage(Code code) {
  return code == Code::no_resources || code == Code::session_table_full || code == Code::busy ||
         code == Code::too_many_commands;
}

}  // namespace

Result nb_thread_start(std::jthread& thread, std::function<void()> body, const LogNames& names) {
  try {
    thread = std::jthread(std::move(body));
    return rc::ok;
  } catch (const std::system_error&) {
    return nb_log(rc::transport_thread_not_started, names, {}, rc::thread_not_started);
  }
}

LocalName::~LocalName() {
  const Code code = number_ != 0 ? lan_.delete_name(name_) : Code::ok;
  if (code != Code::ok && code != Code::name_has_sessions && code != Code::name_not_found) {
    log_command_failure({block_.owner->name, " ", block_.name}, Phrase::delete_name, code);
  }
}

Result LocalName::start() {
  const LogNames names{block_.owner->name, " ", block_.name};
  if (const Code code = lan_.add_name(name_, number_); code != Code::ok) {
    return log_command_failure(names, Phrase::add_name, code);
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
  std::vector<std::byte> buffer(lan_.buffer_size());
  for (;;) {
    const Arrival arrival = lan_.receive_any(number_, buffer);
    if (arrival.has_data() || arrival.ends_session()) {
      sessions_.receive(block_, arrival, buffer);
    } else if (arrival.code != Code::bad_session && arrival.code != Code::busy) {
      const bool deleted = arrival.code == Code::name_deleted || arrival.code == Code::bad_name_number;
      if (!deleted) log_command_failure({block_.name}, Phrase::receive_any, arrival.code);
      return;
    }
  }
}

void LocalName::accept_all() {
  for (int failures = 0; failures < most_listen_failures;) {
    const Arrival call = lan_.listen(name_);
    if (call.code == Code::ok) {
      if (!sessions_.accept(block_, call)) return;
      failures = 0;
      continue;
    }
    if (call.code == Code::name_deleted || call.code == Code::name_not_found) return;
    log_command_failure({block_.name, name_.view(), call.caller.view()}, Phrase::listen, call.code);
    if (is_shortage(call.code)) {
      DosSleep(shortage_pause);
    } else if (call.code != Code::session_broken) {
      ++failures;
    }
  }
}

void LocalName::thread_ended() {
  if (++ended_threads_ == thread_count && block_.started()) on_failure_();
}

}  // namespace qel::transport
