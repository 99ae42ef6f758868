// Start parameters, which definitions, operators and other nodes give a program: the data of a start
// message, the keyword parser with its table of value areas, and the readers that programs use.
#include <memory>
#include <vector>

#include "qel/common.h"
#include "qel/resource.h"
#include "spool/common/start_numbers.h"
#include "tests/bare_node/bare_node.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using namespace qel;

constexpr const char* keywords[] = {"NTO", "STO", "RBUF", "F", "PPTY", "T"};

// Each value area is a heap block of just its size, so that writing beyond it is caught.
void parse_into_table(std::string_view text) {
  struct Area {
    const char* keyword;
    ValueType type;
    std::uint16_t size;
  };
  constexpr Area areas[] = {
      {"NTO", ValueType::number, 2},       {"STO", ValueType::number, 1},
      {"RBUF", ValueType::long_number, 4}, {"F", ValueType::text, 13},
      {"T", ValueType::text, 1},           {"E", ValueType::text, 0},
      {"L", ValueType::long_number, 2},    {"X", static_cast<ValueType>(7), 4},
  };
  std::vector<std::unique_ptr<std::byte[]>> values;
  std::vector<StartKeyword> table;
  for (const Area& area : areas) {
    values.push_back(std::make_unique<std::byte[]>(area.size));
    table.push_back({area.keyword, area.type, area.size, values.back().get(), 0});
  }
  table.push_back({});
  _START_PARM_PARSER(table.data(), text.data(), static_cast<std::uint16_t>(text.size()));
}

void read_parameters(const Start& start) {
  parse_into_table(start.text.substr(0, UINT16_MAX));
  const StartParameters parameters(start.text);
  for (const char* keyword : keywords) {
    (void)parameters.status(keyword);
    (void)parameters.text(keyword);
    (void)parameters.number(keyword, -1);
  }
  const spool::StartNumbers numbers(start, {"NTO", "STO", "RBUF"});
  (void)numbers.value("STO");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static test::BareNode node;
  fuzz::Input input(data, size);
  const std::uint8_t form = input.byte();
  if ((form & 1) == 0) {
    read_parameters({.text = std::string(as_text(input.rest()))});
    return 0;
  }
  // The whole data part of a start message, perhaps in transfer form.
  Message message = new_message(MessageType::start, "FUZZ", "FUZZ", input.rest());
  if (!message) return 0;
  if (form & 2) message->form.set(FormFlag::transfer);
  if (form & 4) message->form.set(FormFlag::descriptors);
  read_parameters(read_start(*message));
  return 0;
}
