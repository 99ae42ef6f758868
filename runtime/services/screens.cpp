// Screen input and screen output.
#include "qel/record_template.h"
#include "qel/screen.h"
#include "runtime/services/delivery.h"
#include "runtime/services/inserts.h"
#include "runtime/services/request_forms.h"

namespace qel {
namespace {

// Long enough for most answers, so that the session seldom has to sleep before it asks again.
constexpr Timeout usual_answer_time = 100;

// These are views: the header, the areas and the insert text must outlive the call of
// build_screen.
struct Areas {
  const ScreenHeader& header;
  ByteView panel, carried, inserts;
};

// A name that can't be resolved counts as not foreign, so its screen is built without encoding.
bool is_foreign(const ParameterBlock& block) {
  std::uint16_t foreign = 0;
  return block.target && QEL_RESOLVE_RES(block.target->name, nullptr, nullptr, &foreign) == rc::ok && foreign;
}

// Each area is a descriptor stream of its own, so that the receiver needs no template.
Result append_encoded(std::string& data, ByteView area, const TemplateElement* elements) {
  if (area.empty()) return rc::ok;
  // Without elements the area is described as plain octets, whose bytes the codec doesn't convert.
  const Template octets = Template().add(DataType::octets, area.size());
  TemplateOptions options{.elements = elements ? elements : octets.elements().data()};
  // This first pass measures how many bytes the template covers. The second, with descriptors
  // switched on, measures the encoded stream.
  if (const Result failure = QEL_GET_TBUF_SIZE(&options, Direction::decode, nullptr, nullptr)) return failure;
  // A template that describes more than there is would be followed beyond the area.
  if (options.produced > area.size()) return rc::bad_argument;
  options.descriptors = 1;
  if (const Result failure = QEL_GET_TBUF_SIZE(&options, Direction::encode, nullptr, nullptr)) return failure;
  const std::size_t start = data.size(), size = options.produced;
  // The buffer grows by the measured size and is then cut to what was really written. With 40
  // bytes present, 60 measured and 52 produced, it goes to 100 and back to 92.
  data.resize(start + size);
  options.consumed = options.produced = 0;
  const Result result = QEL_ENCODE(&options, area.data(), data.data() + start, size);
  data.resize(start + options.produced);
  return result;
}

// Header, panel, carried data and inserts follow each other without gaps, so the receiver divides
// them by the lengths in the header. The body is collected first because its encoded size isn't
// known until the last area is done.
Result build_screen(ParameterBlock& block, MessageType type, const Areas& areas, Message& message) {
  const std::pair<ByteView, const TemplateElement*> parts[] = {
      {bytes_of(areas.header), template_of<ScreenHeader>().elements().data()},
      {areas.panel, block.work_area ? block.work_area->elements.get() : nullptr},
      {areas.carried, nullptr},
      {areas.inserts, nullptr}};
  const bool foreign = is_foreign(block);
  std::string data;
  for (const auto& [area, elements] : parts) {
    if (!foreign) {
      data += as_text(area);
    } else if (const Result failure = append_encoded(data, area, elements)) {
      return failure;
    }
  }
  if (const Result failure = build_message(block, type, data.size(), message)) return failure;
  copy_bytes(message->data(), text_bytes(data));
  // These flags tell the receiver that the body is a row of descriptor streams, as decode_screen
  // expects.
  if (foreign) message->form = {FormFlag::transfer, FormFlag::descriptors};
  return rc::ok;
}

ByteView area_at(const void* start, U32& length) {
  // The length is the header's own field. Setting it to 0 for a missing area keeps the header in
  // step with what is really sent.
  if (!start) length = 0;
  return {static_cast<const std::byte*>(start), length};
}

// `cell` is the caller's pointer to a message. The answer is released into it, so the caller owns
// the message from then on.
Result hand_over_answer(ParameterBlock&, Message& answer, void* cell) {
  if (answer->data().size() < sizeof(ScreenHeader)) return rc::not_served;
  *static_cast<MessageHeader**>(cell) = answer.release();
  return rc::ok;
}

}  // namespace

// There is no pack function because build_screen fills the body itself. unpack_always stays false,
// so a failed request leaves the caller's pointer untouched.
constinit const services::RequestForm services::screen_form{.unpack = hand_over_answer,
                                                            .query_wait = usual_answer_time};

// `length` covers the header and what follows it. The cell behind `answer` is passed on as the
// request's record, so for a request without waiting it must stay valid until QEL_QUERY has
// collected.
Result QEL_SCRNIN(ParameterBlock* block, const ScreenHeader* screen, std::uint32_t length,
                  MessageHeader** answer) noexcept {
  if (!screen || length < sizeof *screen) return conclude(*block, rc::bad_argument);
  const ByteView rest(reinterpret_cast<const std::byte*>(screen + 1), length - sizeof *screen);
  // The panel length is limited to what is there. With 100 bytes after the header, a stated 30
  // gives a panel of 30 and 70 carried bytes, and a stated 120 gives a panel of 100 and nothing
  // carried.
  const std::size_t panel_length = std::min<std::size_t>(screen->SDBPDLEN, rest.size());
  Message input;
  const Areas areas{*screen, rest.first(panel_length), rest.subspan(panel_length)};
  if (const Result failure = build_screen(*block, MessageType::screen_input, areas, input)) {
    return conclude(*block, failure);
  }
  return block->answer_wanted != 0 ? transact(*block, std::move(input), answer)
                                   : post(*block, std::move(input));
}

Result QEL_SCRNOUT(ParameterBlock* block, const ScreenOutput* output) noexcept {
  if (!output) return conclude(*block, rc::bad_argument);
  // The header is copied because its counts and lengths are corrected below, and the caller's is
  // const.
  ScreenHeader header = output->header ? *output->header : ScreenHeader();
  header.SDBINSCNT = std::min<std::uint16_t>(output->inserts ? header.SDBINSCNT.get() : 0, most_inserts);
  const std::string inserts = services::flatten({output->inserts.get(), header.SDBINSCNT});
  const Areas areas{header, area_at(output->panel, header.SDBPDLEN),
                    area_at(output->carried, header.SDBCALEN), text_bytes(inserts)};
  Message answer;
  if (const Result failure = build_screen(*block, answer_to(MessageType::screen_input), areas, answer)) {
    return conclude(*block, failure);
  }
  answer->MSGFLAGS.set(MessageFlag::answer_wanted);
  answer->sequence = block->sequence;
  // Asked before the message is moved into send_response.
  const bool local = is_on_this_node(answer->MSGDST.view());
  const Result result = services::send_response(std::move(answer));
  // A session on this node may have no request open under this sequence. That is reported as
  // success if the session has an entry, and otherwise as rc::unknown_body_kind.
  if (local && result == rc::no_such_request) {
    DirectoryEntry* session = nullptr;
    const bool defined = QEL_SRCH_RD(block->target->name, Search::named, &session) == rc::ok;
    return conclude(*block, defined ? rc::ok : rc::unknown_body_kind);
  }
  return conclude(*block, result);
}

// Turns the streams written by append_encoded back into one plain body, one stream in each round.
// The message is replaced only at the end, so a failure leaves it as it came.
Result decode_screen(Message& message) noexcept {
  std::string decoded;
  for (ByteSpan rest = message->data(); !rest.empty();) {
    TemplateOptions options{.descriptors = 1};
    if (const Result failure = QEL_GET_TBUF_SIZE(&options, Direction::decode, rest.data(), nullptr))
      return failure;
    // Never 0, which would switch the codec's check off.
    std::string area(options.produced + 1, '\0');
    // The measuring pass left its counts in the options; they are cleared before the real decoding
    // starts.
    options.consumed = options.produced = 0;
    if (const Result failure = QEL_DECODE(&options, rest.data(), area.data(), area.size())) return failure;
    // A stream that consumed nothing would keep the loop running forever, and one that consumed
    // more than is left would put `rest` out of range.
    if (options.consumed == 0 || options.consumed > rest.size()) return rc::bad_stream;
    decoded.append(area, 0, options.produced);
    rest = rest.subspan(options.consumed);
  }
  Message converted = with_new_data(*message, decoded.size());
  if (!converted) return rc::no_memory;
  copy_bytes(converted->data(), text_bytes(decoded));
  // With the form cleared, the new message no longer passes for an encoded one.
  converted->form = {};
  message = std::move(converted);
  return rc::ok;
}

Result answer_screen(const MessageHeader& input, const ScreenOutput& output,
                     TemplateOptions* panel_layout) noexcept {
  // An input that expects no answer is finished here with rc::ok, and no screen is built.
  if (!input.wants_answer()) return rc::ok;
  // The input's destination becomes the sender and its source the target. The sequence is taken
  // over so that the answer finds the waiting request.
  Call block(input.MSGDST.view(), input.MSGSRC.view());
  block.sequence = input.sequence;
  block.work_area = panel_layout;
  return QEL_SCRNOUT(&block, &output);
}

}  // namespace qel
