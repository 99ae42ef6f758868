// Messages of the panel files shown for an application, with its inserts, and the operator's answer.
#include <cstring>

#include "qel/ui/msg.h"
#include "ui/qeluilib/server.h"

namespace qel::ui {
namespace {

// Takes a message request apart, shows the message through the toolkit and returns the operator's
// answer in the same buffer. The body is read in order: the fixed part, two texts of given
// lengths, then the inserts. Each length is checked before `at` moves, and nothing is shown if any
// part is malformed.
constexpr std::size_t reply_to = 6;
constexpr std::size_t longest_text = 16'000, longest_insert = 256;

}  // namespace

// Reads `count` inserts from `at`, each a kind word followed by a number or a zero-terminated
// text. One bad insert voids the table. Text entries point into `data`, which must outlive the
// result.
std::optional<std::vector<MessageInsert>> insert_table(ByteView data, std::size_t at, std::uint16_t count) {
  if (count > most_message_inserts) return std::nullopt;
  std::vector<MessageInsert> table;
  for (std::uint16_t index = 0; index < count; ++index) {
    std::uint16_t kind = 0;
    if (at > data.size() || data.size() - at < sizeof kind) return std::nullopt;
    std::memcpy(&kind, data.data() + at, sizeof kind);
    at += sizeof kind;
    if (kind == insert_number) {
      std::uint16_t number = 0;
      if (data.size() - at < sizeof number) return std::nullopt;
      std::memcpy(&number, data.data() + at, sizeof number);
      at += sizeof number;
      table.push_back({.number = number});
    } else if (kind == insert_text) {
      const char* text = reinterpret_cast<const char*>(data.data() + at);
      // The limit includes the ending zero, so an insert text has at most 255 characters.
      const std::size_t room = std::min(data.size() - at, longest_insert);
      const void* end = std::memchr(text, '\0', room);
      if (!end) return std::nullopt;
      at += static_cast<const char*>(end) - text + 1;
      table.push_back({.text = text});
    } else {
      return std::nullopt;
    }
  }
  return table;
}

void display_message(Request& request) {
  const MessageRequest* head = request.body<MessageRequest>();
  // The name must end within its field, because name_at later reads it as a terminated string.
  if (!head || !std::memchr(head->uicb.data(), '\0', Name18::size())) {
    request.answer(msg::request_failed, reply_to);
    return;
  }
  const ByteView data = request.data();
  // The two texts, of the lengths given, lie ahead of the inserts; neither need end in a zero.
  std::string texts[2];
  std::size_t at = sizeof(MessageRequest);
  for (std::size_t index = 0; index < 2; ++index) {
    const std::uint32_t length = head->text_lengths[index];
    if (length > longest_text || length > data.size() - at) {
      request.answer(msg::request_failed, reply_to);
      return;
    }
    const char* text = reinterpret_cast<const char*>(data.data() + at);
    // The text stops at its first zero, but `at` moves by the full length: "abc" in a field of 10
    // gives 3 characters and moves on 10 bytes.
    texts[index].assign(text, strnlen(text, length));
    at += length;
  }
  const std::optional<std::vector<MessageInsert>> inserts = insert_table(data, at, head->insert_count);
  if (!inserts) {
    request.answer(msg::request_failed, reply_to);
    return;
  }
  std::uint16_t answer = 0;
  // A text of length zero is passed as null, not as an empty string. The inserts still point into
  // the request, so the call must come before the answer is written there.
  const ToolkitCode code = PyxShowMessage(
      head->handle, head->number, head->value, head->panel, head->word, inserts->data(),
      static_cast<std::uint16_t>(inserts->size()), head->text_lengths[0] != 0 ? texts[0].c_str() : nullptr,
      head->text_lengths[1] != 0 ? texts[1].c_str() : nullptr, head->last_word, &answer);
  if (code != toolkit_code::done) {
    request.answer(UiServer::mapped(code), reply_to);
    return;
  }
  // The answer keeps the first word alone, which now holds the operator's answer.
  MessageHeader& header = request.header();
  // The answer goes to the name given in the body, so answer() is told to keep this destination.
  header.MSGDST = RESNAME(name_at(head->uicb.data()));
  header.body<MessageRequest>()->answer = answer;
  header.set_data_length(sizeof(U16));
  request.answer(rc::ok, Request::keep_destination, true);
}

}  // namespace qel::ui
