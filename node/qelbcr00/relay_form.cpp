/*
 * Packs a broadcast into the data of another message and unpacks it on the receiving node. The
 * header and a length go through a template that puts their fields into transfer form, while the
 * broadcast's own data are appended as they are. Both directions use the same template, so it must
 * agree with RelayHead field by field.
 */
#include "node/qelbcr00/relay_form.h"

#include "qel/templates.h"

namespace qel::broadcast {
namespace {

struct RelayHead {
  MessageHeader header;
  DataPartLength data_part_length;
};
// A change of this size means that the template below must change as well.
QEL_ASSERT_SIZE(RelayHead, 114);

using enum DataType;
// clang-format off
constexpr TemplateElement head_template[] = {
    {1, group, 29}, {1, group, 27},
    {1, i16, 2}, {1, u32, 4},                                          // priority, flags and form
    {1, group, 2}, {1, opaque32, 4}, {18, characters, 1},              // sender
    {1, group, 2}, {1, opaque32, 4}, {18, characters, 1},              // destination
    {1, i32, 4}, {1, i32, 4}, {1, i32, 4},                             // length and offsets
    {1, u16, 2}, {1, u16, 2}, {1, cleared16, 2}, {1, u16, 2},          // up to MSGFORM
    {8, characters, 1}, {8, characters, 1},                            // origin
    {1, i16, 2}, {1, u32, 4}, {1, i16, 2}, {1, i16, 2},                // type, sequence, result, reason
    {1, u16, 2}, {1, u16, 2}, {1, u16, 2}, {1, u16, 2}, {1, u16, 2},   // up to MSGARCH
    {1, i32, 4},
    {1, u32, 4},                                                       // the data part's length
    {0, end, 0}};
// clang-format on

}  // namespace

Result wrap(const MessageHeader& broadcast, std::string& data) {
  // The length counts its own 4 bytes: 11 bytes of data give 15. The header is copied, so the flag
  // changes below do not touch the caller's message.
  RelayHead head{broadcast, static_cast<std::uint32_t>(broadcast.data().size() + sizeof(DataPartLength))};
  head.header.MSGFLAGS.set(MessageFlag::from_other_node);
  head.header.MSGFLAGS.clear(MessageFlag::in_transit_bits);
  TemplateOptions options{.elements = head_template};
  data.resize(sizeof head);
  const Result result = QEL_ENCODE(&options, &head, data.data(), data.size());
  data += as_text(broadcast.data());
  return result;
}

// The data must not be a view into the message that broadcast holds on entry, because that one is
// replaced before the bytes are copied.
Result unwrap(ByteView data, Message& broadcast) {
  if (data.size() < sizeof(RelayHead)) return rc::bad_stream;
  RelayHead encoded = *record_in<RelayHead>(data), head;
  TemplateOptions options{.elements = head_template};
  if (const Result failure = QEL_DECODE(&options, &encoded, &head, sizeof head)) return failure;

  MessageHeader& header = head.header;
  header.MSGFLAGS.clear({MessageFlag::class_bits, MessageFlag::from_disk_queue, MessageFlag::data_only});
  // Pointers and offsets of the sending node mean nothing here and are reset before the new
  // message is made from this header.
  header.MSGSRCCB = header.MSGDSTCB = nullptr;
  header.routing_offset = 0;
  header.disk_queue_record = 0;
  data = data.subspan(sizeof head);
  broadcast = with_new_data(header, data.size());
  if (!broadcast) return rc::no_memory;
  copy_bytes(broadcast->data(), data);
  return rc::ok;
}

}  // namespace qel::broadcast
