// `echo_client TEXT [SERVER]` sends the text to the example server and prints the answer. QEL_NODE names
// the node's directory.
#include <qel/resource.h>

#include <iostream>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: echo_client TEXT [SERVER]\n";
    return 2;
  }
  qel::Resource self;
  if (const qel::Result failure = self.open_unique("ECHO")) {
    std::cerr << "cannot join the node: result " << failure << '\n';
    return 1;
  }

  constexpr qel::Timeout ten_seconds = 10'000;
  const std::string text = argv[1];
  constexpr std::size_t longest_answer = 65'535;
  // Sized in full beforehand, since the call gets only a pointer and a size and cannot make the
  // string grow.
  std::string answer(longest_answer, '\0');
  qel::Call block = self.call(argc > 2 ? argv[2] : "ECHO.QELNODE", ten_seconds);
  // Holds pointers into `text` and `answer`, so neither may be resized before the call returns.
  qel::SendReceiveBlock exchange{.length = static_cast<std::uint32_t>(text.size()),
                                 .data = text.data(),
                                 .buffer_size = static_cast<std::uint32_t>(answer.size()),
                                 .buffer = answer.data()};
  if (const qel::Result failure = qel::QEL_SNDREC(&block, &exchange)) {
    std::cerr << "no answer: result " << failure << '\n';
    return 1;
  }
  // `answer` keeps its 65,535 bytes; block.length tells how many belong to the answer, 5 for
  // "HELLO".
  std::cout << answer.substr(0, block.length) << '\n';
}
