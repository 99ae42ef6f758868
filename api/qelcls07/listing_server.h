// For tests: a transaction server's reply that names response files and carries no data.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "qel/messaging.h"
#include "qel/resource.h"
#include "qel/transaction.h"

namespace qel::transaction::test_server {

// Answers the decoded request with the file list and the count of response files given; false when the
// reply could not be made or sent.
inline bool answer_with_files(const Message& request, const std::string& list, std::uint16_t count) {
  const auto& header = *reinterpret_cast<const TransactionHeader*>(&request->data_part_length());
  Message reply = with_new_data(*request, sizeof header + list.size() + 1 - sizeof(DataPartLength));
  if (!reply) return false;
  auto& answered = *reinterpret_cast<TransactionHeader*>(&reply->data_part_length());
  answered = header;
  answered.total = static_cast<std::uint32_t>(sizeof header + list.size() + 1);
  answered.file_list_length = static_cast<std::uint32_t>(list.size() + 1);
  answered.data_offset = answered.total;
  answered.reply_length = 0;
  answered.response_files = count;
  std::memcpy(reinterpret_cast<char*>(&answered) + sizeof header, list.c_str(), list.size() + 1);
  MessageHeader* answer = reply.release();
  return TXEENCODERWA(nullptr, &answer, static_cast<std::uint16_t>(Conversion::reply)) == rc::ok &&
         QEL_CMD_RESP(answer) == rc::ok;
}

// Serves as the resource named until a request for procedure QUIT: each other request is answered with
// the file list and count that `files_for` gives for its header.
template <class FilesFor>
void serve_until_quit(const char* name, FilesFor files_for) {
  Resource server;
  ASSERT_EQ(server.open(name), rc::ok);
  for (;;) {
    Taken next = server.take(forever);
    ASSERT_EQ(next.result, rc::ok);
    MessageHeader* raw = next.message.release();
    ASSERT_EQ(TXEDECODERWA(&raw, static_cast<std::uint16_t>(Conversion::request)), rc::ok);
    const Message request(raw);
    const auto& header = *reinterpret_cast<const TransactionHeader*>(&request->data_part_length());
    if (std::string_view(header.procedure.data()) == "QUIT") return;
    const std::pair<std::string, std::uint16_t> files = files_for(header);
    EXPECT_TRUE(answer_with_files(request, files.first, files.second));
  }
}

}  // namespace qel::transaction::test_server
