// The traced file operations of the distribution programs, on file fields: a directory, a blank and the
// file's name, or a whole path; anything from " -" or "/" on is an option. Paths are system paths, which
// platform/files maps to the node's drives and keeps inside them.
#pragma once

#include <optional>
#include <string>

#include "distribution/support/context.h"
#include "platform/files/file.h"

namespace qel::distribution {

// A file that a transfer reads or writes, from its start on.
struct OpenFile {
  platform::File file;
  std::uint64_t offset = 0;
  bool writing = false;
};

// The path that a file field names; empty when it names none, as a field that begins with "/" does.
std::string path_of(std::string_view file_field);
// True when the field asks for a text transfer (" /T" or " -T").
bool is_text_transfer(std::string_view file_field);

// "r" and "rb" read; any other mode writes the file afresh.
void TOPENF(Context& context, std::string_view mode, std::string_view file_field,
            std::optional<OpenFile>& opened, int attempts);
// Closes once, after bringing written data to the disk; 3331 when that fails.
void DFCLOS(Context& context, std::optional<OpenFile>& opened);
// Fills the buffer unless the file ends, so a short count means the last block. Text and binary transfers
// are alike: bytes are copied unchanged.
std::size_t DFREAD(Context& context, OpenFile& opened, ByteSpan buffer, bool text);
void DFWRIT(Context& context, OpenFile& opened, ByteView data, bool text);
void DFDELETE(Context& context, std::string_view file_field, int attempts);
// Replaces the target by the source in one step; the old target stays until then.
void DFMOVE(Context& context, std::string_view source_path, std::string_view target_field, int attempts);
// Makes a new, empty file in the root of the target's drive, which no other transfer shares, and gives its
// path; empty after a failure (3341).
std::string DTEMPF(Context& context, std::string_view target_field);

}  // namespace qel::distribution
