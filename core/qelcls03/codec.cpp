// Encoding, decoding, and the sizes of their buffers.
#include "core/qelcls03/walk.h"

namespace qel {
namespace {

using namespace codec;

// The most that the elements of a template can take in each form.
struct Sizes {
  std::uint64_t internal = 0;
  std::uint64_t transfer = 0;
  std::uint64_t descriptors = 0;
};

Result measure(Elements elements, Representation form, bool aligned, Sizes& sizes, int depth = 0) {
  if (depth > deepest_nesting) return rc::bad_width;
  while (!elements.empty()) {
    const TemplateElement& element = elements.front();
    elements = elements.subspan(1);
    Sizes one{form.internal_width(element), transfer_width(element.type)};
    std::size_t alignment = form.alignment(element);
    if (element.type == DataType::group) {
      if (element.width > elements.size()) return rc::bad_width;
      const Elements inner = elements.first(element.width);
      elements = elements.subspan(element.width);
      if (const Result failure = measure(inner, form, aligned, one, depth + 1)) return failure;
      alignment = form.alignment(inner);
      if (aligned) one.internal = round_up(one.internal, alignment);
    }
    if (aligned) sizes.internal = round_up(sizes.internal, alignment);
    sizes.internal += count_of(element) * one.internal;
    sizes.transfer += count_of(element) * one.transfer;
    sizes.descriptors += count_of(element) * one.descriptors + descriptor_size(element.type);
    if (sizes.internal > UINT32_MAX || sizes.transfer + sizes.descriptors >= UINT32_MAX)
      return rc::output_too_small;
  }
  return rc::ok;
}

Result check_flags(const TemplateOptions& options) {
  if (options.aligned > 1) return rc::bad_alignment_flag;
  return options.descriptors > 1 ? rc::bad_descriptor_flag : rc::ok;
}

Result check_call(TemplateOptions* options, const void* source, const void* target) {
  if (!options) return rc::no_options;
  if (!source) return rc::no_source;
  if (!target) return rc::no_target;
  if (const Result failure = check_flags(*options)) return failure;
  options->consumed = options->produced = 0;
  return rc::ok;
}

Result run_walk(TemplateOptions& options, Direction direction, const void* source, void* target,
                std::uint32_t length) {
  Walk walk(options, direction, source, target, length);
  const Result result = walk.run();
  options.consumed = walk.consumed();
  options.produced = walk.produced();
  return result;
}

TemplateOptions* without_selector(TemplateOptions* options) {
  if (options) options->selector = nullptr;
  return options;
}

}  // namespace

Result QEL_GET_TBUF_SIZE2(TemplateOptions* options, Direction direction, const void* transfer_data,
                          std::uint8_t* alignment) noexcept {
  if (!options) return rc::no_options;
  options->consumed = options->produced = 0;
  if (const Result failure = check_flags(*options)) return failure;
  if (direction > Direction::encode) return rc::bad_direction;
  if (alignment) *alignment = 1;

  const bool from_stream = direction == Direction::decode && options->descriptors == 1;
  if (from_stream) {
    if (const Result failure = transfer_data ? check_stream(transfer_data) : rc::no_source) return failure;
    TemplateOptions bare = *options;
    bare.elements = nullptr;
    Walk walk(bare, direction, transfer_data, nullptr, 0);
    if (const Result failure = walk.run()) return failure;
    if (alignment) *alignment = walk.record_alignment();
    options->consumed = walk.consumed();
    options->produced = walk.produced();
    if (!options->elements) return rc::ok;
  }

  const Representation form = Representation::of(*options, direction);
  Sizes sizes;
  Result result = QEL_VT(options->elements);
  if (result == rc::ok) result = measure(elements_of(options->elements), form, options->aligned == 1, sizes);
  if (result != rc::ok) {
    options->consumed = options->produced = 0;
    return result;
  }
  if (alignment && options->aligned == 1) *alignment = form.alignment(elements_of(options->elements));
  if (direction == Direction::encode) {
    options->produced =
        sizes.transfer + (options->descriptors == 1 ? sizes.descriptors + descriptor_size(DataType::end) : 0);
  } else {
    options->produced = sizes.internal;
    if (!from_stream) options->consumed = sizes.transfer;
  }
  return rc::ok;
}

Result QEL_ENCODE2(TemplateOptions* options, const void* source, void* target,
                   std::uint32_t length) noexcept {
  if (const Result failure = check_call(options, source, target)) return failure;
  if (const Result failure = QEL_GET_TBUF_SIZE2(options, Direction::encode, nullptr, nullptr)) return failure;
  if (length != 0 && options->produced > length) return rc::output_too_small;
  return run_walk(*options, Direction::encode, source, target, length);
}

Result QEL_DECODE2(TemplateOptions* options, void* source, void* target, std::uint32_t length) noexcept {
  if (const Result failure = check_call(options, source, target)) return failure;
  if (options->elements || options->descriptors == 0) {
    if (const Result failure = QEL_VT(options->elements)) return failure;
  }
  if (options->descriptors == 1) {
    if (const Result failure = rewrite_stream(source)) return failure;
  }
  const Result result = run_walk(*options, Direction::decode, source, target, length);
  if (TemplateOptions sizing = *options;
      result == rc::output_too_small &&
      QEL_GET_TBUF_SIZE2(&sizing, Direction::decode, source, nullptr) == rc::ok) {
    options->produced = sizing.produced;
  }
  return result;
}

Result QEL_GET_TBUF_SIZE(TemplateOptions* options, Direction direction, const void* transfer_data,
                         std::uint8_t* alignment) noexcept {
  return QEL_GET_TBUF_SIZE2(without_selector(options), direction, transfer_data, alignment);
}

Result QEL_ENCODE(TemplateOptions* options, const void* source, void* target, std::uint32_t length) noexcept {
  return QEL_ENCODE2(without_selector(options), source, target, length);
}

Result QEL_DECODE(TemplateOptions* options, void* source, void* target, std::uint32_t length) noexcept {
  return QEL_DECODE2(without_selector(options), source, target, length);
}

}  // namespace qel
