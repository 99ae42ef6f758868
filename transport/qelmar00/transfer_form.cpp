/*
 * Turns the header and routing area of a message into their transfer form and back, while the data
 * part is copied byte for byte. Both directions use one pair of templates, fetched on the first
 * call of get and only read afterwards. encode needs the whole message, but decode needs just its
 * first piece, so the length it restores can exceed the bytes it returns. Each direction shifts
 * that length by the size difference of the two headers, with opposite signs.
 */
#include "transport/qelmar00/transfer_form.h"

#include "qel/results.h"
#include "qel/templates.h"

namespace qel::transport {
namespace {

// The size difference between the two forms: added to a length that counts a whole message, and to the
// conversion state when there is one.
void adjust_lengths(MessageHeader& header, std::int64_t difference) {
  header.MSGLEN = static_cast<std::uint32_t>(header.MSGLEN + difference);
  // Zero means that there is no conversion state, and it must stay zero or the difference would
  // make one up.
  if (header.conversion_state != 0) {
    header.conversion_state = static_cast<std::uint32_t>(header.conversion_state + difference);
  }
}

}  // namespace

const TransferForm* TransferForm::get() {
  static const TransferForm form = [] {
    TransferForm made;
    const SystemTemplate *header = nullptr, *routing = nullptr;
    if (QEL_GSTP(system_template::message_header, &header) != rc::ok ||
        QEL_GSTP(system_template::message_routing_area, &routing) != rc::ok) {
      return made;
    }
    made.header_ = header->elements();
    made.routing_ = routing->elements();
    made.header_size_ = header->transfer_size;
    made.routing_size_ = routing->transfer_size;
    return made;
  }();
  // A failed fetch is kept as well: header_ then stays null, and every later call returns null
  // without trying again.
  return form.header_ ? &form : nullptr;
}

Result TransferForm::encode(const MessageHeader& message, std::vector<std::byte>& form) const {
  const ByteView whole(reinterpret_cast<const std::byte*>(&message), message.MSGLEN.get());
  if (whole.size() < header_area_size) return rc::bad_argument;
  const auto difference = static_cast<std::int64_t>(header_size()) - header_area_size;
  // The lengths are adjusted in a copy, so the caller's message goes on describing its internal
  // layout.
  MessageHeader header = message;
  adjust_lengths(header, difference);
  RoutingArea routing = *record_in<RoutingArea>(whole.subspan(sizeof(MessageHeader)));

  // Only the header part changes size: were the transfer header 10 bytes shorter than the internal
  // one, a message of 1,000 bytes would become 990.
  form.assign(whole.size() + difference, std::byte{0});
  TemplateOptions header_options{.elements = header_};
  TemplateOptions routing_options{.elements = routing_};
  if (const Result failure = QEL_ENCODE(&header_options, &header, form.data(), header_size_)) return failure;
  if (const Result failure =
          QEL_ENCODE(&routing_options, &routing, form.data() + header_size_, routing_size_)) {
    return failure;
  }
  copy_bytes(ByteSpan(form).subspan(header_size()), whole.subspan(header_area_size));
  return rc::ok;
}

Result TransferForm::decode(ByteView piece, std::vector<std::byte>& first) const {
  if (piece.size() < header_size()) return rc::unusable_message;
  std::vector<std::byte> source(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(header_size()));
  first.assign(header_area_size + piece.size() - header_size(), std::byte{0});
  TemplateOptions header_options{.elements = header_};
  TemplateOptions routing_options{.elements = routing_};
  if (const Result failure = QEL_DECODE(&header_options, source.data(), first.data(), sizeof(MessageHeader)))
    return failure;
  if (const Result failure = QEL_DECODE(&routing_options, source.data() + header_size_,
                                        first.data() + sizeof(MessageHeader), sizeof(RoutingArea))) {
    return failure;
  }
  auto& header = *record_in<MessageHeader>(ByteSpan(first));
  adjust_lengths(header,
                 static_cast<std::int64_t>(header_area_size) - static_cast<std::int64_t>(header_size()));
  // Offsets and the routing length are set anew for the internal layout, whatever the sender had
  // there. A data offset of zero stays, as it marks a message without a data part.
  header.routing_offset = sizeof(MessageHeader);
  if (header.MSGDATAOFF != 0) header.MSGDATAOFF = header_area_size;
  record_in<RoutingArea>(ByteSpan(first).subspan(sizeof(MessageHeader)))->length = sizeof(RoutingArea);
  copy_bytes(ByteSpan(first).subspan(header_area_size), piece.subspan(header_size()));
  return rc::ok;
}

}  // namespace qel::transport
