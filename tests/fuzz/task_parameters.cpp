// The parameter line that whoever starts a co-processor task leaves in its parameter area. Whatever it
// holds splits into arguments that, written back, split the same way again.
#include <cstdlib>

#include "coproc/task/task_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qel;
  using namespace qel::coproc;
  static TaskImage image(small_stack);
  const ByteView line(reinterpret_cast<const std::byte*>(data), std::min(size, parameter_area_size));
  const std::vector<std::string> arguments = split_parameter_line(line);
  fill_parameter_area(image.data(), arguments);
  std::string written;
  for (const std::string& argument : arguments) written += argument + " ";
  // A short line comes back unchanged, quotes and all; a long one may be cut.
  const bool fits = written.size() < parameter_area_size / 4;
  if (fits && split_parameter_line(image.data().parameter_area.bytes) != arguments) std::abort();
  return 0;
}
