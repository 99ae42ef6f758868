// Records in transfer form from another node, and the templates that describe them: a template of any
// elements, in every representation, both ways, with and without descriptors, and templates rebuilt from a
// descriptor stream.
#include <vector>

#include "qel/memory.h"
#include "qel/nls.h"
#include "qel/templates.h"
#include "tests/bare_node/bare_node.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using namespace qel;

constexpr std::size_t most_elements = 48;
constexpr std::uint16_t representations[] = {0, 1, 2, 3, 4, 5, 6, 7};

// The options of an input, the first of its bytes.
struct Choice {
  std::uint8_t bits;

  Direction direction() const { return bits & 1 ? Direction::encode : Direction::decode; }
  bool descriptors() const { return bits & 2; }
  bool aligned() const { return bits & 4; }
  bool rebuilt_template() const { return bits & 8; }
  bool without_template() const { return bits & 16; }
  std::uint16_t representation() const { return representations[bits >> 5]; }
};

// A group of the elements given, ended as every template is, so that its end is where it says.
std::vector<TemplateElement> template_of(fuzz::Input& input) {
  const std::size_t count = input.byte() % most_elements;
  std::vector<TemplateElement> elements(count + 2);
  elements.front() = {std::max<std::uint16_t>(1, input.byte()), DataType::group,
                      static_cast<std::uint16_t>(count)};
  copy_bytes(std::as_writable_bytes(std::span(elements).subspan(1, count)),
             input.bytes(count * sizeof(TemplateElement)));
  elements.back() = {0, DataType::end, 0};
  return elements;
}

// The source lies in a core block of its size, as the data of a message do.
CorePtr<std::byte> source_of(ByteView bytes) {
  CorePtr<std::byte> source = allocate<std::byte>(std::max<std::size_t>(bytes.size(), 1));
  if (source) copy_bytes({source.get(), bytes.size()}, bytes);
  return source;
}

void convert(const Choice& choice, TemplateOptions options, std::uint16_t room, ByteView bytes) {
  RepresentationSelector selector{0, choice.representation(), choice.representation()};
  options.selector = &selector;
  options.descriptors = choice.descriptors();
  options.aligned = choice.aligned();

  const CorePtr<std::byte> source = source_of(bytes);
  if (!source) return;
  TemplateOptions sizing = options;
  const bool sized = QEL_GET_TBUF_SIZE2(&sizing, choice.direction(), source.get(), nullptr) == rc::ok;
  // Without a bound the codec trusts the size it gave; with one it must keep to it.
  if (room == 0 && (!sized || sizing.produced > UINT16_MAX)) return;
  std::vector<std::byte> target(room != 0 ? room : std::max<std::uint32_t>(sizing.produced, 1));
  const Result result = choice.direction() == Direction::encode
                            ? QEL_ENCODE2(&options, source.get(), target.data(), room)
                            : QEL_DECODE2(&options, source.get(), target.data(), room);
  if (result == rc::ok && options.produced > target.size()) std::abort();
}

void rebuild_and_convert(const Choice& choice, std::uint16_t room, ByteView stream) {
  const CorePtr<std::byte> source = source_of(stream);
  if (!source) return;
  std::vector<TemplateElement> elements(std::max<std::size_t>(room / sizeof(TemplateElement), 1));
  std::uint32_t needed = 0;
  if (QEL_RECREATE_TEMPLATE(source.get(), elements.data(), elements.size() * sizeof(TemplateElement),
                            &needed) != rc::ok)
    return;
  if (QEL_VT(elements.data()) != rc::ok) return;
  convert(choice, {.elements = elements.data()}, room, stream);
}

// With the national-language tables, for the representations whose characters differ from ours.
struct Node {
  Node() {
    std::filesystem::copy(platform::installation_directory() + "/share/qel/files", node.data());
    if (QEL_INLS("QELNLS.CFG", nullptr) != rc::ok || QEL_INLS(nullptr, nullptr) != rc::ok) std::abort();
  }
  test::BareNode node;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Node node;
  fuzz::Input input(data, size);
  const Choice choice{input.byte()};
  const std::uint16_t room = input.word();
  if (choice.rebuilt_template()) {
    rebuild_and_convert(choice, room, input.rest());
    return 0;
  }
  const std::vector<TemplateElement> elements = template_of(input);
  TemplateOptions options{.elements = elements.data()};
  if (choice.without_template() && choice.descriptors()) options.elements = nullptr;
  convert(choice, options, room, input.rest());
  return 0;
}
