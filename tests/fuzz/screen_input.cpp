// Screen data between operator sessions and utilities: an input as the utility skeleton checks and copies
// it, the answer as a session takes it apart, both perhaps in transfer form, and numbers as an operator types
// them into the fields of a data definition.
#include <vector>

#include "operator/qeloilib/exchange.h"
#include "operator/qeloilib/panel_data.h"
#include "qel/panel_server.h"
#include "tests/bare_node/bare_node.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using namespace qel;

// The skeleton as every utility has it, with a handler that copies the input as a utility does.
class Utility : public PanelServer {
 public:
  Utility() : PanelServer("FUZZUTIL") {}
  using PanelServer::serve;

 private:
  void serve_screen(Message input) override {
    ScreenData& screen = *screen_data(*input);
    Screen<Bytes<300>, Bytes<40>> copy(screen);
    (void)reply_to_print_prompt(copy.header);
    (void)screen.inserts();
    (void)copy.output(rc::ok);
  }
};

void exchange(std::uint8_t form, ByteView data) {
  Message input = new_message(MessageType::screen_input, "FUZZSESS", "FUZZUTIL", data);
  if (!input) return;
  if (form & 2) input->form.set(FormFlag::transfer);
  if (form & 4) input->form.set(FormFlag::descriptors);
  Message answer = copy_of(*input);

  Utility().serve(std::move(input));
  if (!answer) return;
  answer->MSGTYPE = answer_to(MessageType::screen_input);
  if (answer->form.has(FormFlag::transfer) && decode_screen(answer) != rc::ok) return;
  (void)oi::take_apart(*answer);
}

// A data definition of a few fields, whose display texts the operator has overtyped.
void type_numbers(fuzz::Input& input) {
  oi::PanelData data;
  data.length = input.word() % 4096;
  for (std::size_t count = input.byte() % 8; count > 0; --count) {
    definitions::FieldDescription field;
    copy_bytes(writable_bytes_of(field), input.bytes(sizeof field));
    data.add(field);
  }
  data.resize(input.word() % 4096);
  data.ITODISP();
  copy_bytes(std::as_writable_bytes(std::span(data.display)), input.bytes(data.display.size()));
  (void)data.read_numbers();
  (void)data.editable_text();
  (void)data.layout();
  if (Flags<PanelFlag>* word = data.control_word()) word->set(PanelFlag::changed);
  data.ITODISP();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static test::BareNode node;
  fuzz::Input input(data, size);
  const std::uint8_t form = input.byte();
  if (form & 1) {
    type_numbers(input);
  } else {
    exchange(form, input.rest());
  }
  return 0;
}
