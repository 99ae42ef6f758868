// qelmbxpt MAILBOX [COPROCESSOR]: the sample partner program, until it is ended.
#include <cstdio>
#include <cstdlib>

#include "coproc/qelmbxpt/partner.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: qelmbxpt MAILBOX [COPROCESSOR]\n");
    return 2;
  }
  const long coprocessor = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 1;
  return qel::coproc::serve_as_partner(argv[1], static_cast<std::uint16_t>(coprocessor));
}
