// `transaction_client [TEXT]` runs one transaction with the server that CLIENT.cfg names, sending TEXT as
// the input data, and prints the reply or the error. CLIENT.cfg is looked for in the current directory and
// then in those of DPATH. Its keys, each on a line of its own with its value after a blank: :TARGET (such
// as TXSERVER.NODEB), :PROCEDURE (COPY or WAIT), :LOCALDIR and :REMOTEDIR (such as C:\APP\ and C:\, each
// with its last backslash), :TIMEOUT (milliseconds), :INFILES (input files, separated by blanks) and :FLAGS
// (the transaction block's flags, such as 134 for binary files deleted on both nodes afterwards). The
// response files' names, as stored here, follow the reply, one on a line.
#include <qel/resource.h>
#include <qel/transaction.h>

#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace qel::transaction;

int main(int argc, char** argv) {
  char target[256] = "TXSERVER.QELNODE", procedure[256] = "COPY", local[256] = "C:\\", remote[256] = "C:\\";
  char files[1024] = "";
  std::int32_t timeout = 30'000;
  std::int16_t flags = 0;
  const ConfigurationKey keys[] = {
      {":TARGET", KeyType::text, target},        {":PROCEDURE", KeyType::text, procedure},
      {":LOCALDIR", KeyType::text, local},       {":REMOTEDIR", KeyType::text, remote},
      {":TIMEOUT", KeyType::number32, &timeout}, {":INFILES", KeyType::text, files},
      {":FLAGS", KeyType::number16, &flags},     {nullptr, KeyType::text, nullptr}};
  std::uint16_t category = 0;
  std::uint32_t code = 0;
  char text[256] = "";
  if (TXEREADCONFIG(keys, "CLIENT") != qel::rc::ok || TXEINITCOMM("CLIENT", "QELNODE") != qel::rc::ok) {
    TXEGETLASTERROR(&category, &code, text);
    std::cerr << "error " << category << "/" << code << ": " << text << "\n";
    return 1;
  }
  const std::string input = argc > 1 ? argv[1] : "";
  std::string input_files;
  std::istringstream named(files);
  std::int16_t count = 0;
  for (std::string file; named >> file; ++count) input_files += "!F" + file + " ";
  char output[4096] = "", response_files[9 * 128] = "";
  TransactionBlock block{};
  block.input_files = input_files.c_str();
  block.input_file_count = count;
  block.output_files = response_files;
  block.output_file_slots = 9;
  block.flags = static_cast<std::uint8_t>(flags);
  block.input = input.data();
  block.input_length = static_cast<std::uint32_t>(input.size());
  block.output = output;
  block.output_size = sizeof output - 1;
  block.process = qel::Text<9>::terminated("EXAMPLE");
  block.procedure = qel::Text<32>::terminated(procedure);
  block.priority = 'H';
  block.option_80 = 'N';
  block.option_81 = 'N';
  block.local_directory = qel::Text<32>::terminated(local);
  block.remote_directory = qel::Text<32>::terminated(remote);
  qel::Call call("CLIENT.QELNODE", target, timeout);
  const qel::Result state = QEL_TRANSACT(&call, &block);
  if (state == 0) {
    std::cout << std::string_view(output, std::min<std::size_t>(call.length, sizeof output - 1)) << "\n";
    char name[84] = "";
    for (std::int16_t i = 1; i <= static_cast<std::int16_t>(block.response_files); ++i) {
      if (TXEGETQUALFILENAME(i, response_files, name) == 0) std::cout << name << "\n";
    }
  } else {
    std::cerr << "error " << state << ", result " << call.result << ": " << output << "\n";
  }
  TXEENDCOMM("CLIENT", "QELNODE");
  return state == 0 ? 0 : 1;
}
