/*
 * Reads the command line, listens on a Unix socket in the node's run directory and creates the
 * shared segment that shows callers it is ready. Each accepted connection goes to a detached
 * thread of its own, while the main loop waits for the next caller or a stop signal. The threads
 * share one open file and the mutex that guards it. The socket listens before the segment shows
 * ready, so a caller that sees the segment can already connect.
 */
#include "platform/wubkspc/receiver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/core/file_descriptor.h"
#include "platform/core/node.h"
#include "platform/segments/segments.h"
#include "platform/wubkspc/connection.h"
#include "platform/wubva00/wubva00.h"
#include "qel/semaphores.h"

namespace qel::host_product {
namespace {

using platform::FileDescriptor;

// The whole text must be one decimal number from 0 to `most`: empty text, a sign, a space or
// trailing characters give nothing. With `most` 255, "96" gives 96 and "256" gives nothing.
std::optional<unsigned> number(std::string_view text, unsigned most) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > most) return std::nullopt;
  return value;
}

// The first three values must fit a byte, the later ones 16 bits. "8,98,96,1,2,3" gives digits 8,
// 98, 96 and words 1, 2, 3; with three values the words stay zero.
std::optional<WireAnswer> refusal(std::string_view list) {
  std::vector<unsigned> values;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const auto value = number(list.substr(0, comma), values.size() < 3 ? 0xFF : 0xFFFF);
    if (!value) return std::nullopt;
    values.push_back(*value);
    list = comma == std::string_view::npos ? "" : list.substr(comma + 1);
  }
  if (values.size() != 3 && values.size() != 6) return std::nullopt;
  WireAnswer answer{};
  for (std::size_t i = 0; i < 3; ++i) answer.digits[i] = static_cast<std::uint8_t>(values[i]);
  for (std::size_t i = 3; i < values.size(); ++i) answer.words[i - 3] = static_cast<std::uint16_t>(values[i]);
  // An answer of zeros means accepted on the wire, so it cannot serve as a refusal.
  if (answer.accepted()) return std::nullopt;
  return answer;
}

// Global because a signal handler is given nothing but the signal's number. The handler writes to
// end 1, and the main loop polls end 0.
int stop_signal_pipe[2] = {-1, -1};

// Does no more than write(), which is allowed in a signal handler. The byte stays in the pipe, so
// a signal that comes between two polls still ends the loop.
void on_stop_signal(int) {
  const char byte = 0;
  [[maybe_unused]] const ssize_t ignored = write(stop_signal_pipe[1], &byte, 1);
}

FileDescriptor listen_at(const std::string& path) {
  sockaddr_un address{.sun_family = AF_UNIX};
  // A path as long as sun_path would leave no room for its terminating zero.
  if (path.size() >= sizeof address.sun_path) return {};
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  FileDescriptor listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // A receiver that was killed leaves its socket file behind, and bind() fails while the name
  // exists.
  unlink(path.c_str());
  if (!listener || bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener.get(), 16) != 0) {
    return {};
  }
  return listener;
}

}  // namespace

std::optional<ReceiverOptions> receiver_options(const std::vector<std::string_view>& arguments) {
  ReceiverOptions options;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string_view argument = arguments[index];
    if (argument == "--refuse" && index + 1 < arguments.size()) {
      const auto answer = refusal(arguments[++index]);
      if (!answer) return std::nullopt;
      options.answer_to_sends = *answer;
    } else if (!argument.starts_with("-") && options.file.empty()) {
      options.file = argument;
    } else {
      return std::nullopt;
    }
  }
  if (options.file.empty()) return std::nullopt;
  return options;
}

// Destination 'H' with the bytes 06 00 AB gives "H 0600AB" and a newline. The casts to unsigned
// char keep bytes from 0x80 up from becoming negative indexes where char is signed.
std::string file_line(char destination, std::string_view vector) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string line{destination, ' '};
  for (const char c : vector) {
    line += digits[static_cast<unsigned char>(c) >> 4];
    line += digits[static_cast<unsigned char>(c) & 0xF];
  }
  return line + "\n";
}

// Gives 2 for an unusable command line or an unset node variable, 1 when setting up fails, and 0
// after a stop signal.
int run_receiver(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const std::optional<ReceiverOptions> options = receiver_options(arguments);
  const char* node_directory = std::getenv(platform::node_variable);
  if (!options || !node_directory) {
    std::fputs("usage: QEL_NODE=NODE wubkspc FILE [--refuse DIGIT,DIGIT,DIGIT[,WORD,WORD,WORD]]\n", stderr);
    return 2;
  }
  std::FILE* file = std::fopen(options->file.c_str(), "a");
  if (!file) {
    std::perror(options->file.c_str());
    return 1;
  }
  const std::string run = platform::run_directory(node_directory);
  std::filesystem::create_directories(run);
  // Set explicitly because create_directories leaves the mode to the umask and does not touch a
  // directory that exists.
  chmod(run.c_str(), 0700);
  const std::string path = run + "/" + socket_name;

  // The pipe must exist before the handlers are installed, since they write to it.
  if (pipe2(stop_signal_pipe, O_CLOEXEC) != 0) return 1;
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  const FileDescriptor listener = listen_at(path);
  if (!listener) {
    std::fprintf(stderr, "wubkspc: cannot listen at %s\n", path.c_str());
    return 1;
  }
  Selector selector = 0;
  if (const Result failure = DosAllocShrSeg(segment_size, segment_name, &selector)) {
    std::fprintf(stderr, "wubkspc: cannot make %s (%u)\n", segment_name, unsigned{failure});
    unlink(path.c_str());
    return 1;
  }
  auto* segment = static_cast<std::byte*>(segment_address(selector));
  DosSemSet(reinterpret_cast<Event*>(segment + first_ready));
  DosSemSet(reinterpret_cast<Event*>(segment + second_ready));
  std::printf("wubkspc: taking alerts at %s into %s\n", path.c_str(), options->file.c_str());
  std::fflush(stdout);

  std::mutex file_lock;
  // The lock keeps lines from different connections whole, and the flush hands each line to the
  // system before the call returns.
  const auto keep = [&](char destination, std::string_view vector) {
    std::scoped_lock lock(file_lock);
    std::fputs(file_line(destination, vector).c_str(), file);
    std::fflush(file);
  };
  for (;;) {
    pollfd waits[2] = {{listener.get(), POLLIN, 0}, {stop_signal_pipe[0], POLLIN, 0}};
    if (poll(waits, 2, -1) < 0) {
      // The handler's byte is already in the pipe, so the next poll sees it.
      if (errno == EINTR) continue;
      break;
    }
    if (waits[1].revents != 0) break;
    if ((waits[0].revents & POLLIN) == 0) continue;
    const int connection = accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    // The thread owns the connection and closes it when the conversation ends. Its copy of `keep`
    // still refers to the one mutex and file.
    std::thread([connection, keep, answer = options->answer_to_sends] {
      const FileDescriptor owned(connection);
      serve_connection(owned.get(), answer, keep);
    }).detach();
  }
  DosFreeSeg(selector);
  unlink(path.c_str());
  std::fclose(file);
  return 0;
}

}  // namespace qel::host_product
