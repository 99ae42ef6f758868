// The walk over a record that encodes it, decodes it, or measures what decoding would make of it.
#pragma once

#include "core/qelcls03/descriptors.h"

namespace qel::codec {

class Walk {
 public:
  // With a null target nothing is written. `limit` bounds the target; 0 does not.
  Walk(const TemplateOptions& options, Direction direction, const void* source, void* target,
       std::uint32_t limit);

  Result run();

  std::uint32_t consumed() const { return static_cast<std::uint32_t>(source_.position()); }
  std::uint32_t produced() const { return static_cast<std::uint32_t>(produced_); }
  std::size_t record_alignment() const { return record_alignment_; }

 private:
  // The elements of one group that are still to come: in the template, and in the descriptor stream.
  struct Level {
    Elements elements;
    std::size_t descriptors = 0;
    std::size_t unconverted = 0;
    int depth = 0;
  };
  // The next element, as template and stream together describe it.
  struct Step {
    TemplateElement element;
    std::optional<std::size_t> data_length;
    Elements inner;                     // a group's elements in the template
    std::size_t inner_descriptors = 0;  // and in the stream
  };

  bool encoding() const { return direction_ == Direction::encode; }
  bool reads_descriptors() const { return descriptors_ && !encoding(); }

  Result walk(Level level);
  Result next_step(Level& level, Step& step);
  Result step_from_template(Level& level, Step& step);
  Result match(Level& level, const Descriptor& found, Step& step);
  Result walk_group(const Step& step, const Level& outer, bool raw);
  Result convert(const Step& step, bool raw);
  Result convert_items(const TemplateElement& element, Representation form);
  Result convert_bytes(const Step& step, Representation form);

  Result align(std::size_t alignment);
  Result skip_internal(std::size_t count);
  Result put(ByteView bytes);
  Result put_descriptor(const TemplateElement& element, std::size_t data_length);

  const Direction direction_;
  const Representation form_;
  const TemplateElement* const header_;
  const bool aligned_, descriptors_;
  Source source_;
  const DescriptorReader reader_;
  std::byte* const target_;
  const std::uint64_t limit_;
  std::uint64_t produced_ = 0;
  std::size_t record_alignment_ = 1;
};

}  // namespace qel::codec
