// The way back from the current view to the home view.
#pragma once

#include <vector>

#include "operator/definitions/records.h"

namespace qel::oi {

using definitions::Name;

class ViewStack {
 public:
  const Name& home() const { return views_.front(); }
  std::size_t top_index() const { return views_.size() - 1; }

  void reset(Name home) { views_.assign(1, home); }

  // A full stack forgets its oldest view but the home view.
  void push(const Name& view) {
    if (view == views_.back()) return;
    if (views_.size() == capacity) views_.erase(views_.begin() + 1);
    views_.push_back(view);
  }

  // The latest view other than `current`, which stays on the stack.
  const Name& pop(const Name& current) {
    while (views_.size() > 1 && views_.back() == current) views_.pop_back();
    return views_.back();
  }

 private:
  static constexpr std::size_t capacity = 32;

  std::vector<Name> views_{""};
};

}  // namespace qel::oi
