/*
 * Runs one task inside an ordinary process. run_task() stores the image in `loaded`, gives it a
 * number and a parameter line, and enters start(), which turns that line back into arguments,
 * calls the main routine and ends the task. The entry points in the header are plain functions
 * without an object, so they reach the image through running_task(), as the ending services do.
 * `loaded` must therefore be set before any of them runs.
 */
#include "coproc/task/task_frame.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qel::coproc {
namespace {

namespace env = platform::coprocessor;

TaskImage* loaded = nullptr;

void command_handler_entry(std::uint16_t count, CommandEntry* entries) {
  running_task().command(count, entries);
}
[[noreturn]] void start_entry() { running_task().start(nullptr); }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// The header gets the address of the stack vector's buffer, so that vector must not be resized
// afterwards. The task number stays unset until run_task().
TaskImage::TaskImage(std::uint16_t stack_size) : stack_(stack_size) {
  TaskHeader& header = data_.header;
  header.signature = task_signature;
  header.version = header_version;
  header.command_handler = reinterpret_cast<void*>(&command_handler_entry);
  header.start_entry = reinterpret_cast<void*>(&start_entry);
  header.stack_base = stack_.data();
  header.stack_size = stack_size;
  // An area that nobody fills reads as an empty line, which gives no arguments.
  std::fill(std::begin(data_.parameter_area.bytes), std::end(data_.parameter_area.bytes),
            std::byte{end_of_line});
}

void TaskImage::start(TaskMain main) {
  std::uint8_t answer = 0;
  // Answers 0x00 and 0x80 to 0xFF count as a probe that succeeded, 0x01 to 0x7F do not. command()
  // depends on the outcome.
  probed_ = env::probe(answer) && (answer == 0 || (answer & 0x80) != 0);
  std::vector<std::string> arguments = split_parameter_line(data_.parameter_area.bytes);
  std::vector<char*> pointers;
  // The pointers lead into the strings of `arguments`, which must not change from here on.
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  env::set_exit_code(main ? main(static_cast<int>(arguments.size()), pointers.data()) : 0);
  // task_end_3b() does not return, so buffered output has to be written out before it.
  std::fflush(nullptr);
  task_end_3b();
}

void TaskImage::command(std::uint16_t count, CommandEntry* entries) {
  if (count != 0 && probed_) {
    for (std::uint16_t i = 0; i < count; ++i) entries[i].status = command_taken;
  } else {
    env::post_task(task_number(), env::PostCode::command);
  }
}

TaskImage& running_task() {
  // There is no image to fall back on before run_task(), so the process stops.
  if (!loaded) std::abort();
  return *loaded;
}

int run_task(TaskImage& image, int argc, char** argv, TaskMain main) {
  loaded = &image;
  image.data().header.task_number = env::start_task();
  fill_parameter_area(image.data(), std::vector<std::string>(argv, argv + argc));
  image.start(main);
}

// Blanks and tabs part the arguments and quotes group them; 2n backslashes before a quote stand for n and
// leave the quote its meaning, 2n + 1 for n and a quote; other backslashes stand for themselves.
std::vector<std::string> split_parameter_line(ByteView line) {
  std::string text;
  for (const std::byte b : line) {
    const char c = static_cast<char>(b);
    // A line with neither mark is read to the end of the view.
    if (c == end_of_line || c == '\0') break;
    text += c;
  }
  std::vector<std::string> arguments;
  std::size_t at = 0;
  for (;;) {
    while (at < text.size() && is_blank(text[at])) ++at;
    if (at == text.size()) return arguments;
    std::string argument;
    bool quoted = false;
    // A quote that is not closed takes in the rest of the line, blanks included.
    while (at < text.size() && (quoted || !is_blank(text[at]))) {
      std::size_t backslashes = 0;
      while (at < text.size() && text[at] == '\\') ++backslashes, ++at;
      if (at < text.size() && text[at] == '"') {
        // Three backslashes and a quote: 3 / 2 = 1 backslash is kept, and the odd one makes the
        // quote literal.
        argument.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          argument += '"';
        } else {
          quoted = !quoted;
        }
        ++at;
      } else {
        argument.append(backslashes, '\\');
        // After backslashes the next character waits for another round, so that a blank there
        // still ends an unquoted argument.
        if (backslashes == 0) argument += text[at++];
      }
    }
    arguments.push_back(std::move(argument));
  }
}

void fill_parameter_area(TaskData& data, const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    // An empty argument needs its quotes, or it would vanish when the line is split.
    const bool quote = argument.empty() || argument.find_first_of(" \t\"") != std::string::npos;
    if (!quote) {
      line += argument;
      continue;
    }
    line += '"';
    std::size_t backslashes = 0;
    for (const char c : argument) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
      backslashes = 0;
      line += c;
    }
    line.append(2 * backslashes, '\\');
    line += '"';
  }
  std::byte* area = data.parameter_area.bytes;
  // At most 127 characters are kept, which leaves the last byte of the area to the carriage
  // return.
  line.resize(std::min(line.size(), parameter_area_size - 1));
  std::fill(area, area + parameter_area_size, std::byte{end_of_line});
  std::memcpy(area, line.data(), line.size());
}

std::uint16_t env_service_48(std::uint8_t argument) {
  return env::task_service(env::TaskFunction::set_up, argument);
}

std::uint16_t env_stop_task(std::uint8_t task) {
  return env::task_service(env::TaskFunction::end_task, task);
}

// Apart from the header, the pointers are cleared.
void get_task_addresses(TaskAddressBlock* block) {
  *block = {};
  block->header = &running_task().data().header;
}

void task_end_3b() {
  env::task_service(env::TaskFunction::end_own_task, running_task().task_number());
  // Keeps the promise not to return should the service come back; pause() returns after a signal
  // handler, hence the loop.
  for (;;) pause();
}

void task_end_3d() {
  env::task_service(env::TaskFunction::abort_own_task, running_task().task_number());
  for (;;) pause();
}

}  // namespace qel::coproc
