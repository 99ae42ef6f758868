// The files of a transaction on their way: input files fetched by the server node's distribution requester
// from this node's distribution server, response files fetched by this node's requester from the server
// node's, and files deleted by either node's server. Each answer is taken from the program that was asked,
// so that whatever else reaches the caller's queue meanwhile stays there, and every answer owed is taken,
// also after a failure, so that none is left for the next transaction.
#include <cstdlib>
#include <cstring>
#include <optional>

#include "api/qelcls07/errors.h"
#include "api/qelcls07/files.h"
#include "distribution/support/clm_messages.h"
#include "platform/files/paths.h"
#include "qel/distribution/msg.h"
#include "qel/messaging.h"
#include "qel/transaction/msg.h"

namespace qel::transaction {
namespace {

using distribution::BlockHeader;
using distribution::FileField;
using distribution::FileRequest;
using distribution::ResourceName;
using distribution::TransferRequest;

// Files are fetched by asking a requester, which gets the name of the server that holds them;
// files are deleted by asking a server directly.
constexpr std::string_view requester_prefix = "QELDSRDR.", server_prefix = "QELDSRDS.";
constexpr std::uint16_t fetch_priority = 11, delete_priority = 80;
// Each block of a transfer waits this long for its answer.
constexpr std::int32_t block_wait = 9999;
// How large an answer of the distribution server may be.
constexpr std::uint16_t answer_room = 200;
// Stands in for a status when no usable answer was taken. As a distribution error with number 3 it
// selects message 703.
constexpr std::uint32_t failed_receive = 3;
// The local directory, the separator and a name must fit the 32 bytes that a directory field has.
constexpr std::size_t longest_directory = 31;

// The number goes into the caller's blocks and the return value is the same for every failure, so
// callers can return it directly.
Result record(ParameterBlock& block, TransactionBlock& transaction, Category category, std::uint32_t number,
              bool with_text = true) {
  TXESETERRORINFO(&block, &transaction, with_text ? 1 : 0, static_cast<std::uint16_t>(category), number);
  return msg::transaction_failed;
}

std::string_view text_of(const Text<32>& field) {
  // A directory that fills all 32 bytes has no terminating zero, so the length is bounded by the
  // field.
  return {field.data(), strnlen(field.data(), field.size())};
}

// The current directory and the separator, in front of a name that has no directory of its own.
std::optional<std::string> completed(std::string_view name, char separator) {
  // Gives nothing when the directory is unknown or too long, which callers report as a missing
  // current directory. A separator of 0 adds none.
  const std::string_view directory = platform::current_directory();
  if (directory.empty() || directory.size() > longest_directory) return std::nullopt;
  std::string path(directory);
  if (separator != 0) path += separator;
  path += name;
  return path;
}

// One distribution program asked: the requests sent to it, and the answers that it owes the own resource.
class Road {
 public:
  // The call keeps the address of `area_`, so a Road must stay where it was built and not be
  // copied or moved. `own` is held by reference and must outlive it. When the code has no
  // template, the call goes without a work area.
  Road(DirectoryEntry& own, std::string asked, std::string_view code, std::uint16_t priority)
      : own_(own), asked_(std::move(asked)), layout_(distribution::template_for(Text<4>(code))) {
    call_.emplace(own.name.view(), asked_, forever);
    call_->answer_wanted = 0;
    call_->priority = priority;
    if (layout_) {
      area_.elements = layout_->elements().data();
      area_.descriptors = 1;
      call_->work_area = &area_;
    }
  }

  // The core's result of the send.
  Result send(ByteView request) {
    const SendBlock message{static_cast<std::uint32_t>(request.size()), request.data()};
    // One area serves all sends of this Road, so the counts of the previous one are cleared first.
    area_.consumed = area_.produced = 0;
    QEL_SEND(&*call_, &message);
    // Only an accepted request will be answered. Counting a refused one would make the caller wait
    // for an answer that nobody sends.
    if (call_->result == rc::ok) ++owed_;
    return call_->result;
  }

  std::size_t owed() const { return owed_; }

