// The skeleton of an operator utility: a resource that answers screen input until it is stopped.
#pragma once

#include "qel/resource.h"
#include "qel/screen.h"

namespace qel {

class ScreenUtility : public Server {
 public:
  using Server::Server;

 protected:
  // Gets an input that has a whole screen header, and answers it with show().
  virtual void serve_screen(Message input) = 0;

  // A failure to answer ends the program.
  void show(const MessageHeader& input, const ScreenOutput& output, TemplateOptions* panel_layout = nullptr);

  void serve(Message message) override;
  void drain(Message message) override;
};

// A copy of a screen input with areas of their full size, to be made into the answer. What the input lacks
// keeps the records' default values.
template <class Panel, class Carried>
struct Screen {
  explicit Screen(ScreenData& input) : header(input.header) {
    copy_bytes(writable_bytes_of(panel), input.panel());
    copy_bytes(writable_bytes_of(carried), input.carried());
  }

  // Points at this object.
  ScreenOutput output(Result message) {
    header.SDBPDLEN = sizeof panel;
    header.SDBCALEN = sizeof carried;
    header.SDBMSGNO = message;
    header.SDBINSCNT = 0;
    header.SDBCPOS = 0;
    return {&header, &panel, &carried};
  }

  ScreenHeader header;
  Panel panel;
  Carried carried;
};

enum class PromptReply { none, confirmed, cancelled };

// What an input says to the print prompt; `none` also when that is not on the screen.
inline PromptReply reply_to_print_prompt(const ScreenHeader& header) {
  if (header.SDBPTBL != print_prompt) return PromptReply::none;
  if (header.SDBKEY == screen_key::escape) return PromptReply::cancelled;
  const bool plain_enter =
      header.SDBKEY == screen_key::enter && (header.SDBCMD.blank() || header.SDBCMD == "%OK");
  return plain_enter ? PromptReply::confirmed : PromptReply::none;
}

// Fills `output` with pointers into `input` or to memory that outlives the call; left empty, it gives a
// blank answer. The result is not passed on. Take the input's areas from `input`, which knows their sizes.
using CommandCallback = Result (*)(ScreenData* input, const char* own_name, ScreenOutput* output);

// The whole life of a utility that is one such function. Run from a shell, the resource is named after the
// program. Returns the exit code.
int UTIL_RUN(CommandCallback callback);

}  // namespace qel
