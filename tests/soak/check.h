// Judging what the nodes hold against what the clients' journals say was acknowledged.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qel::soak {

// Operation names, by node.
using Acknowledged = std::map<std::string, std::set<std::string>>;

struct Journals {
  Acknowledged queue, file, request, spool;
  Acknowledged queue_deletes, file_deletes;
  Acknowledged queue_deletes_tried, file_deletes_tried;
  std::vector<std::string> never;  // the "!" lines
};
Journals read_journals(const std::vector<std::filesystem::path>& files);

// What one node holds, by operation name.
using Stored = std::map<std::string, std::string>;

class Findings {
 public:
  void lose(const std::string& what) { note(lost_, what); }
  void corrupt(const std::string& what) { note(corrupt_, what); }
  std::size_t lost() const { return lost_; }
  std::size_t corrupt() const { return corrupt_; }

 private:
  void note(std::size_t& counter, const std::string& what);

  std::size_t lost_ = 0, corrupt_ = 0, noted_ = 0;
};

// Each name that was added and not deleted must be stored, none that was deleted may be, and whatever is
// stored must be what its name says.
void check_stored(const std::set<std::string>& added, const std::set<std::string>& tried,
                  const std::set<std::string>& deleted, const Stored& stored,
                  const std::function<std::string(std::string_view)>& expected, std::string_view what,
                  Findings& findings);

// The jobs that a printer's output holds whole. Each job starts with its own mark, and one that was cut
// off is printed again from its start; whatever else is there is corrupt.
std::set<std::string> printed_jobs(std::string_view output, Findings* findings = nullptr);
void check_printed(const std::set<std::string>& acknowledged, std::string_view output, std::string_view node,
                   Findings& findings);

}  // namespace qel::soak