  // The next answer, in the local form and at least `size` bytes long; nothing when none could be taken.
  std::optional<std::vector<std::byte>> take(std::size_t size, std::string_view answer_code) {
    // Counted down before anything can fail, so the callers' loops over owed() end even when no
    // answer can be taken. It may be called only while an answer is owed, for the count is
    // unsigned.
    --owed_;
    MessageHeader* raw = nullptr;
    // A failure is given up only when it brought no message; one that did arrive is taken over
    // below, so that it is freed.
    if (QEL_DELMSG(&raw, &own_, asked_.c_str(), forever) != rc::ok && !raw) return std::nullopt;
    Message answer(raw);
    if (!answer) return std::nullopt;
    // Converted before the length is compared, since the transfer form can differ in size. The
    // template is chosen by the code of the answer, which need not be that of the request.
    if (answer->in_transfer_form()) {
      const distribution::Code code(answer_code);
      TemplateOptions options{};
      if (const Template* layout = distribution::template_for(code))
        options.elements = layout->elements().data();
      options.descriptors = 1;
      if (to_internal_form(answer, options) != rc::ok) return std::nullopt;
    }
    const ByteSpan data = answer->data();
    // Callers read the bytes as a structure of `size` bytes, so a shorter answer counts as none.
    if (data.size() < size) return std::nullopt;
    // A copy, because the message is released on return.
    return std::vector<std::byte>(data.begin(), data.end());
  }

