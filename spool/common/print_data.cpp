#include "spool/common/print_data.h"

#include "qel/templates.h"

namespace qel::spool {
namespace {

constexpr TemplateOptions by_descriptors{.aligned = 1, .descriptors = 1};

}  // namespace

Result find_print_data(MessageHeader& request, std::size_t head_size, PrintData& data) {
  const ByteSpan all = request.data();
  if (all.size() < head_size || request.data_part_length() != all.size() + sizeof(DataPartLength))
    return rc::bad_argument;
  const ByteSpan text = all.subspan(head_size);
  data = {};
  if (text.empty()) return rc::ok;
  if (!request.form.has(FormFlag::transfer)) {
    data = {DataForm::plain, text, static_cast<std::uint32_t>(text.size())};
    return rc::ok;
  }
  if (!request.form.has(FormFlag::descriptors)) return rc::no_descriptors;

  TemplateOptions options = by_descriptors;
  if (const Result failure = QEL_GET_TBUF_SIZE(&options, Direction::decode, text.data(), nullptr))
    return failure;
  if (options.consumed > text.size()) return rc::bad_argument;
  data = {DataForm::described, text.first(options.consumed), options.produced};
  return rc::ok;
}

Result decode(const PrintData& data, std::vector<std::byte>& text) {
  if (data.form != DataForm::described) {
    text.assign(data.bytes.begin(), data.bytes.end());
    return rc::ok;
  }
  text.resize(data.printed_size);
  TemplateOptions options = by_descriptors;
  while (!text.empty()) {
    const Result result =
        QEL_DECODE(&options, data.bytes.data(), text.data(), static_cast<std::uint32_t>(text.size()));
    // A string in a fixed field needs more room than its descriptor first says.
    if (result != rc::output_too_small || options.produced <= text.size()) {
      text.resize(std::min<std::size_t>(text.size(), options.produced));
      return result;
    }
    text.resize(options.produced);
  }
  return rc::ok;
}

}  // namespace qel::spool
