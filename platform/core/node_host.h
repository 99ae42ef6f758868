// The process that makes a node's core memory, admits the other processes to it and sees them end.
#pragma once

#include <map>
#include <mutex>
#include <thread>

#include "platform/core/file_descriptor.h"
#include "platform/core/node.h"

namespace qel::platform {

struct ProcessEnd {
  ProcessNumber process = 0;
  pid_t id = 0;
  // Known only for a launched program.
  int exit_code = 0;
  int signal = 0;
};

class NodeHost {
 public:
  // Both run on the host's watching thread and must not wait for anything in core memory: the death that
  // would free it could not be noticed meanwhile.
  struct Listener {
    std::function<void(const ProcessEnd&)> process_ended;
    std::function<void()> doorbell;
  };

  // Makes core memory, zeroed and fully reserved, and attaches this process to it. Throws
  // std::runtime_error when that fails or the node has a host already.
  NodeHost(std::string node_directory, std::size_t memory_size, const std::vector<Setting>& settings);
  ~NodeHost();

  // Lets other processes attach from now on.
  void open(Listener listener);
  // Stops calling the listener.
  void close();

  // Runs a program, without arguments, as a process of the node; false with errno set when that fails.
  // `entered` gets its number before it can attach. The program is killed when the calling thread ends.
  bool launch(const std::string& path, const std::function<void(ProcessNumber)>& entered);
  // Kills every launched program.
  void kill_all();
  // Kills one launched program, if it is still there.
  void kill(ProcessNumber number);

 private:
  struct Member {
    pid_t id = 0;
    FileDescriptor connection;
    FileDescriptor exit_notice;  // only for a launched program
  };

  void make_memory(std::size_t size, const std::vector<Setting>& settings);
  ProcessNumber enter(pid_t id);
  void watch();
  void admit();
  bool serve(ProcessNumber process, int ready);
  void declare_dead(const ProcessEnd& end);

  std::string directory_;
  FileDescriptor directory_lock_;
  FileDescriptor memory_;
  FileDescriptor listening_;
  FileDescriptor own_bell_, own_bell_pull_;
  Listener listener_;
  std::mutex mutex_;
  std::map<ProcessNumber, Member> members_;
  ProcessNumber last_number_ = 0;
  bool closing_ = false;
  std::thread watcher_;
};

// True while a host holds the node, even one that does not admit processes yet.
bool node_has_host(const std::string& node_directory);

}  // namespace qel::platform
