/*
 * Turns the clients' journals into sets of acknowledged names and holds them against what the
 * nodes stored and printed. Journal lines are sorted by their leading letter into one map per
 * kind, and from there a node's sets go to the checks. The expected contents are worked out again
 * from the name alone, so no copy of the data has to be kept. What does not fit goes to a
 * Findings, which counts it as lost or corrupt and prints the first few.
 */
#include "tests/soak/check.h"

#include <cstdio>
#include <fstream>

#include "tests/soak/traffic.h"

namespace qel::soak {
namespace {

// The first limits printed findings, not counted ones. The second counts input bytes: 80
// unprintable bytes show as 320 characters.
constexpr std::size_t most_notes = 40, longest_shown = 80;

// Newlines and binary bytes come out as codes such as \x0a, so a finding stays on one line.
std::string shown(std::string_view bytes) {
  std::string text;
  for (const char byte : bytes.substr(0, longest_shown)) {
    if (byte >= ' ' && byte <= '~') {
      text += byte;
    } else {
      char code[8];
      // Without the cast a negative char would be widened to eight hex digits and overrun the two
      // that are meant.
      std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned char>(byte));
      text += code;
    }
  }
  return bytes.size() > longest_shown ? text + "..." : text;
}

}  // namespace

// A file that cannot be opened adds nothing. Names go into sets, so one that is journalled twice
// counts once.
Journals read_journals(const std::vector<std::filesystem::path>& files) {
  Journals journals;
  const std::map<char, Acknowledged*> kinds = {{'Q', &journals.queue},
                                               {'F', &journals.file},
                                               {'R', &journals.request},
                                               {'S', &journals.spool},
                                               {'X', &journals.queue_deletes},
                                               {'Y', &journals.file_deletes},
                                               {'x', &journals.queue_deletes_tried},
                                               {'y', &journals.file_deletes_tried}};
  for (const std::filesystem::path& file : files) {
    std::ifstream input(file);
    for (std::string line; std::getline(input, line);) {
      if (line.starts_with("! ")) {
        journals.never.push_back(line.substr(2));
        continue;
      }
      // What was begun, and a generation's summary, say nothing that was acknowledged.
      if (line.size() > 2 && std::string_view("qfKkGg").find(line[0]) != std::string_view::npos &&
          line[1] == ' ')
        continue;
      // In "Q NODEA abc" the search from 2 finds the blank at 7, so the node is the 5 characters
      // from 2 and the name starts at 8.
      const std::size_t space = line.find(' ', 2);
      // An empty line is looked up as a blank, which is no kind, and is reported like any other
      // malformed line.
      const auto kind = kinds.find(line.empty() ? ' ' : line[0]);
      if (kind == kinds.end() || space == std::string::npos) {
        journals.never.push_back(file.filename().string() + " has the line \"" + line + '"');
        continue;
      }
      (*kind->second)[line.substr(2, space - 2)].insert(line.substr(space + 1));
    }
  }
  return journals;
}

void Findings::note(std::size_t& counter, const std::string& what) {
  ++counter;
  // Lost and corrupt findings share this one limit.
  if (++noted_ <= most_notes) std::fprintf(stderr, "%s\n", what.c_str());
}

void check_stored(const std::set<std::string>& added, const std::set<std::string>& tried,
                  const std::set<std::string>& deleted, const Stored& stored,
                  const std::function<std::string(std::string_view)>& expected, std::string_view what,
                  Findings& findings) {
  for (const std::string& name : added) {
    // A delete that was tried but not acknowledged may have taken effect or not, so either state
    // is accepted.
    if (!tried.contains(name) && !stored.contains(name)) findings.lose(std::string(what) + " lost " + name);
  }
  for (const std::string& name : deleted) {
    if (stored.contains(name)) findings.corrupt(std::string(what) + " still holds the deleted " + name);
  }
  // A stored name that was not acknowledged is no finding by itself, as an add may succeed without
  // its answer arriving; only its data is judged.
  for (const auto& [name, data] : stored) {
    if (data != expected(name)) {
      findings.corrupt(std::string(what) + " holds " + shown(name) + " as \"" + shown(data) + '"');
    }
  }
}

std::set<std::string> printed_jobs(std::string_view output, Findings* findings) {
  std::set<std::string> whole;
  const auto corrupt = [&](std::string_view piece) {
    if (findings) findings->corrupt("the printer printed \"" + shown(piece) + '"');
  };
  std::size_t start = output.find(job_start);
  // Without any mark this takes in the whole output, of which only line ends are accepted.
  if (output.substr(0, start).find_first_not_of("\r\n") != std::string_view::npos)
    corrupt(output.substr(0, start));
  while (start != std::string_view::npos) {
    const std::size_t next = output.find(job_start, start + 1);
    std::string_view piece = output.substr(start, next == std::string_view::npos ? next : next - start);
    start = next;
    // The printer ends each job with a line end.
    while (piece.ends_with('\n') || piece.ends_with('\r')) piece.remove_suffix(1);
    const std::size_t colon = piece.find(':');
    if (colon == std::string_view::npos) {
      // Cut off within the name.
      if (piece.find_first_not_of("qfrs0123456789-", 1) != std::string_view::npos) corrupt(piece);
      continue;
    }
    const std::string name(piece.substr(1, colon - 1));
    const std::string text = job_text(name);
    if (piece == text) {
      // A piece that is only the beginning of its text is a job that was cut off: neither whole
      // nor corrupt.
      whole.insert(name);
    } else if (!std::string_view(text).starts_with(piece)) {
      corrupt(piece);
    }
  }
  return whole;
}

void check_printed(const std::set<std::string>& acknowledged, std::string_view output, std::string_view node,
                   Findings& findings) {
  const std::set<std::string> whole = printed_jobs(output, &findings);
  for (const std::string& name : acknowledged) {
    if (!whole.contains(name))
      findings.lose("the printer of " + std::string(node) + " never printed " + name);
  }
}

}  // namespace qel::soak
