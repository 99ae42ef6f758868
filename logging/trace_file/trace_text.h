// Trace records as text, for printers and for the trace screen.
#pragma once

#include <string>

#include "qel/log_utilities.h"
#include "qel/resource.h"

namespace qel::logging {

inline constexpr std::size_t dump_line_bytes = 16;

struct DumpStyle {
  bool blanks_between_bytes = false;
  char split_mark = '\v';  // for each half of a double-byte character that two lines share
};

struct DumpLine {
  std::string hexadecimal, characters;
};

// At most `count` of the bytes from `offset` on. Those before them tell where double-byte characters begin.
DumpLine DBCS_Display(ByteView bytes, std::size_t offset, std::size_t count, DumpStyle style = {});

// The pages of a trace listing or, record by record, of the running trace.
class TracePrinter {
 public:
  enum class Form { running_trace, listing };

  // A label that is missing is logged in the name of `resource`, and left out.
  TracePrinter(const Resource& resource, Form form) : resource_(resource), form_(form) {}

  std::string banner(std::string_view file, std::string_view directory) const;
  // `index` is shown in a listing only.
  std::string record(const TraceRecordHeader& header, ByteView captured, unsigned index = 0) const;

 private:
  enum class Label : std::uint16_t;
  std::string text(Label label) const;

  const Resource& resource_;
  Form form_;
};

}  // namespace qel::logging
