// The three kinds of log entry that the base logger receives, read into one form.
#pragma once

#include <optional>
#include <vector>

#include "qel/logging/report.h"
#include "qel/resource.h"

namespace qel::logging {

// Each text begins with its identifier: the file's prefix and the text's number.
struct TextFile {
  static constexpr std::size_t prefix_length = 3, number_digits = 4;

  std::string path;
  std::string prefix;  // of the identifiers of its texts
};

struct TextFiles {
  TextFile operations, messages, inserts;
};

struct EntryInsert {
  std::string text;
  std::optional<std::uint16_t> message;  // from which the text is to be taken
};

struct Entry {
  MessageType type;
  std::optional<std::uint16_t> operation;
  std::uint16_t message = 0;
  char log_class = 0;
  RESNAME resource, origin, destination = "";
  bool central_copy = false;
  std::uint16_t number = 0;
  std::vector<EntryInsert> inserts;
  TextFiles files;
};

// Makes the logger's own reports about one message.
class Reporter {
 public:
  Reporter(const Resource& logger, MessageType type, const RESNAME& origin)
      : logger_(logger), type_(type), origin_(origin) {}

  void operator()(Result report, LogInsert insert, LogClass log_class = LogClass::error,
                  Result number = 0) const {
    logger_.log(type_, report, {log_class, origin_.view(), {}, number, {std::move(insert)}, false});
  }

 private:
  const Resource& logger_;
  MessageType type_;
  RESNAME origin_;
};

// Checks the node's own text files and finds their prefixes.
Result find_text_files(TextFiles& files);

// Fails for data that are too short, and, with a report, for a base-log request with unusable file names.
Result read_entry(const Resource& logger, const MessageHeader& message, const TextFiles& node_files,
                  Entry& entry);

// Levels and classes are letters.
constexpr char letter_of(LogClass log_class) { return static_cast<char>(log_class); }
// The level that admits nothing, which is also a class that no level admits.
inline constexpr char nothing_admitted = 'N';

// Whether a log, print or forwarding level lets entries of that class through.
constexpr bool admits(char level, char log_class) {
  constexpr std::string_view rising = "EWI";
  return rising.find(level) != rising.npos && rising.find(log_class) <= rising.find(level);
}

}  // namespace qel::logging
