// QELSCFXR receives the master's table files. Nothing is answered.
#include <cstdio>

#include "platform/files/file.h"
#include "security/table_copy/table_files.h"

namespace qel::security {
namespace {

// Holds only on a node other than the master, for a sender on the master that either copies tables
// or is the file sender.
bool may_send_files(const RESNAME& sender) {
  return node_part(sender) == master_node().view() && this_node() != master_node() &&
         (copies_tables(sender) || resource_part(sender) == file_sender);
}

// The file takes its place only when it is whole, since the security server may open the table at any time.
void store(const TableFile& table_file, const ChunkHead& head, ByteView data) {
  using platform::OpenMode;
  const std::string partial = table_file.path + ".NEW";
  // The first chunk replaces whatever an interrupted transfer left behind; later ones are
  // appended.
  const auto file =
      platform::File::open(partial, head.follows_another ? OpenMode::append : OpenMode::replace);
  if (!file) {
    std::fprintf(stderr, "INFIL:  ERROR opening file %s\n", table_file.name.str().c_str());
    return;
  }
  // A chunk that is not full ends the file, so one whose length is an exact multiple of most_data
  // needs an empty chunk at the end.
  const bool last = data.size() < ChunkHead::most_data;
  // `total` must equal the size after this chunk, which exposes a lost or repeated one. The sync
  // precedes the rename, so the table's name does not pass to content that is not yet on disk.
  if (!file.write(data) || file.size() != head.total.get() ||
      (last && !(file.sync() && platform::rename_file(partial, table_file.path)))) {
    std::fprintf(stderr, "INFIL:  ERROR writing to file %s\n", table_file.name.str().c_str());
  }
}

class FileReceiver : public Server {
 public:
  FileReceiver() : Server(file_receiver) {}

 private:
  void serve(Message message) override {
    if (message->MSGTYPE != MessageType::data) return Server::serve(std::move(message));
    const ChunkHead* head = message->body<ChunkHead>();
    // The stated length has to match the bytes after the head exactly. The name is looked up only
    // then, so an unknown file in a well-formed message is logged as access_denied.
    const bool whole = head && head->length == message->data().size() - sizeof *head;
    const std::optional<TableFile> file = whole ? copied_file(head->file.view()) : std::nullopt;
    if (file && may_send_files(message->MSGSRC))
      return store(*file, *head, message->data().subspan(sizeof *head));
    SC_LOG_ERROR(*this, whole ? rc::access_denied : rc::bad_argument, 0, message->MSGTYPE, message->MSGSRC);
  }
};

}  // namespace
}  // namespace qel::security

int main(int argc, char** argv) { return qel::security::FileReceiver().run(argc, argv); }
