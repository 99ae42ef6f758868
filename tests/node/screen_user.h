// Stands in for an operator session: sends screen input to a utility, and keeps what comes back for the next.
#pragma once

#include "qel/screen.h"
#include "tests/node/node.h"

namespace qel::test {

template <class Panel>
class ScreenUser {
 public:
  ScreenUser(const Resource& session, std::string_view utility, std::string_view view)
      : session_(session), utility_(utility) {
    header.SDBVIEW = header.SDBPTBL = header.SDBDDEF = view;
  }

  // The first input of a view has the view's name as its command.
  Result enter() { return send(header.SDBVIEW.str()); }

  // Gives the number of the answer's message. `header` stays as it is sent, and `answered` is the answer's.
  Result send(std::string_view command, std::int16_t key = screen_key::enter) {
    MessageHeader* taken = nullptr;
    EXPECT_EQ(input(ScreenFunction::input, command, key, &taken), rc::ok);
    const Message answer(taken);
    if (!answer) return rc::cancelled;
    ScreenData& screen = *screen_data(*answer);
    answered = screen.header;
    copy_bytes(writable_bytes_of(panel), screen.panel());
    carried = as_text(screen.carried());
    return answered.SDBMSGNO;
  }

  void leave(std::string_view command = "%EXIT") {
    EXPECT_EQ(input(ScreenFunction::left, command, screen_key::enter, nullptr), rc::ok);
  }

  ScreenHeader header, answered;
  Panel panel;
  std::string carried;

 private:
  Result input(ScreenFunction function, std::string_view command, std::int16_t key, MessageHeader** answer) {
    ScreenHeader sent = header;
    sent.SDBFUNC = function;
    sent.SDBCMD = command;
    sent.SDBKEY = key;
    sent.SDBPDLEN = sizeof panel;
    sent.SDBCALEN = static_cast<std::uint32_t>(carried.size());
    const std::string screen =
        std::string(as_text(bytes_of(sent))).append(as_text(bytes_of(panel))).append(carried);
    Call call = session_.call(utility_, patience);
    call.answer_wanted = answer != nullptr;
    return QEL_SCRNIN(&call, record_in<ScreenHeader>(text_bytes(screen)),
                      static_cast<std::uint32_t>(screen.size()), answer);
  }

  const Resource& session_;
  std::string utility_;
};

}  // namespace qel::test
