/*
 * Checks queue names and builds the answer to a panel request from a panel, a message and its
 * inserts.
 */
#include "queues/command_screen/command_screen.h"

#include "queues/service/queue_block.h"
#include "queues/service/serving.h"

namespace qel::queues {

bool is_queue_name(const RESNAME& name) {
  return attempt([&] { checked_queue_name(name); }).result == rc::ok;
}

// The result points into this object, so it holds only until the next make() or the object's end.
ScreenOutput ScreenAnswer::make(const ScreenHeader& input, ByteView panel, MessageLine message,
                                std::string_view cursor_field) {
  panel_ = as_text(panel);
  // Moved in before the inserts are built, because they take c_str() from these strings.
  message_ = std::move(message);
  inserts_.clear();
  for (const LogInsert& insert : message_.inserts) {
    const auto* text = std::get_if<std::string>(&insert);
    inserts_.push_back(text ? Insert::text(text->c_str()) : Insert::message(std::get<std::uint16_t>(insert)));
  }

  header_ = input;
  header_.SDBCFLD = cursor_field;
  header_.SDBCROW = header_.SDBCPOS = 0;
  header_.SDBPDLEN = static_cast<std::uint32_t>(panel_.size());
  header_.SDBCALEN = 0;
  header_.SDBMSGNO = inserts_.empty() ? message_.number : QEL_XMSG(message_.number);
  header_.SDBINSCNT = static_cast<std::uint16_t>(inserts_.size());
  return {&header_, panel_.data(), nullptr, inserts_.data()};
}

}  // namespace qel::queues
