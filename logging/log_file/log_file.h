// The base-logger file: a header and a ring of records. Only the base logger writes it; readers take no lock.
#pragma once

#include <vector>

#include "platform/files/file.h"
#include "qel/log_utilities.h"
#include "qel/logging/msg.h"

namespace qel::logging {

// As wide as a record, so that slot n (from 1) lies at n times that width.
struct LogFileHeader {
  static constexpr std::string_view own_signature = "QELBLR00";

  NodeName top_node = "";
  NodeName node = "";
  Text<2> reserved_16 = "";
  U16 wrapped;
  U32 last_write;
  U32 slots;
  U32 write_offset = sizeof(LogRecord);
  Text<9> signature = Text<9>::terminated(own_signature);
  Text<199> reserved_41 = "";
};
QEL_ASSERT_SIZE(LogFileHeader, sizeof(LogRecord));
QEL_ASSERT_OFFSET(LogFileHeader, signature, 32);

// The path of a file in the node's directory.
std::string in_node_directory(std::string_view name);
// The path of this node's base-logger file.
std::string log_file_path();

class LogWriter {
 public:
  // `slots` counts only when the file has to be created.
  Result open(const std::string& path, std::uint16_t slots);
  Result append(const LogRecord& record, const NodeName& top_node, const NodeName& node);
  // False when what was written may not have reached the disk.
  bool close();

  const LogFileHeader& header() const { return header_; }

 private:
  platform::File file_;
  LogFileHeader header_;
};

// Carries out one of the four reading functions. `position` is the offset behind the record read last, or
// 0; it and `record` stay as they are where there is nothing more to read. Success is one of 567 to 571.
Result read_log_record(const std::string& path, LogFunction function, U32& position, LogRecord& record);

// Oldest first; rc::file_is_empty when there is none.
Result read_whole_log(const std::string& path, std::vector<LogRecord>& records);

// The lines of a record for a printer: each cut to 79 characters and followed by `line_end`.
std::string printed_lines(const LogRecord& record, std::string_view line_end);

}  // namespace qel::logging
