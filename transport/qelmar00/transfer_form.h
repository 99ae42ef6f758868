// The header of a system message as it travels to a partner whose data need conversion: the header proper
// encoded by system template 26, then the routing area by system template 87, then the data part as it is.
#pragma once

#include <vector>

#include "qel/message.h"
#include "qel/templates.h"

namespace qel::transport {

class TransferForm {
 public:
  // The node's two templates, got once; null when they cannot be had.
  static const TransferForm* get();

  // The length of a header and routing area in transfer form.
  std::size_t header_size() const { return header_size_ + routing_size_; }

  // The whole message in its transfer form.
  Result encode(const MessageHeader& message, std::vector<std::byte>& form) const;
  // The first piece of a message in transfer form, with its header in the internal form: `piece` must hold
  // the whole transfer header. The length of the message that it begins is adjusted to the internal form.
  Result decode(ByteView piece, std::vector<std::byte>& first) const;

 private:
  const TemplateElement* header_ = nullptr;
  const TemplateElement* routing_ = nullptr;
  std::size_t header_size_ = 0;
  std::size_t routing_size_ = 0;
};

}  // namespace qel::transport
