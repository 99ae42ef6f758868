#include "core/qelcls03/walk.h"

#include <algorithm>

#include "core/qelcls03/values.h"

namespace qel::codec {
namespace {

using enum DataType;

bool has_no_data(const TemplateElement& element) {
  return element.type == filler || element.type == unconverted;
}
bool is_string(DataType type) { return type == string || type == string_field; }

}  // namespace

Walk::Walk(const TemplateOptions& options, Direction direction, const void* source, void* target,
           std::uint32_t limit)
    : direction_(direction),
      form_(Representation::of(options, direction)),
      header_(options.elements),
      aligned_(options.aligned == 1),
      descriptors_(options.descriptors == 1),
      source_(source),
      reader_(reads_descriptors() ? source_ : Source("")),
      target_(static_cast<std::byte*>(target)),
      limit_(limit != 0 ? limit : UINT32_MAX) {}

Result Walk::run() {
  Level whole{header_ ? elements_of(header_) : Elements()};
  if (reads_descriptors()) {
    Source ahead = source_;
    Descriptor header;
    if (const Result failure = reader_.read(ahead, header)) return failure;
    whole.descriptors = header.element.width + 1U;
  }
  if (const Result failure = walk(whole); failure || !descriptors_) return failure;
  if (encoding()) return put_descriptor({0, end, 0}, 0);
  Descriptor last;
  return reader_.read(source_, last) == rc::ok && last.element.type == end ? rc::ok : rc::end_misplaced;
}

Result Walk::walk(Level level) {
  if (level.depth > deepest_nesting) return rc::bad_width;
  while (!level.elements.empty() || level.descriptors != 0) {
    Step step;
    if (const Result failure = next_step(level, step)) return failure;
    if (const Result failure = check_element(step.element)) return failure;
    const bool raw = level.unconverted != 0;
    const std::size_t spanned = step.element.type == group ? step.element.width + 1U : 1;
    level.unconverted -= std::min(level.unconverted, spanned);

    Result result = rc::ok;
    if (step.element.type == unconverted) {
      level.unconverted = step.element.width;
      const bool fits =
          level.unconverted != 0 && level.unconverted <= std::max(level.elements.size(), level.descriptors);
      result = raw || !fits ? rc::bad_width : put_descriptor(step.element, 0);
    } else {
      result = step.element.type == group ? walk_group(step, level, raw) : convert(step, raw);
    }
    if (result != rc::ok) return result;
  }
  return rc::ok;
}

Result Walk::step_from_template(Level& level, Step& step) {
  step.element = level.elements.front();
  level.elements = level.elements.subspan(1);
  if (step.element.type != group) return rc::ok;
  if (step.element.width > level.elements.size()) return rc::bad_width;
  step.inner = level.elements.first(step.element.width);
  level.elements = level.elements.subspan(step.element.width);
  return rc::ok;
}

Result Walk::next_step(Level& level, Step& step) {
  if (!reads_descriptors()) return step_from_template(level, step);
  const TemplateElement* expected = level.elements.empty() ? nullptr : &level.elements.front();
  if (level.descriptors == 0)
    return has_no_data(*expected) ? step_from_template(level, step) : rc::width_mismatch;

  Source ahead = source_;
  Descriptor found;
  if (const Result failure = reader_.read(ahead, found)) return failure;
  const DataType type = found.element.type;
  if (type == end) return rc::bad_stream;
  // A filler or a span may be in the template alone, and a filler in the stream alone.
  if (expected && expected->type != type && type != filler && has_no_data(*expected)) {
    return step_from_template(level, step);
  }
  if (header_ && (type != filler || (expected && expected->type == filler))) {
    if (const Result failure = expected ? match(level, found, step) : rc::width_mismatch) return failure;
  } else {
    step.element = found.element;
    if (type != group && type != unconverted && !is_decimal(type))
      step.element.width = form_.natural_width(type);
  }

  source_ = ahead;
  step.data_length = found.data_length;
  step.inner_descriptors = type == group ? found.element.width.get() : 0;
  if (step.inner_descriptors >= level.descriptors) return rc::bad_width;
  level.descriptors -= step.inner_descriptors + 1;
  return rc::ok;
}

Result Walk::match(Level& level, const Descriptor& found, Step& step) {
  if (const Result failure = step_from_template(level, step)) return failure;
  const TemplateElement &own = step.element, &theirs = found.element;
  if (own.type != theirs.type) {
    return own.type == octets && found.data_length == own.repeat && theirs.type != group ? rc::ok
                                                                                         : rc::type_mismatch;
  }
  if (has_no_data(own)) return rc::ok;
  if (is_decimal(own.type) && own.width != theirs.width) return rc::width_mismatch;
  const bool may_be_shorter = own.type == string || own.type == double_byte_text;
  return theirs.repeat == own.repeat || (may_be_shorter && theirs.repeat < own.repeat) ? rc::ok
                                                                                       : rc::count_mismatch;
}

Result Walk::walk_group(const Step& step, const Level& outer, bool raw) {
  std::size_t alignment = form_.alignment(step.inner);
  if (aligned_ && !header_) {
    Source ahead = source_;
    if (const Result failure = reader_.skip(ahead, step.inner_descriptors, form_, alignment)) return failure;
  }
  if (outer.depth == 0 && aligned_) record_alignment_ = alignment;

  Result result = put_descriptor(step.element, 0);
  if (result == rc::ok) result = align(alignment);
  for (std::size_t round = 0; round < step.element.repeat && result == rc::ok; ++round) {
    const std::uint64_t before = source_.position() + produced_;
    result = walk({step.inner, step.inner_descriptors, raw ? SIZE_MAX : 0, outer.depth + 1});
    if (result == rc::ok) result = align(alignment);
    // The further rounds would do nothing either.
    if (source_.position() + produced_ == before) break;
  }
  return result;
}

Result Walk::convert(const Step& step, bool raw) {
  const TemplateElement& element = step.element;
  const DataType type = element.type;
  if (const Result failure = align(form_.alignment(element))) return failure;
  if (raw) {
    if (!is_decimal(type) && (element.width == 0 || element.width != transfer_width(type)))
      return rc::bad_width;
    const std::size_t length = step.data_length.value_or(count_of(element) * transfer_width(type));
    const std::byte* bytes = source_.take(length);
    if (!bytes) return rc::bad_stream;
    const Result result = put_descriptor(element, length);
    return result != rc::ok ? result : put({bytes, length});
  }
  if (const Result failure = check_width(element)) return failure;
  if (type != filler && !has_items(type)) return convert_bytes(step, form_);
  if (const Result failure = put_descriptor(element, 0)) return failure;
  return type == filler ? skip_internal(element.repeat) : convert_items(element, form_);
}

Result Walk::convert_items(const TemplateElement& element, Representation form) {
  const std::size_t internal = form.internal_width(element), transfer = transfer_width(element.type);
  const std::size_t from = encoding() ? internal : transfer, to = encoding() ? transfer : internal;
  for (std::size_t item = 0; item < element.repeat; ++item) {
    if (source_.left() < from) return rc::bad_stream;
    if (produced_ + to > limit_) return rc::output_too_small;
    const Result failure =
        target_ ? convert_item(direction_, form, element.type, internal, source_.here(), target_ + produced_)
                : rc::ok;
    if (failure) return failure;
    source_.take(from);
    produced_ += to;
  }
  return rc::ok;
}

Result Walk::convert_bytes(const Step& step, Representation form) {
  const TemplateElement& element = step.element;
  const DataType type = element.type;
  const std::size_t most = step.data_length.value_or(count_of(element));
  std::size_t length = most;
  if (is_string(type) && most != 0) {
    const std::size_t present = std::min(most, source_.left());
    length = strnlen(reinterpret_cast<const char*>(source_.here()), present) + 1;
    if (length > present) return present < most ? rc::bad_stream : rc::string_not_ended;
  }
  const ByteView field(source_.here(), length);
  // A descriptor says how far the data go, and a fixed field is as long as it is declared.
  if (!source_.take(step.data_length || (encoding() && type == string_field) ? most : length))
    return rc::bad_stream;

  // Without a template nothing bounds a text that grows by its shift bytes.
  const bool free_length = !header_ && (type == string || type == double_byte_text);
  std::string converted;
  const std::size_t room = free_length ? 2 * length + 2 : element.repeat.get();
  if (const Result failure = convert_field(direction_, form, type, field, room, converted)) return failure;
  if (type == string_field && !encoding()) {
    if (converted.size() > element.repeat) return rc::count_mismatch;
    converted.resize(element.repeat);
  }
  const Result result = put_descriptor(element, converted.size());
  return result != rc::ok ? result : put(text_bytes(converted));
}

// The record's own address takes part.
Result Walk::align(std::size_t alignment) {
  if (!aligned_) return rc::ok;
  const std::uint64_t position = encoding() ? source_.position() : produced_;
  const std::uintptr_t address = encoding() ? reinterpret_cast<std::uintptr_t>(source_.here())
                                            : reinterpret_cast<std::uintptr_t>(target_) + produced_;
  const std::size_t padding = round_up(address, alignment) - address;
  if (padding != 0 && position == 0) return rc::record_misaligned;
  // The padding at the end of a record need not be there.
  return skip_internal(encoding() ? std::min(padding, source_.left()) : padding);
}

Result Walk::skip_internal(std::size_t count) {
  if (encoding()) return source_.take(count) ? rc::ok : rc::bad_stream;
  if (produced_ + count > limit_) return rc::output_too_small;
  produced_ += count;
  return rc::ok;
}

Result Walk::put(ByteView bytes) {
  const std::size_t fitting = std::min<std::uint64_t>(bytes.size(), limit_ - produced_);
  if (target_) copy_bytes({target_ + produced_, fitting}, bytes);
  produced_ += fitting;
  return fitting == bytes.size() ? rc::ok : rc::output_too_small;
}

Result Walk::put_descriptor(const TemplateElement& element, std::size_t data_length) {
  return descriptors_ && encoding() ? put(text_bytes(write_descriptor({element, data_length}))) : rc::ok;
}

}  // namespace qel::codec
