#include "distribution/support/files.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>

#include "qel/common.h"
#include "qel/distribution/msg.h"

namespace qel::distribution {
namespace {

std::string_view before(std::string_view text, std::string_view mark) {
  const std::size_t at = text.find(mark);
  return at == std::string_view::npos ? text : text.substr(0, at);
}

// The next token after skipping leading delimiters, as a tokeniser gives it.
std::string_view next_token(std::string_view& rest, std::string_view delimiters) {
  const std::size_t start = rest.find_first_not_of(delimiters);
  if (start == std::string_view::npos) {
    rest = {};
    return {};
  }
  rest.remove_prefix(start);
  const std::size_t end = rest.find_first_of(delimiters);
  const std::string_view token = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return token;
}

std::string_view first_word(std::string_view field) {
  std::string_view rest = field;
  return next_token(rest, " ");
}

bool is_read_mode(std::string_view mode) { return mode == "r" || mode == "rb"; }

}  // namespace

std::string path_of(std::string_view file_field) {
  std::string_view text = significant(file_field);
  text = before(text, " -");
  text = before(text, "/");
  std::string_view rest = text;
  const std::string_view directory = next_token(rest, " ");
  const std::string_view name = next_token(rest, " .");
  const std::string_view extension = next_token(rest, " /");
  if (name.empty()) return std::string(directory);
  return make_path(directory, name, extension);
}

bool is_text_transfer(std::string_view file_field) {
  const std::string_view text = significant(file_field);
  for (const std::string_view option : {" /T", " -T", " /t", " -t"}) {
    if (text.find(option) != std::string_view::npos) return true;
  }
  return false;
}

void TOPENF(Context& context, std::string_view mode, std::string_view file_field,
            std::optional<OpenFile>& opened, int attempts) {
  const Traced traced(context, TraceId::TOPENF);
  if (context.failed()) return;
  const std::string path = path_of(file_field);
  const bool reading = is_read_mode(mode);
  for (; attempts > 0 && !path.empty(); --attempts) {
    platform::File file =
        platform::File::open(path, reading ? platform::OpenMode::read : platform::OpenMode::replace);
    if (file) {
      opened.emplace(OpenFile{std::move(file), 0, !reading});
      return;
    }
  }
  context.fail_with(msg::open_failed);
}

void DFCLOS(Context& context, std::optional<OpenFile>& opened) {
  const Traced traced(context, TraceId::DFCLOS);
  if (context.failed() || !opened) return;
  const bool synced = !opened->writing || opened->file.sync();
  opened.reset();
  if (!synced) context.fail_with(msg::close_failed);
}

std::size_t DFREAD(Context& context, OpenFile& opened, ByteSpan buffer, bool) {
  const Traced traced(context, TraceId::DFREAD);
  if (context.failed()) return 0;
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const std::optional<std::size_t> count = opened.file.read_at(opened.offset, buffer.subspan(filled));
    if (!count) {
      context.fail_with(msg::read_failed);
      return filled;
    }
    if (*count == 0) break;
    filled += *count;
    opened.offset += *count;
  }
  return filled;
}

void DFWRIT(Context& context, OpenFile& opened, ByteView data, bool) {
  const Traced traced(context, TraceId::DFWRIT);
  if (context.failed()) return;
  if (!opened.file.write_at(opened.offset, data)) {
    context.fail_with(msg::write_failed);
    return;
  }
  opened.offset += data.size();
}

void DFDELETE(Context& context, std::string_view file_field, int attempts) {
  const Traced traced(context, TraceId::DFDELETE);
  if (context.failed()) return;
  const std::string path = path_of(file_field);
  for (; attempts > 0 && !path.empty(); --attempts) {
    if (platform::remove_file(path)) return;
  }
  context.fail_with(msg::delete_failed);
}

void DFMOVE(Context& context, std::string_view source_path, std::string_view target_field, int attempts) {
  const Traced traced(context, TraceId::DFMOVE);
  if (context.failed()) return;
  const std::string source(first_word(source_path));
  const std::string target = path_of(target_field);
  for (; attempts > 0 && !source.empty() && !target.empty(); --attempts) {
    if (platform::rename_file(source, target)) return;
  }
  context.fail_with(msg::move_failed);
}

std::string DTEMPF(Context& context, std::string_view target_field) {
  const Traced traced(context, TraceId::DTEMPF);
  if (context.failed()) return {};
  const std::string_view directory = first_word(target_field);
  const std::string_view drive = directory.find(':') != std::string_view::npos ? directory.substr(0, 2) : "";
  static const std::uint32_t seed = std::random_device()();
  static std::atomic<std::uint32_t> made{0};
  constexpr int tries = 16;
  for (int attempt = 0; attempt < tries; ++attempt) {
    const auto clock =
        static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const std::uint32_t unique = seed ^ clock ^ (++made << 20);
    char name[16];
    std::snprintf(name, sizeof name, "DT%06X", unique & 0xFFFFFF);
    std::string path = std::string(drive) + "\\" + name;
    if (platform::File::open(path, platform::OpenMode::create_new)) return path;
    if (errno != EEXIST) break;
  }
  context.fail_with(msg::no_temporary_name);
  return {};
}

}  // namespace qel::distribution
