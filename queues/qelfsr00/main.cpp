// QELFSR00, the record-file server.
#include "platform/files/paths.h"
#include "qel/resource.h"
#include "queues/qelfsr00/served_file.h"
#include "runtime/kernel/bare_requests.h"

namespace qel::queues {
namespace {

// Files stay open between requests, up to this many beside those that have locks.
constexpr std::size_t most_open_files = 32;

// Keeps one ServedFile for each path in use, and with it that file's locks and counters. Requests
// arrive as bare blocks and are completed in place, and notices of ended processes arrive as
// messages.
class FileServer : public Server {
 public:
  FileServer() : Server("QELFSR00.QELNODE") {}

 private:
  Result on_start(const Start&) override { return QEL_FS_INIT(&entry()); }

  Result on_stop() override {
    // Destroying the files here is what writes their counters back.
    files_.clear();
    return rc::ok;
  }

  void serve(Message message) override {
    const ProcessEndedData* ended = process_end_notice(*message);
    if (!ended) return Server::serve(std::move(message));
    // The notice names no file, so every open one is searched for locks of that process.
    for (auto& [path, file] : files_) file.release_locks_of(ended->process);
  }

  void serve_bare_request(void* block) override {
    if (static_cast<MessageHeader*>(block)->message_class() != MessageClass::file_request) {
      return Server::serve_bare_request(block);
    }
    FileCall call{*static_cast<FileRequest*>(block), sending_process(block)};
    // The field is cleared first, so that a request without an answer block returns no old
    // pointer.
    call.request.record = nullptr;
    call.request.result = carry_out(call);
    kernel::complete_bare_request(block, call.answer.release());
  }

  Result carry_out(FileCall& call) {
    const FileRequest& request = call.request;
    if (request.function == FileFunction::create) {
      return system::RecordStore::create(
          request.file.view(),
          {request.slots, request.largest_record, request.kind, request.organisation, request.fifth_value});
    }
    const auto path = platform::linux_path(request.file.view());
    if (!path) return rc::file_not_found;
    // The path may by now lead to another file than the one held open. The old one is dropped,
    // along with its locks, and opened anew below.
    if (files_.contains(*path) && !files_[*path].is_current()) files_.erase(*path);
    if (!files_.contains(*path)) {
      // At 32 files, all those without locks are closed at once. Those with locks stay, because
      // closing them would lose the locks, so the number can go beyond 32.
      if (files_.size() >= most_open_files)
        std::erase_if(files_, [](const auto& file) { return !file.second.has_locks(); });
      if (const Result failure = files_[*path].open(request.file.view())) {
        // The index operator has already made an entry. Left in place, it would pass for an open
        // file at the next request.
        files_.erase(*path);
        return failure;
      }
    }
    return files_[*path].serve(call);
  }

  std::map<std::string, ServedFile> files_;  // by Linux path, which is the same for every spelling
};

}  // namespace
}  // namespace qel::queues

int main(int argc, char** argv) { return qel::queues::FileServer().run(argc, argv); }
