// Building templates: from a list of elements, or straight from the struct that declares a record.
//
//   const Template layout = Template().add<RouteRequest>().add(DataType::characters, 8);
//   TemplateOptions options = layout.options();
#pragma once

#include <utility>
#include <vector>

#include "qel/templates.h"

namespace qel {

class Template {
 public:
  Template() : elements_(2) {
    elements_.front() = {1, DataType::group, 0};
    elements_.back() = {0, DataType::end, 0};
  }

  Template& add(DataType type, std::size_t repeat, std::size_t width = 1) {
    elements_.insert(elements_.end() - 1,
                     {static_cast<std::uint16_t>(repeat), type, static_cast<std::uint16_t>(width)});
    ++elements_.front().width;
    return *this;
  }

  // A nested group; left out when it is to occur no times.
  Template& add(const Template& group, std::size_t repeat) {
    if (repeat == 0) return *this;
    add(DataType::group, repeat, group.elements_.front().width);
    for (const TemplateElement& element : group.inner()) add(element.type, element.repeat, element.width);
    return *this;
  }

  // An element for each field of a record: numbers and texts as such, pointers as cleared fields, and
  // everything else as octets. Its transfer form has the size of the record.
  template <class Record>
  Template& add() {
    describe(static_cast<const Record*>(nullptr));
    return *this;
  }

  // The template of `count` such records, one after the other.
  Template repeated(std::size_t count) const {
    Template table = *this;
    table.elements_.front().repeat = static_cast<std::uint16_t>(count);
    return table;
  }

  std::span<const TemplateElement> elements() const { return elements_; }

  // Options that point at this template, which must outlive them and not change.
  TemplateOptions options(bool descriptors = false) const {
    return {.elements = elements_.data(), .descriptors = descriptors};
  }

 private:
  // Stands for any field in an initialiser list, and describes the field that it is converted to.
  struct AnyField {
    Template* layout;
    template <class T>
    operator T() const {
      layout->add<T>();
      return T();
    }
  };

  template <class Record, std::size_t... index>
  void describe_fields(std::index_sequence<index...>) {
    if constexpr (requires { Record{(void(index), AnyField())..., AnyField()}; }) {
      describe_fields<Record>(std::make_index_sequence<sizeof...(index) + 1>());
    } else {
      (void)Record{(void(index), AnyField{this})...};
    }
  }

  template <class T>
  void describe(const T*) {
    if constexpr (requires { typename T::stored_as; }) {
      add<typename T::stored_as>();
    } else if constexpr (std::is_aggregate_v<T>) {
      describe_fields<T>(std::index_sequence<>());
    } else {
      add(std::is_same_v<T, char> ? DataType::characters : DataType::octets, sizeof(T));
    }
  }
  template <class T>
  void describe(const Field<T>*) {
    if constexpr (std::is_enum_v<T>) {
      add<Field<std::underlying_type_t<T>>>();
    } else if constexpr (std::is_same_v<T, char>) {
      add<char>();
    } else {
      constexpr DataType types[][2] = {
          {DataType::u8, DataType::i8}, {DataType::u16, DataType::i16}, {DataType::u32, DataType::i32}};
      add(types[sizeof(T) / 2][std::is_signed_v<T>], 1, sizeof(T));
    }
  }
  template <class Bit>
  void describe(const Flags<Bit>*) {
    add<Field<Bit>>();
  }
  template <class Bit>
  void describe(const SharedFlags<Bit>*) {
    add<Field<Bit>>();
  }
  template <std::size_t N>
  void describe(const Text<N>*) {
    add(DataType::characters, N);
  }
  template <std::size_t N>
  void describe(const Bytes<N>*) {
    add(DataType::octets, N);
  }
  template <class T>
  void describe(const Far<T>*) {
    add(DataType::cleared32, 1, sizeof(Far<T>));
  }

  std::span<const TemplateElement> inner() const { return elements().subspan(1, elements_.size() - 2); }

  std::vector<TemplateElement> elements_;
};

template <class Record>
const Template& template_of() {
  static const Template layout = Template().add<Record>();
  return layout;
}

}  // namespace qel
