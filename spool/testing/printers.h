// A node with two more printers, FIRST and SECOND, that print into files.
#pragma once

#include "qel/printing.h"
#include "tests/node/node.h"

namespace qel::test {

inline constexpr std::string_view first_printer = "FIRST.QELNODE";
inline constexpr std::string_view second_printer = "SECOND.QELNODE";

class PrintersTest : public NodeTest {
 protected:
  void prepare() override;

  // The path that the printer's device is mapped to.
  std::filesystem::path device(std::string_view printer) const;
  std::string printed(std::string_view printer = first_printer) const { return read_file(device(printer)); }
  [[nodiscard]] bool comes_out(std::string_view text, std::string_view printer = first_printer) const;

  // Stops the program and starts it with these parameters.
  void restart_with(std::string_view program, std::string_view parameters);
};

Result print(const Resource& sender, PrintState state, std::string_view text,
             std::string_view printer = first_printer, Timeout timeout = patience);

// A record of one text field, in descriptor form.
std::string described(std::string_view text);

}  // namespace qel::test
