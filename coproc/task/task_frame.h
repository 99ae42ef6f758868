// What the three co-processor tasks share around their own logic: the task header and parameter area that
// the environment reads and fills, the start-up that turns the parameter line into the arguments of the
// task's main routine, the command handler, and the wrappers of the environment's task services.
//
//   int main(int argc, char** argv) {
//     static coproc::TaskImage image(coproc::small_stack);
//     return coproc::run_task(image, argc, argv, QELXYZ00_MAIN);
//   }
#pragma once

#include <string>
#include <vector>

#include "platform/coprocessor/environment.h"
#include "qel/far.h"
#include "qel/fields.h"

namespace qel::coproc {

inline constexpr std::uint16_t task_signature = 0x5ACC;
inline constexpr std::uint8_t header_version = 5;
inline constexpr std::uint16_t small_stack = 0x1000, large_stack = 0x2000;

struct TaskHeader {
  Bytes<4> link;
  U8 task_number;  // given by the environment
  Bytes<1> reserved_5;
  U16 signature;
  U8 version;
  Bytes<1> reserved_9;
  Far<void> command_handler;
  Far<void> start_entry;
  Far<void> stack_base;
  U16 stack_size;
};
QEL_ASSERT_SIZE(TaskHeader, 24);
QEL_ASSERT_OFFSET(TaskHeader, task_number, 4);
QEL_ASSERT_OFFSET(TaskHeader, command_handler, 10);
QEL_ASSERT_OFFSET(TaskHeader, stack_size, 22);

inline constexpr std::size_t parameter_area_size = 128;
inline constexpr char end_of_line = '\r';

// The start of a task's data: the header, and the line that whoever starts the task leaves for it.
struct TaskData {
  TaskHeader header;
  Bytes<4> reserved_24;
  Bytes<parameter_area_size> parameter_area;
};
QEL_ASSERT_SIZE(TaskData, 156);
QEL_ASSERT_OFFSET(TaskData, parameter_area, 0x1C);

// An entry of the table that the environment hands the command handler.
struct CommandEntry {
  Bytes<5> reserved_0;
  U8 status;
  Bytes<36> reserved_6;
};
QEL_ASSERT_SIZE(CommandEntry, 42);
inline constexpr std::uint8_t command_taken = 0x81;

// Four far pointers: the environment's interface block, the task's entries of its two tables, and the
// task's own header.
struct TaskAddressBlock {
  Far<void> interface_block;
  Far<void> word_entry;
  Far<void> table_entry;
  Far<TaskHeader> header;
};
QEL_ASSERT_SIZE(TaskAddressBlock, 16);

using TaskMain = int (*)(int argc, char** argv);

class TaskImage {
 public:
  explicit TaskImage(std::uint16_t stack_size);
  TaskImage(const TaskImage&) = delete;
  TaskImage& operator=(const TaskImage&) = delete;

  TaskData& data() { return data_; }
  std::uint8_t task_number() const { return data_.header.task_number; }
  bool probed() const { return probed_; }

  // The start-up: probe, arguments from the parameter area, the main routine, and the end. Never returns.
  [[noreturn]] void start(TaskMain main);
  // What the environment calls with its table of `count` entries.
  void command(std::uint16_t count, CommandEntry* entries);

 private:
  TaskData data_;
  std::vector<std::uint8_t> stack_;
  bool probed_ = false;
};

// The image of the running task, once run_task() has loaded it.
TaskImage& running_task();

// What the environment does to start a task in this process: it gives the task its number, puts the
// process's command line into the parameter area, program name first, and enters the start-up.
[[noreturn]] int run_task(TaskImage& image, int argc, char** argv, TaskMain main);

// The arguments that a parameter line holds, as the language's run-time splits a command line.
std::vector<std::string> split_parameter_line(ByteView line);
// The line for a list of arguments, cut to the area, ending with a carriage return.
void fill_parameter_area(TaskData& data, const std::vector<std::string>& arguments);

// The wrappers of the task services: 0 or the service's error code.
std::uint16_t env_service_48(std::uint8_t argument);
std::uint16_t env_stop_task(std::uint8_t task);
void get_task_addresses(TaskAddressBlock* block);
[[noreturn]] void task_end_3b();
[[noreturn]] void task_end_3d();

}  // namespace qel::coproc
