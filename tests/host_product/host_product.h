// The stand-in host product's receiver as a process of a test, and what it has received.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qel::test {

struct ReceivedVector {
  char destination = 0;
  std::vector<unsigned char> bytes;
};

class HostProduct {
 public:
  // Does not start it. The file lies in a directory of the test's.
  explicit HostProduct(std::filesystem::path node_directory, std::filesystem::path file);
  ~HostProduct() { kill(); }
  HostProduct(const HostProduct&) = delete;
  HostProduct& operator=(const HostProduct&) = delete;

  // Returns once it takes alerts. `options` as its command line's, such as {"--refuse", "8,98,96"}.
  void start(std::vector<std::string> options = {});
  // An ordinary end, which frees its segment.
  void stop();
  // Leaves its segment and its socket behind.
  void kill();
  bool running() const { return process_ > 0; }

  std::vector<ReceivedVector> vectors() const;

 private:
  void wait_for_end();

  std::filesystem::path node_directory_;
  std::filesystem::path file_;
  pid_t process_ = 0;
};

}  // namespace qel::test
