// The receiving side of the transfer form: a request that came from a node of another representation made
// into the local form, so that a server reads every request the same way.
#include <cstring>

#include "api/qelcls04/transfer.h"
#include "qel/core.h"

namespace qel::sql {
namespace {

constexpr std::byte shift_out{0x0E};

bool is_graphic(std::uint16_t code) {
  const std::uint16_t base = type::base(code);
  return base == type::vargraphic || base == type::fixed_graphic || base == type::long_vargraphic;
}

// A graphic value that begins with a shift-out loses it: no double-byte character of the node begins so.
void drop_shift_outs(transfer::Parts& parts) {
  const auto& descriptor = *reinterpret_cast<const SqlDescriptor*>(parts.descriptor.data());
  const RowLayout layout = lay_out(descriptor);
  if (parts.data.size() < layout.length) return;
  for (std::uint16_t i = 0; i < descriptor.used; ++i) {
    if (!is_graphic(descriptor.entries()[i].type)) continue;
    const Placed& placed = layout.variables[i];
    std::byte* value = parts.data.data() + placed.data + placed.prefix;
    if (placed.bytes == 0 || value[0] != shift_out) continue;
    std::memmove(value, value + 1, placed.bytes - 1);
    value[placed.bytes - 1] = std::byte{0};
  }
}

// A stop keeps its first six bytes; a value behind them is one 16-bit word.
Result decode_stop(MessageHeader& message) {
  const ByteView part = transfer::data_part(message);
  constexpr std::size_t kept = 6, value_size = 2;
  if (part.size() > kept && !message.form.has(FormFlag::descriptors)) {
    transfer::Elements value;
    if (const Result failure = transfer::system_elements(system_template::stop_value, value)) return failure;
    U16 decoded;
    std::uint32_t consumed = 0;
    if (const Result failure =
            transfer::decode(value, part.subspan(kept), writable_bytes_of(decoded), consumed))
      return failure;
    std::memcpy(reinterpret_cast<std::byte*>(&message) + message.MSGDATAOFF + kept, &decoded, value_size);
    message.set_data_length(kept + value_size - sizeof(DataPartLength));
  }
  message.form.clear(FormFlag::transfer);
  message.form.clear(FormFlag::descriptors);
  return rc::ok;
}

}  // namespace

extern "C" Result QEL_DBDT_NEWRWA(MessageHeader** message, ConversionArea* area,
                                  const void* entry_template) noexcept {
  if (!message || !*message) return rc::bad_argument;
  MessageHeader& received = **message;
  if (!received.form.has(FormFlag::transfer)) return rc::ok;
  const MessageType type = received.MSGTYPE;
  if (type == MessageType::start || type == MessageType::start_ack || type == MessageType::stop_ack)
    return rc::ok;
  if (area) area->representation = received.MSGARCH;
  if (type == MessageType::stop) return decode_stop(received);
  if (!is_statement(type)) return rc::not_served;

  transfer::Parts parts;
  if (const Result failure = transfer::read_parts(received, transfer::Kind::request, parts,
                                                  static_cast<const TemplateElement*>(entry_template)))
    return failure;
  if (!parts.descriptor.empty()) drop_shift_outs(parts);
  std::vector<std::byte> written;
  if (const Result failure =
          transfer::write_parts(parts, transfer::Kind::request, false, header_area_size, written))
    return failure;
  Message local;
  if (const Result failure = transfer::message_of(received, written, false, local)) return failure;
  QEL_FREEMAIN(*message);
  *message = local.release();
  return rc::ok;
}

}  // namespace qel::sql
