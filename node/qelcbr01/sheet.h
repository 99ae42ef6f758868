// The lines that describe one block: a label and a value each, in sections.
#pragma once

#include "node/qelcbr01/labels.h"
#include "qel/control_blocks.h"
#include "qel/report.h"

namespace qel::reports {

class Sheet {
 public:
  Sheet(const ReportTexts& texts, bool live) : texts_(texts), live_(live) {}

  const Layout& layout() const { return layout_; }
  bool live() const { return live_; }

  Sheet& heading(std::uint16_t label);
  // After an empty line.
  Sheet& section(std::uint16_t label);
  Sheet& text(std::uint16_t label, std::string_view text);
  Sheet& number(std::uint16_t format, std::uint32_t number);
  Sheet& flag(std::uint16_t label, bool on);
  Sheet& class_letter(std::uint16_t label, char letter);
  Sheet& dump(ByteView bytes);
  Sheet& legend(Flags<Status> status, Flags<Status> shown);
  // It means something only in the running node, and is left out otherwise.
  Sheet& queue(const QueuePart& queue);

  template <std::size_t N>
  Sheet& field(std::uint16_t label, const Text<N>& value) {
    return text(label, value.view());
  }
  template <class T>
  Sheet& field(std::uint16_t format, Field<T> value) {
    return number(format, static_cast<std::uint32_t>(value.get()));
  }
  // Likewise only for the running node.
  template <class T>
  Sheet& field(std::uint16_t format, Far<T> pointer) {
    return live_ ? number(format, pointer.value()) : *this;
  }

 private:
  const ReportTexts& texts_;
  bool live_;
  Layout layout_;
};

}  // namespace qel::reports
