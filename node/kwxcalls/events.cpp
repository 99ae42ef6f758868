/*
 * Turns lines of a named pipe into condition bits and waiting events, and hands those events to a
 * handler on a thread of its own. The thread sleeps in poll until the pipe has data or wake()
 * raises the eventfd, which callers do after a change that may make an event deliverable. The
 * mutex guards the state that callers and the thread share.
 */
#include "node/kwxcalls/events.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <utility>

#include "platform/core/node.h"

namespace qel::kwx {
namespace {

// Characters beyond this are dropped up to the end of the line.
constexpr std::size_t longest_line = 256;

constexpr Word bit(Word event) { return 1U << event; }

// Open for writing too, so that it has no end when a writer goes.
int open_pipe() {
  const char* directory = std::getenv(platform::node_variable);
  if (!directory) return -1;
  const std::string path = std::string(directory) + "/" + event_pipe;
  // The result is ignored because the pipe may exist already; the check below decides whether the
  // path is a pipe.
  mkfifo(path.c_str(), S_IRUSR | S_IWUSR);
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !S_ISFIFO(status.st_mode)) return -1;
  // Without O_NONBLOCK, read_pipe would hang once the pipe is empty.
  return open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace

// Without both descriptors no thread starts, and set_handler reports this as no_event_pipe.
Events::Events() : pipe_(open_pipe()), wake_up_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (pipe_ && wake_up_) thread_ = std::jthread([this](const std::stop_token& stop) { run(stop); });
}

// The stop must be requested before the wake-up, or the thread could go back to an endless poll.
// As the last member, thread_ is joined before what it uses is destroyed.
Events::~Events() {
  thread_.request_stop();
  wake();
}

void Events::wake() const { eventfd_write(wake_up_.get(), 1); }

void Events::run(const std::stop_token& stop) {
  pollfd sources[] = {{pipe_.get(), POLLIN}, {wake_up_.get(), POLLIN}};
  while (!stop.stop_requested()) {
    if (deliver_one()) continue;
    poll(sources, std::size(sources), -1);
    eventfd_t count = 0;
    // Resets the counter. A wake() between deliver_one and poll is not lost, since the counter
    // stays raised until here.
    eventfd_read(wake_up_.get(), &count);
    const std::scoped_lock lock(mutex_);
    read_pipe();
  }
}

// The caller holds mutex_. An unfinished line stays in unread_ for the next call.
void Events::read_pipe() {
  for (char character = 0; read(pipe_.get(), &character, 1) == 1;) {
    if (character != '\n') {
      if (unread_.size() < longest_line) unread_ += character;
      continue;
    }
    const std::string line = std::exchange(unread_, {});
    // This start value sends an empty line or a number too large for a Word to the message
    // handler, as from_chars then leaves it unchanged. "12" sets bit 12, and "16" is a message.
    Word event = event_count;
    if (std::from_chars(line.data(), line.data() + line.size(), event).ptr == line.data() + line.size() &&
        event < event_count) {
      conditions_ |= bit(event);
      if (std::ranges::count(waiting_, event) == 0) waiting_.push_back(event);
    } else if (message_handler_) {
      message_handler_(line.c_str());
    }
  }
}

// Takes the oldest enabled event and passes over disabled ones, which keep their place.
bool Events::deliver_one() {
  const std::scoped_lock lock(mutex_);
  const auto next =
      std::ranges::find_if(waiting_, [this](Word event) { return (enabled_ & bit(event)) != 0; });
  if (!handler_ || next == waiting_.end()) return false;
  last_event_ = *next;
  waiting_.erase(next);
  // The slot is emptied before the call, so that a handler can register itself again from within.
  std::exchange(handler_, nullptr)(last_event_);
  return true;
}

Word Events::set_handler(std::function<void(Word)> handler) {
  if (!thread_.joinable()) return no_event_pipe;
  const std::scoped_lock lock(mutex_);
  handler_ = std::move(handler);
  wake();
  return 0;
}

Word Events::set_message_handler(MessageHandler handler) {
  const std::scoped_lock lock(mutex_);
  message_handler_ = handler;
  return 0;
}

Word Events::enable(Word event, bool on) {
  if (event != all_events && event >= event_count) return bad_argument;
  const Word bits = event == all_events ? all_events : bit(event);
  const std::scoped_lock lock(mutex_);
  // With all_events the argument itself is the mask, 0xFFFF.
  enabled_ = on ? enabled_ | bits : enabled_ & ~bits;
  wake();
  return 0;
}

Word Events::read_status(Word& enabled, Word& conditions) {
  const std::scoped_lock lock(mutex_);
  read_pipe();
  // Lines read here no longer wake the thread through the pipe, so it must be told of the events
  // they queued.
  wake();
  enabled = enabled_;
  conditions = conditions_;
  return 0;
}

Word Events::write_status(Word conditions) {
  const std::scoped_lock lock(mutex_);
  conditions_ = conditions;
  std::erase_if(waiting_, [conditions](Word event) { return (conditions & bit(event)) == 0; });
  return 0;
}

// Changes the bit alone: no event is queued or dropped.
Word Events::write_condition(Word event, bool on) {
  if (event >= event_count) return bad_argument;
  const std::scoped_lock lock(mutex_);
  conditions_ = on ? conditions_ | bit(event) : conditions_ & ~bit(event);
  return 0;
}

Word Events::last_event() {
  const std::scoped_lock lock(mutex_);
  return last_event_;
}

}  // namespace qel::kwx
