// The frame of a transaction program: its resource, the addresses of its data areas, a path of steps with
// error routines, and a text file read into an array of lines.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/qelcls07/errors.h"
#include "qel/core.h"

namespace qel::transaction {

extern "C" {
// TXESETAPIVARS fills these six addresses. TXEERROR writes through _TxeOutputCbPtr, so a code
// reaches the caller's output area only after that call was given one.
Far<void> _TxeInputCbPtr, _TxeOutputCbPtr, _TxeInputMsgPtr, _TxeReplyMsgPtr, _TxeInfilePtr, _TxeOutfilePtr;
}

namespace {

// The path that runs in this process.
struct PathState {
  // Points into the caller's own table, which is not copied, so the table must stay in place until
  // TXEEXECPATH returns.
  const PathEntry* entry = nullptr;
  std::uint16_t path_id = 0;
  std::uint16_t procedure = 0;
  bool running = false;
  std::uint16_t last_result = 0;
};
// One state serves the whole process, without a lock. A step must not start a path of its own,
// because the inner call would replace the entry that the outer loop works from.
PathState path;

// "NAMER" with "NODEB" gives "NAMER.NODEB". A null or empty suffix adds no dot, and a null name
// counts as empty.
std::string resource_name(const char* name, const char* suffix) {
  std::string resource = name ? name : "";
  if (suffix && suffix[0] != '\0') resource += std::string(".") + suffix;
  return resource;
}

constexpr std::uint16_t program_priority = 11;

// The block of a program that is its own caller and target.
struct OwnCall : Call {
  explicit OwnCall(const std::string& name) : Call(name, name, forever) {
    answer_wanted = 0;
    priority = program_priority;
    status_requested = 0;
    work_area = nullptr;
  }
};

}  // namespace

extern "C" {

void* TXESETAPIVARS(void* input_control, OutputControl* output_control, void* input_message,
                    char* reply_message, void* input_files, char* output_files) noexcept {
  _TxeInputCbPtr = input_control;
  _TxeOutputCbPtr = output_control;
  _TxeInputMsgPtr = input_message;
  _TxeReplyMsgPtr = reply_message;
  _TxeInfilePtr = input_files;
  _TxeOutfilePtr = output_files;
  // The fields not named here go back to their initial values, so an error code from earlier use
  // of the area does not stay behind.
  if (output_control) *output_control = {.word_2 = output_word_2};
  if (reply_message) reply_message[0] = '\0';
  if (output_files) output_files[0] = '\0';
  return output_files;
}

Result TXEEXECPATH(const PathEntry* table, std::uint16_t path_id, const void*, const void*) noexcept {
  if (!table) return rc::ok;
  path = {.entry = table, .path_id = path_id, .procedure = table->procedure, .running = true};
  while (path.running) {
    const PathEntry& entry = *path.entry;
    const auto step = reinterpret_cast<Step>(entry.step.get());
    // An entry without a step counts as one that returned 0, and the path moves on.
    path.last_result = step ? step() : 0;
    // A step that ended the path itself does not get its error routine called, whatever it
    // returned.
    if (path.last_result != 0 && path.running) {
      // The same step runs again, unless its error routine ends the path.
      if (const auto on_error = reinterpret_cast<ErrorRoutine>(entry.on_error.get()))
        on_error(path.last_result);
      continue;
    }
    // The entry moves on even after the last step, so it may now point past the table. That is why
    // the procedure is read from it only while the path still runs.
    ++path.entry;
    if (path.running) path.procedure = path.entry->procedure;
  }
  return rc::ok;
}

// Only clears the flag: the step or error routine that calls this still runs to its own return,
// and the loop stops after that.
Result TXEPATHALLDONE() noexcept {
  path.running = false;
  return rc::ok;
}

// Returns rc::ok and not the code, so a step that passes this result on reports success. The code
// itself is found in the output area.
Result TXEERROR(std::uint16_t code) noexcept {
  if (auto* output = static_cast<OutputControl*>(_TxeOutputCbPtr.get())) output->error = code;
  return TXEPATHALLDONE();
}

Result TXEGETCURRENTPATH(std::uint16_t* path_id) noexcept {
  if (path_id) *path_id = path.path_id;
  return rc::ok;
}

Result TXEINITCOMM(const char* name, const char* suffix) noexcept {
  const std::string resource = resource_name(name, suffix);
  OwnCall call(resource);
  if (QEL_INIT(&call) != rc::ok) return core_not_started(call.result);
  const Result result = QEL_INITIALIZE_RES(&call);
  // A refused start counts as success here and records no failure.
  if (result == rc::ok || result == rc::start_refused) return rc::ok;
  return failed(
      Category::core, call.result,
      "Error initializing ACB for Workstation " + resource + ".  QEL RC = " + std::to_string(result));
}

Result TXEENDCOMM(const char* name, const char* suffix) noexcept {
  OwnCall call(resource_name(name, suffix));
  // With no core running there is nothing to stop or purge, so that case is a success.
  if (QEL_INIT(&call) == rc::core_not_running) return rc::ok;
  // A failed stop is recorded but does not end the call: the purge is still tried, and its result
  // alone decides what is returned.
  if (QEL_STOP_RES(&call) != rc::ok) failed(Category::core, call.result, "Error stopping ACB");
  if (QEL_PURGE_RES(&call) != rc::ok) return failed(Category::core, call.result, "Error purging ACB");
  return rc::ok;
}

// Each element becomes a line padded with blanks and closed by a zero. With element_size 10, "ABC"
// is stored as ABC, six blanks and the zero, and a line of 20 characters takes three elements of
// 8, 8 and 4.
Result TXECOPYFILETOARRAY(char* array, std::uint16_t element_size, std::uint16_t elements, std::FILE* stream,
                          std::uint16_t* read) noexcept {
  // An element holds at least a character, its line end and a zero.
  if (element_size < 3 || !array || !stream)
    return failed(Category::library, local_error::array_too_small,
                  "Entire file could not be read, array too small.");
  std::vector<char> line;
  // The function is noexcept, so an exception from the allocation has to be caught here or it
  // would end the process.
  try {
    line.resize(element_size);
  } catch (...) {
    return failed(Category::library, local_error::no_line_buffer, "Error in  malloc in TxeCopyFileToArray");
  }
  std::uint16_t count = 0;
  while (count < elements) {
    char* element = array + std::size_t{count} * element_size;
    std::memset(element, ' ', element_size - 1u);
    element[element_size - 1] = '\0';
    // At most s - 2 characters; a longer line goes on in the next element.
    if (!std::fgets(line.data(), element_size - 1, stream)) break;
    std::size_t length = std::strlen(line.data());
    if (length > 0 && line[length - 1] == '\n') {
      // A line that fills the element exactly still has its line end in the stream. It is taken
      // here, or the next read would give an extra empty element. Any other character belongs to
      // the same line and goes back.
      --length;
    } else if (const int next = std::fgetc(stream); next != '\n' && next != EOF) {
      std::ungetc(next, stream);
    }
    // Copies the characters without the zero of fgets, so the blanks behind them stay.
    std::memcpy(element, line.data(), length);
    element[element_size - 1] = '\0';
    ++count;
  }
  // The count is set before the check for leftover text, so the caller has it even when the call
  // then fails as too small.
  if (read) *read = count;
  char rest[3];
  if (std::fgets(rest, sizeof rest, stream))
    return failed(Category::library, local_error::array_too_small,
                  "Entire file could not be read, array too small.");
  return rc::ok;
}

[[noreturn]] void TXEEXITAPPLICATION() noexcept { std::exit(1); }

Result SETSERVERID(std::uint32_t) noexcept { return rc::ok; }

}  // extern "C"

}  // namespace qel::transaction
