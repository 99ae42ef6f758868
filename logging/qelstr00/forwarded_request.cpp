#include "logging/qelstr00/forwarded_request.h"

#include "qel/record_template.h"

namespace qel::logging {
namespace {

// The traced message follows.
struct ForwardedHead {
  MessageHeader header;
  U32 data_length;
  TraceRequestData request;
};

// The traced bytes pass as they are: nobody here knows what they mean.
Template layout_for(std::size_t length) {
  Template layout = template_of<ForwardedHead>();
  if (length > sizeof(ForwardedHead)) layout.add(DataType::octets, length - sizeof(ForwardedHead));
  return layout;
}

}  // namespace

ForwardedRequest stdt_out(const MessageHeader& request) {
  // No record holds more, and one template element could not describe a very long message.
  constexpr std::size_t most_data = 4096;
  const ByteView data = request.data().first(std::min(request.data().size(), most_data));
  std::string flat(as_text(bytes_of(request)));
  flat.append(sizeof(DataPartLength), '\0').append(as_text(data));
  auto& header = *reinterpret_cast<MessageHeader*>(flat.data());
  header.routing_offset = 0;
  header.MSGDATAOFF = sizeof header;
  header.set_data_length(data.size());
  Template layout = layout_for(flat.size());
  return {std::move(flat), std::move(layout)};
}

Result send_forwarded(Call& block, const ForwardedRequest& forwarded) {
  TemplateOptions options = forwarded.layout.options();
  block.work_area = &options;
  const SendBlock send{forwarded.data.size(), forwarded.data.data()};
  const Result result = QEL_SEND(&block, &send);
  block.work_area = nullptr;
  return result;
}

Result stdt_in(Message& forwarded) {
  if (!forwarded->body<ForwardedHead>()) return rc::bad_argument;
  if (forwarded->in_transfer_form()) {
    const Template layout = layout_for(forwarded->data().size());
    TemplateOptions options = layout.options();
    if (const Result failure = to_internal_form(forwarded, options)) return failure;
  }
  const MessageHeader& inner = *forwarded->body<MessageHeader>();
  if (inner.MSGLEN > forwarded->data().size() || inner.MSGDATAOFF < sizeof inner) return rc::bad_argument;
  Message request =
      new_message(inner.MSGTYPE, forwarded->MSGSRC.view(), forwarded->MSGDST.view(), inner.data());
  if (!request) return rc::no_memory;
  request->origin_node = inner.origin_node;
  forwarded = std::move(request);
  return rc::ok;
}

}  // namespace qel::logging