 private:
  DirectoryEntry& own_;
  std::string asked_;
  const Template* layout_;
  TemplateOptions area_{};
  std::optional<Call> call_;
  std::size_t owed_ = 0;
};

// A view of the record itself, so the record must live as long as the view is in use.
ByteView bytes_of(const auto& record) { return {reinterpret_cast<const std::byte*>(&record), sizeof record}; }

// A file to fetch: where it is on the node that sends it, and where it goes.
struct Fetch {
  std::string source, target;
  std::int16_t number = 0;
};

FileRequest file_request(const DirectoryEntry& own, std::string_view source_id, const Fetch& file,
                         bool numbered) {
  FileRequest request;
  // Text fields that are not set below stay blank. So does request_number when the files are not
  // numbered, which means that it then holds blanks and not 0.
  std::memset(static_cast<void*>(&request), ' ', sizeof request);
  request.header.code = distribution::code::file_request;
  request.header.length = sizeof request;
  if (numbered) request.header.request_number = file.number;
  request.header.function = "FREQ";
  request.header.reply_to = ResourceName(own.name.view());
  // The server named here is the one on the node where the source file lies; the requester that
  // gets the request is chosen by run_fetches.
  request.server = ResourceName(std::string(server_prefix) + std::string(source_id));
  request.source = FileField(file.source);
  request.target = FileField(file.target);
  request.block_timeout = block_wait;
  return request;
}

// Sends the fetches to the requester, and takes every answer that it owes: the send's failure, else the
// first answer that is no success, stands.
Result run_fetches(ParameterBlock& block, TransactionBlock& transaction, DirectoryEntry& own,
                   std::string_view requester_id, std::string_view source_id, std::span<const Fetch> files,
                   bool numbered) {
  // `requester_id` names the node that receives the files, `source_id` the node that has them.
  // send_files and fetch_files pass the same two ids in opposite order.
  Road road(own, std::string(requester_prefix) + std::string(requester_id), distribution::code::file_request,
            fetch_priority);
  Result failure = rc::ok;
  for (const Fetch& file : files) {
    // The temporary request lives until the end of the whole expression, so its bytes are valid
    // for as long as send uses them.
    if (const Result refused = road.send(bytes_of(file_request(own, source_id, file, numbered)))) {
      failure = record(block, transaction, Category::distribution, refused);
      // No further file is sent after a refusal, but the requests accepted before it still owe
      // answers, which the loop below takes.
      break;
    }
  }
  std::optional<std::uint32_t> failed_answer;
  while (road.owed() != 0) {
    const auto answer = road.take(sizeof(FileRequest), distribution::code::file_request);
    // After the first failed answer the rest are still taken from the queue, only no longer looked
    // at.
    if (failed_answer) continue;
    if (!answer) {
      failed_answer = failed_receive;
    } else if (const auto& header = *reinterpret_cast<const distribution::RequestHeader*>(answer->data());
               header.result != static_cast<std::int16_t>(distribution::msg::done)) {
      // Goes through 16 bits, so that a negative result keeps an empty high word: -1 becomes
      // 65535, not 4294967295.
      failed_answer = static_cast<std::uint16_t>(header.result.get());
    }
  }
  // A refused send has already been recorded, and its error is not overwritten by that of an
  // answer.
  if (failure == rc::ok && failed_answer)
    failure = record(block, transaction, Category::distribution, *failed_answer);
  return failure;
}

// Both names are needed, the caller's for this node and the target's for the server's. A failure
// is recorded here in full, so callers only pass the result on.
Result both_ids(ParameterBlock& block, TransactionBlock& transaction, std::string& own_id,
                std::string& server_id) {
  if (!block.caller || !block.target) {
    record(block, transaction, Category::core, rc::bad_argument);
    return msg::transaction_failed;
  }
  for (auto [name, id] :
       {std::pair{block.caller->view(), &own_id}, std::pair{block.target->view(), &server_id}}) {
    if (const Result failure = registration_id(name, *id)) {
      record(block, transaction, Category::core, failure);
      return msg::transaction_failed;
    }
  }
  return rc::ok;
}

bool fits(const std::string& specification) { return specification.size() <= longest_specification; }

}  // namespace

Result send_files(ParameterBlock& block, TransactionBlock& transaction, DirectoryEntry& own,
                  std::string& server_names) {
  TransactionBlock& t = transaction;
  // No list counts as an empty one, which agrees with a count of 0; then nothing is sent and the
  // call succeeds.
  const std::vector<std::string_view> entries =
      entries_of(t.input_files ? std::string_view(t.input_files.get()) : std::string_view());
  if (entries.size() != static_cast<std::size_t>(t.input_file_count))
    return record(block, t, Category::check, check_error::input_count);
  std::string own_id, server_id;
  if (const Result failure = both_ids(block, t, own_id, server_id)) return failure;

  // All files are checked and collected before the first request goes out, so one bad entry means
  // that none is fetched.
  std::vector<Fetch> files;
  server_names.clear();
  for (const std::string_view entry : entries) {
    const std::string_view qualified = qualified_name(entry), name = listed_file_name(qualified);
    Fetch file;
    // The name is appended directly, so the remote directory must bring its own separator at the
    // end.
    file.target = std::string(text_of(t.remote_directory));
    if ((t.flags & flag::own_names) != 0) {
      file.target += name;
    } else {
      char unique[made_name_room] = {};
      TXEUNIQFILENAME(block.caller, nullptr, 0, unique);
      file.target += unique;
    }
    // A name with a directory is taken as it stands. A bare one is completed, because the node's
    // distribution server gets only the specification and not the caller's current directory.
    if (has_separator(qualified)) {
      file.source = qualified;
    } else if (const std::optional<std::string> path = completed(name, local_separator)) {
      file.source = *path;
    } else {
      return record(block, t, Category::library, local_error::no_current_directory);
    }
    // The option becomes part of the source specification, so its three characters count toward
    // the length checked next.
    if ((t.flags & flag::binary) == 0) file.source += " -T";
    if (name.size() > longest_file_name || !fits(file.source) || !fits(file.target))
      return record(block, t, Category::check, check_error::name_too_long);
    // The server's names are listed in the form that entries_of reads: directory "D:\IN\" and name
    // "R.TXT" give "!FD:\IN\R.TXT ".
    server_names += "!F" + file.target + " ";
    files.push_back(std::move(file));
  }
  // The server node's requester fetches from this node's server, hence server_id before own_id.
  return run_fetches(block, t, own, server_id, own_id, files, false);
}

Result fetch_files(ParameterBlock& block, TransactionBlock& transaction, DirectoryEntry& own,
                   const std::vector<std::string>& server_names) {
  TransactionBlock& t = transaction;
  if (t.response_files > most_files)
    return record(block, t, Category::check, check_error::too_many_responses);
  std::string own_id, server_id;
  if (const Result failure = both_ids(block, t, own_id, server_id)) return failure;
  std::vector<Fetch> files;
  bool unnamed = false;
  for (std::size_t i = 0; i < t.response_files; ++i) {
    const std::string_view name =
        i < server_names.size() ? plain_file_name(server_names[i]) : std::string_view();
    // A name that would leave the local directory, or none at all, is not fetched.
    if (name.empty()) {
      // One unusable name does not stop the others: it is remembered, and reported only after the
      // rest have been fetched without error.
      unnamed = true;
      continue;
    }
    // Only the last part of the server's name is used here: "D:\OUT\R.TXT" goes to "C:\APP\R.TXT"
    // when the local directory is "C:\APP\". The number is the position in the server's list, so a
    // skipped second name still leaves the third with 3.
    Fetch file{server_names[i], std::string(text_of(t.local_directory)) + std::string(name),
               static_cast<std::int16_t>(i + 1)};
    if (name.size() > longest_file_name || !fits(file.source) || !fits(file.target))
      return record(block, t, Category::check, check_error::name_too_long);
    files.push_back(std::move(file));
  }
  // The opposite way to send_files: this node's requester fetches from the server node's server.
  const Result fetched = run_fetches(block, t, own, own_id, server_id, files, true);
  if (fetched == rc::ok && unnamed)
    return record(block, t, Category::check, check_error::response_not_listed);
  return fetched;
}

Result delete_files(ParameterBlock& block, TransactionBlock& transaction, DirectoryEntry& own,
                    const std::vector<std::string>& names, FilesAt place) {
  TransactionBlock& t = transaction;
  std::string own_id, server_id;
  if (const Result failure = both_ids(block, t, own_id, server_id)) return failure;
  const bool here = place == FilesAt::this_node;
  // Every request is complete before the first is sent, so a name that is too long prevents all
  // the deletions.
  std::vector<TransferRequest> requests;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string name = names[i];
    if (!has_separator(name)) {
      const std::optional<std::string> path = completed(name, here ? local_separator : server_separator());
      if (!path) return record(block, t, Category::library, local_error::no_current_directory);
      name = *path;
    }
    if (!fits(name)) return record(block, t, Category::check, check_error::name_too_long);
    TransferRequest request;
    // Blank-filled like a file request; the fields that matter for a deletion are set one by one
    // below.
    std::memset(static_cast<void*>(&request), ' ', sizeof request);
    request.header.code = distribution::code::file_delete;
    request.header.length = sizeof request;
    request.header.transfer = static_cast<std::int16_t>(i + 1);
    request.header.kind = distribution::RequestKind::file;
    request.header.file = FileField(name);
    request.largest_message = answer_room;
    request.answer_to = ResourceName(own.name.view());
    request.block_timeout = -1;
    requests.push_back(request);
  }
  // `place` decides only which node's distribution server is asked; sending and taking the answers
  // are the same for both.
  Road road(own, std::string(server_prefix) + (here ? own_id : server_id), distribution::code::file_delete,
            delete_priority);
  Result failure = rc::ok;
  for (const TransferRequest& request : requests) {
    if (const Result refused = road.send(bytes_of(request))) {
      failure = record(block, t, Category::distribution, refused);
      break;
    }
  }
  while (road.owed() != 0) {
    const auto answer = road.take(sizeof(BlockHeader), distribution::code::delete_answer);
    // take() has made sure of the length of a BlockHeader, which the cast needs. A missing answer
    // counts as a failed receive.
    const std::uint32_t status =
        answer ? reinterpret_cast<const BlockHeader*>(answer->data())->status.get() : failed_receive;
    // Each failing answer is recorded, so the last one stands in the caller's blocks, while
    // run_fetches keeps the first.
    if (status != distribution::msg::done) failure = record(block, t, Category::distribution, status);
  }
  return failure;
}

extern "C" Result TXESENDFILES(ParameterBlock* block, TransactionBlock* transaction, DirectoryEntry* own,
                               Far<char>* names) noexcept {
  if (!block || !transaction || !own || !names) return rc::bad_argument;
  *names = nullptr;
  std::string server_names;
  try {
    // The function is noexcept, so an allocation that fails inside must end here and become an
    // error in the caller's blocks.
    if (const Result failure = send_files(*block, *transaction, *own, server_names)) return failure;
  } catch (const std::bad_alloc&) {
    return record(*block, *transaction, Category::core, rc::no_memory);
  }
  // Allocated with malloc and then the caller's, to be released with free. The extra byte holds
  // the zero, so that even an empty list is a valid string.
  auto* copy = static_cast<char*>(std::malloc(server_names.size() + 1));
  if (!copy) return record(*block, *transaction, Category::core, rc::no_memory);
  std::memcpy(copy, server_names.c_str(), server_names.size() + 1);
  *names = copy;
  return rc::ok;
}

}  // namespace qel::transaction
