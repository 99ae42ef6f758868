/*
 * Sorts what reaches a screen utility: screen input is decoded if need be, checked and handed to
 * serve_screen(), which answers through show(); other messages are refused with a reason.
 * UTIL_RUN() wraps a single function as such a utility and runs it.
 */
#include "logging/screen_utility/screen_utility.h"

#include <cerrno>

#include "platform/files/paths.h"

namespace qel {
namespace {

class CallbackUtility : public ScreenUtility {
 public:
  explicit CallbackUtility(CommandCallback callback)
      : ScreenUtility(platform::upper_case(program_invocation_short_name)), callback_(callback) {}

 private:
  void serve_screen(Message input) override {
    const auto own_name = TerminatedName::terminated(entry().name.raw());
    ScreenOutput output;
    // An input that carries a failure does not reach the callback; `output` stays empty and the
    // answer is blank.
    if (input->MSGRC == rc::ok) callback_(screen_data(*input), own_name.data(), &output);
    show(*input, output);
  }

  CommandCallback callback_;
};

}  // namespace

void ScreenUtility::show(const MessageHeader& input, const ScreenOutput& output,
                         TemplateOptions* panel_layout) {
  if (const Result failure = answer_screen(input, output, panel_layout)) end(failure);
}

// The first check that fails decides the refusal, and the later ones are skipped. Decoding has to
// come before screen_data(), which looks for the screen header in the message.
void ScreenUtility::serve(Message message) {
  Result refusal = message->MSGTYPE == MessageType::screen_input ? rc::ok : rc::not_served;
  if (refusal == rc::ok && message->form.has(FormFlag::transfer)) refusal = decode_screen(message);
  if (refusal == rc::ok && !screen_data(*message)) refusal = rc::bad_argument;
  if (refusal == rc::ok) return serve_screen(std::move(message));
  refuse(std::move(message), refusal);
}

void ScreenUtility::drain(Message message) {
  const Result reason = message->MSGTYPE == MessageType::screen_input ? rc::stopping : rc::not_served;
  refuse(std::move(message), reason);
}

int UTIL_RUN(CommandCallback callback) { return CallbackUtility(callback).run(); }

}  // namespace qel
