// The entries of a plain queue. Its pointer file holds their count and then their block numbers in order, and
// writing it is what makes a change happen. Positions count from 0 here.
#pragma once

#include "queues/qeltqr00/contents.h"

namespace qel::queues {

class PlainContents : public Contents {
 public:
  using Contents::Contents;

  std::size_t count() const override { return order_.size(); }
  const std::string& at(std::size_t position) const { return entries_[order_[position]]; }

  void insert(std::size_t position, std::string_view data);
  void remove(std::size_t position);

 private:
  using Order = std::vector<U32>;

  void forget() override;
  void read(CopyFiles& files, FileState state) override;
  void rewrite(bool whole) override;

  void replace_pointers(CopyFiles& files, const Order& order) const;

  Order order_;
  std::vector<std::string> entries_;  // by block number; empty for a free block
};

}  // namespace qel::queues
