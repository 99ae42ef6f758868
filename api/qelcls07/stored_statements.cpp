// A statement run by the database server's stored-statement service as a transaction, and its first
// response file copied to the result file that the input names.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "api/qelcls07/errors.h"
#include "api/qelcls07/files.h"
#include "platform/files/file.h"
#include "platform/files/paths.h"

namespace qel::transaction {
namespace {

constexpr std::string_view service_process = "qeldbadm";
constexpr std::string_view select_procedure = "z9_select", change_procedure = "z15_req_patch";
constexpr std::size_t copy_block = 4096;
// How far into a statement the word that makes it a query may stand.
constexpr std::size_t query_word_reach = 8;

// What the call changes in the caller's block, given back as it was.
class BlockKept {
 public:
  // Keeps the input's address and length, not its text, so the caller's text must outlive this
  // object.
  explicit BlockKept(TransactionBlock& block)
      : block_(block),
        input_(block.input),
        length_(block.input_length),
        process_(block.process),
        procedure_(block.procedure) {}
  // Runs on every way out of the call, exceptions included.
  ~BlockKept() {
    block_.input = input_;
    block_.input_length = length_;
    block_.process = process_;
    block_.procedure = procedure_;
  }
  BlockKept(const BlockKept&) = delete;
  BlockKept& operator=(const BlockKept&) = delete;

 private:
  TransactionBlock& block_;
  const void* input_;
  std::uint32_t length_;
  Text<9> process_;
  Text<32> procedure_;
};

// Looks for SELECT in the first eight characters after leading white space, in any case. "(select
// a" gives "(SELECT " and is a query; "insert into t select" gives "INSERT I" and is a change.
std::string_view procedure_for(std::string_view statement) {
  // For a blank statement the search gives npos, and substr would throw. Cut to the size, it
  // yields an empty head and so the change procedure.
  const std::size_t start = std::min(statement.find_first_not_of(" \t\r\n"), statement.size());
  std::string head(statement.substr(start, query_word_reach));
  for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return head.find("SELECT") != std::string::npos ? select_procedure : change_procedure;
}

// The first part of the input between ";" that is not empty.
std::string_view result_name_of(std::string_view input) {
  // A missing ";" counts as one at the end of the input. For ";" alone both parts are empty, the
  // loop runs out and the result is empty.
  for (std::size_t at = 0; at <= input.size();) {
    const std::size_t end = std::min(input.find(';', at), input.size());
    if (end > at) return input.substr(at, end - at);
    at = end + 1;
  }
  return {};
}

Result copy_failed() {
  return failed(Category::library, local_error::result_copy, "Error in file format TxeExecuteSql");
}

// Copies the response file to the result file and deletes it, or, when both name one file, leaves it.
Result copy_result(const std::string& source, const std::string& target) {
  // The translated paths are compared because two spellings can name one file. Opening that file
  // for writing would empty it before it was read.
  const std::optional<std::string> from = platform::linux_path(source), to = platform::linux_path(target);
  if (from && to && *from == *to) return rc::ok;
  platform::Stream in = platform::open_stream(source, "rb");
  if (!in) return copy_failed();
  platform::Stream out = platform::open_stream(target, "wb");
  if (!out) return copy_failed();
  std::string buffer(copy_block, '\0');
  for (;;) {
    const std::size_t read = std::fread(buffer.data(), 1, buffer.size(), in.get());
    if (read != 0 && std::fwrite(buffer.data(), 1, read, out.get()) != read) return copy_failed();
    // A short read means the end of the file or an error; ferror tells them apart after the loop.
    if (read < buffer.size()) break;
  }
  // The target is closed by hand because buffered data may fail to be written only now. release()
  // keeps the stream object from closing it again. Up to here each failure leaves the response
  // file in place.
  if (std::ferror(in.get()) || std::fclose(out.release()) != 0) return copy_failed();
  // The source is closed before it is deleted.
  in.reset();
  platform::remove_file(source);
  return rc::ok;
}

}  // namespace

extern "C" Result TXEEXECUTESQL(ParameterBlock* block, TransactionBlock* transaction) noexcept {
  if (!transaction || !transaction->input || static_cast<const char*>(transaction->input.get())[0] == '\0') {
    return failed(Category::library, local_error::empty_statement,
                  "Error in the input message in TxeExecuteSql");
  }
  TransactionBlock& t = *transaction;
  try {
    const auto* text = static_cast<const char*>(t.input.get());
    // The input ends at its first zero or at input_length, whichever comes first.
    const std::string_view input(text, strnlen(text, t.input_length));
    // "out.txt;select a from t" splits into the result name out.txt and the statement after the
    // first ";". Without a ";" the whole input is the statement and there is no result name.
    const std::size_t split = input.find(';');
    const std::string_view statement = split == std::string_view::npos ? input : input.substr(split + 1);
    const std::string result_name(split == std::string_view::npos ? std::string_view()
                                                                  : result_name_of(input));
    const std::string rewritten = "\\#\\S" + std::string(statement) + ";";

    // Declared after `rewritten`, so it is destroyed first: the block gets its own input back
    // before the text it pointed to is freed.
    const BlockKept kept(t);
    // The length sent includes the closing zero.
    t.input_length = static_cast<std::uint32_t>(rewritten.size() + 1);
    t.input = rewritten.c_str();
    t.process = Text<9>::terminated(service_process);
    t.procedure = Text<32>::terminated(procedure_for(statement));
    if (const Result result = QEL_TRANSACT(block, &t)) return result;
    // Without slots for response files or without a result name there is nothing to copy, and the
    // transaction's success is the result.
    if (t.output_file_slots == 0 || result_name.empty()) return rc::ok;

    char response[longest_file_name + 1] = {};
    if (const Result result = TXEGETFILENAME(1, t.output_files, response)) return result;
    // The directory may fill its field without a zero, so the length is bounded. It is joined to
    // the names as it stands and must bring its own separator: "C:\APP\" and "R.TXT" give
    // "C:\APP\R.TXT".
    const std::string local(t.local_directory.data(),
                            strnlen(t.local_directory.data(), t.local_directory.size()));
    // A result name with a drive or directory in it is used as given; a plain name goes into the
    // local directory.
    const bool has_directory = result_name.find_first_of(":/\\") != std::string::npos;
    return copy_result(local + response, has_directory ? result_name : local + result_name);
  } catch (const std::bad_alloc&) {
    return failed(Category::library, local_error::statement_memory, "Error in malloc in TxeExecuteSql");
  }
}

}  // namespace qel::transaction
