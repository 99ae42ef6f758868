#include "logging/screen_utility/screen_utility.h"

#include <cerrno>

#include "platform/files/paths.h"
#include "qel/templates.h"

namespace qel {
namespace {

// A session of another representation sends each area as a descriptor stream of its own.
Result decode_screen(Message& input) {
  std::string decoded;
  for (ByteSpan rest = input->data(); !rest.empty();) {
    TemplateOptions options{.descriptors = 1};
    if (const Result failure = QEL_GET_TBUF_SIZE(&options, Direction::decode, rest.data(), nullptr))
      return failure;
    // Never 0, which would switch the codec's check off.
    std::string area(options.produced + 1, '\0');
    options.consumed = options.produced = 0;
    if (const Result failure = QEL_DECODE(&options, rest.data(), area.data(), area.size())) return failure;
    if (options.consumed == 0 || options.consumed > rest.size()) return rc::bad_stream;
    decoded.append(area, 0, options.produced);
    rest = rest.subspan(options.consumed);
  }
  Message converted = with_new_data(*input, decoded.size());
  if (!converted) return rc::no_memory;
  copy_bytes(converted->data(), text_bytes(decoded));
  converted->form = {};
  input = std::move(converted);
  return rc::ok;
}

class CallbackUtility : public ScreenUtility {
 public:
  explicit CallbackUtility(CommandCallback callback)
      : ScreenUtility(platform::upper_case(program_invocation_short_name)), callback_(callback) {}

 private:
  void serve_screen(Message input) override {
    const auto own_name = Text<18>::terminated(entry().name.raw());
    ScreenOutput output;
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
