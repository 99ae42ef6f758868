// The transaction server TXSERVER. For process EXAMPLE, procedure COPY answers with the request's data and
// one response file that holds the input files' bytes one after another, and WAIT answers after as many
// milliseconds as its data give; any other procedure or process gives 16. The node starts it on demand.
//
// Files are named by system paths, "C:\DIR\NAME.EXT", found without regard to case. Drive C is the folder
// "data" of the node's directory, which QEL_NODE names.
#include <qel/resource.h>
#include <qel/transaction.h>

#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace qel::transaction;

namespace {

std::string_view field(const char* text, std::size_t size) { return {text, strnlen(text, size)}; }

std::string lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered;
}

// The file that a path on drive C names, each name found without regard to case; a name not found is
// spelled in lower case. Nothing for another drive, or a name that would leave the drive.
std::optional<std::filesystem::path> on_drive_c(std::string_view path) {
  const char* node = std::getenv("QEL_NODE");
  if (!node || path.size() < 3 || std::toupper(static_cast<unsigned char>(path[0])) != 'C' || path[1] != ':')
    return std::nullopt;
  std::filesystem::path place = std::filesystem::path(node) / "data";
  for (std::string_view rest = path.substr(3); !rest.empty();) {
    const std::size_t end = rest.find('\\');
    const std::string name = lower(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    std::filesystem::path next = place / name;
    std::error_code failure;
    for (const auto& entry : std::filesystem::directory_iterator(place, failure)) {
      if (lower(entry.path().filename().string()) == name) next = entry.path();
    }
    place = next;
  }
  return place;
}

// The file specifications of a file list: the first word after each "!F".
std::vector<std::string> files_of(std::string_view list) {
  std::vector<std::string> files;
  for (std::size_t at = list.find("!F"); at != std::string_view::npos; at = list.find("!F", at + 2)) {
    std::string_view entry = list.substr(at + 2);
    entry = entry.substr(0, std::min(entry.find(' '), entry.find("!F")));
    files.emplace_back(entry);
  }
  return files;
}

// COPY's response file: the input files' bytes one after another, in C:\. Its path, or nothing when a file
// cannot be read or written.
std::optional<std::string> joined_files(std::string_view list) {
  ResponseNameRecord base{};
  base.base = qel::Text<9>::terminated("TXSERVER");
  char name[made_name_room] = {};
  TXECREATERESPFILENAME(name, 0, &base);
  const std::string response = std::string("C:\\") + name;
  const std::optional<std::filesystem::path> target = on_drive_c(response);
  if (!target) return std::nullopt;
  std::ofstream out(*target, std::ios::binary);
  for (const std::string& file : files_of(list)) {
    const std::optional<std::filesystem::path> source = on_drive_c(file);
    std::ifstream in(source ? *source : std::filesystem::path(), std::ios::binary);
    if (!in) return std::nullopt;
    out << in.rdbuf();
  }
  out.close();
  if (!out) return std::nullopt;
  return response;
}

class TransactionServer : public qel::Server {
 public:
  TransactionServer() : Server("TXSERVER.QELNODE") {}

 private:
  void serve(qel::Message message) override {
    if (message->MSGTYPE != transaction_request) {
      qel::refuse(std::move(message), qel::rc::not_served);
      return;
    }
    qel::MessageHeader* raw = message.release();
    const qel::Result decoded = TXEDECODERWA(&raw, static_cast<std::uint16_t>(Conversion::request));
    message.reset(raw);
    if (decoded != qel::rc::ok ||
        message->data().size() + sizeof(qel::DataPartLength) < sizeof(TransactionHeader)) {
      qel::answer(std::move(message), qel::rc::bad_argument, 0);
      return;
    }
    const auto& header = *reinterpret_cast<const TransactionHeader*>(&message->data_part_length());
    const std::size_t part = message->data().size() + sizeof(qel::DataPartLength);
    if (header.data_offset > part || header.request_length > part - header.data_offset) {
      qel::answer(std::move(message), qel::rc::bad_argument, 0);
      return;
    }
    if (header.file_list_length > header.data_offset - sizeof header) {
      qel::answer(std::move(message), qel::rc::bad_argument, 0);
      return;
    }
    const char* start = reinterpret_cast<const char*>(&header);
    const std::string_view data(start + header.data_offset, header.request_length);
    const std::string_view list = field(start + sizeof header, header.file_list_length);
    const std::string_view process = field(header.process.data(), header.process.size());
    const std::string_view procedure = field(header.procedure.data(), header.procedure.size());
    qel::Result result = qel::rc::ok;
    std::string reply, response_files;
    if (process == "EXAMPLE" && procedure == "COPY") {
      reply = data;
      if (list.empty()) {
      } else if (const std::optional<std::string> joined = joined_files(list)) {
        response_files = "!F" + *joined + " ";
      } else {
        result = qel::rc::open_error;
      }
    } else if (process == "EXAMPLE" && procedure == "WAIT") {
      unsigned milliseconds = 0;
      std::from_chars(data.data(), data.data() + data.size(), milliseconds);
      std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    } else {
      result = qel::rc::not_served;
    }
    answer_with(*message, header, reply, response_files, result);
  }

  // A new message of the reply's layout on a copy of the request's header.
  // A new message of the reply's layout on a copy of the request's header, with a file list when there are
  // response files.
  void answer_with(const qel::MessageHeader& request, const TransactionHeader& header, std::string_view data,
                   std::string_view files, qel::Result result) {
    if (!request.wants_answer()) return;
    const std::size_t list_length = files.empty() ? 0 : files.size() + 1;
    const std::size_t length = sizeof header + list_length + data.size();
    qel::Message reply = qel::with_new_data(request, length - sizeof(qel::DataPartLength));
    if (!reply) return;
    auto& answered = *reinterpret_cast<TransactionHeader*>(&reply->data_part_length());
    answered = header;
    answered.total = static_cast<std::uint32_t>(length);
    answered.file_list_length = static_cast<std::uint32_t>(list_length);
    answered.data_offset = static_cast<std::uint32_t>(sizeof header + list_length);
    answered.reply_length = static_cast<std::uint32_t>(data.size());
    answered.response_files = files.empty() ? 0 : 1;
    char* behind = reinterpret_cast<char*>(&answered) + sizeof header;
    if (list_length != 0) std::memcpy(behind, files.data(), list_length);
    std::memcpy(behind + list_length, data.data(), data.size());
    reply->MSGRC = result;
    qel::MessageHeader* raw = reply.release();
    if (TXEENCODERWA(nullptr, &raw, static_cast<std::uint16_t>(Conversion::reply)) != qel::rc::ok) {
      qel::QEL_FREEMAIN(raw);
      return;
    }
    qel::QEL_CMD_RESP(raw);
  }
};

}  // namespace

int main(int argc, char** argv) { return TransactionServer().run(argc, argv); }
