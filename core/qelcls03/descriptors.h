// The descriptor form: a descriptor before each element's data, and an end letter.
#pragma once

#include <string>
#include <utility>

#include "core/qelcls03/types.h"

namespace qel::codec {

// Bytes being read, which end with their core block if they lie in one.
class Source {
 public:
  explicit Source(const void* start);

  const std::byte* here() const { return start_ + position_; }
  std::size_t position() const { return position_; }
  std::size_t left() const { return size_ - position_; }
  // Null, without moving, when there are fewer.
  const std::byte* take(std::size_t count) {
    return count <= left() ? std::exchange(position_, position_ + count) + start_ : nullptr;
  }

 private:
  const std::byte* start_;
  std::size_t size_;
  std::size_t position_ = 0;
};

struct Descriptor {
  // As the stream tells it; the width of an item is left 0.
  TemplateElement element;
  // The bytes of data that follow.
  std::size_t data_length = 0;
};

std::size_t descriptor_size(DataType type);
std::string write_descriptor(const Descriptor& descriptor);

// Reads a stream that has type letters, or type codes in their place.
class DescriptorReader {
 public:
  explicit DescriptorReader(const Source& start);

  Result read(Source& source, Descriptor& descriptor) const;
  // Steps over `count` elements with their data, and raises `alignment` to that of their types.
  Result skip(Source& source, std::size_t count, Representation form, std::size_t& alignment,
              int depth = 0) const;

 private:
  bool lettered_;
};

// Checks that a stream has the descriptors that its header announces, and then its end.
Result check_stream(const void* stream);
// Checks it, and replaces its letters by type codes.
Result rewrite_stream(void* stream);

}  // namespace qel::codec
