// The queue-utility requests: a record with texts of any length, as a body and back.
#include <optional>
#include "core/qelcls01/utility_conversion.h"

#include "qel/messaging.h"
#include "qel/record_template.h"

namespace qel::queues {
namespace {

constexpr std::size_t texts_per_entry = std::extent_v<decltype(UtilityEntry::texts)>;

std::span<UtilityEntry> entries_of(const QueueUtilityRequest::Head& head) {
  if (head.kind != QueueUtilityRequest::with_entries) return {};
  return {head.entries.get(), head.entry_count};
}

std::size_t entries_in(const QueueUtilityBody& body) {
  return body.head.kind == QueueUtilityRequest::with_entries ? body.head.entry_count.get() : 0;
}

// ---- From the record to the body ----

void append_texts(std::string& body, std::span<UtilityText> texts) {
  for (UtilityText& field : texts) {
    const std::string_view text = field.text ? field.text.get() : "";
    field.length = static_cast<std::uint32_t>(text.size() + 1);
    body.append(as_text(bytes_of(field.length))).append(text).push_back('\0');
  }
}

std::string body_of(void* record) {
  auto& request = *static_cast<QueueUtilityRequest*>(record);
  const QueueUtilityBody start{.text_count = static_cast<std::uint32_t>(std::size(request.texts)),
                               .head = request.head};
  std::string body(as_text(bytes_of(start)));
  append_texts(body, request.texts);
  for (UtilityEntry& entry : entries_of(request.head)) {
    body.append(as_text(bytes_of(U32(texts_per_entry)))).append(as_text(bytes_of(entry.data)));
    append_texts(body, entry.texts);
  }
  return body;
}

std::uint32_t size(void* record) {
  return static_cast<std::uint32_t>(sizeof(DataPartLength) + body_of(record).size());
}

void pack(void* record, void* body) { body_of(record).copy(static_cast<char*>(body), std::string::npos); }

// ---- From a body, which may be anybody's, to the record ----

class BodyReader {
 public:
  explicit BodyReader(ByteView body) : rest_(body) {}

  bool ran_out() const { return ran_out_; }

  template <class Record>
  Record take() {
    Record record;
    copy_bytes(writable_bytes_of(record), take_bytes(sizeof record));
    return record;
  }

  std::string_view take_text() { return as_text(take_bytes(take<U32>())); }

 private:
  ByteView take_bytes(std::size_t length) {
    ran_out_ |= length > rest_.size();
    if (ran_out_) return {};
    return std::exchange(rest_, rest_.subspan(length)).first(length);
  }

  ByteView rest_;
  bool ran_out_ = false;
};

void take_texts(BodyReader& reader, std::size_t count, std::span<UtilityText> fields) {
  for (std::size_t index = 0; index < count; ++index) {
    std::string_view text = reader.take_text();
    if (reader.ran_out()) return;
    if (index >= fields.size() || !fields[index].text) continue;
    UtilityText& field = fields[index];
    text = text.substr(0, std::min<std::size_t>(text.find('\0'), field.length - 1));
    field.text.get()[text.copy(field.text, text.size())] = '\0';
    field.length = static_cast<std::uint32_t>(text.size() + 1);
  }
}

Result unpack(ParameterBlock*, void* record, const void* answer) {
  auto& request = *static_cast<QueueUtilityRequest*>(record);
  const std::size_t length = static_cast<const DataPartLength*>(answer)[-1] - sizeof(DataPartLength);
  BodyReader reader({static_cast<const std::byte*>(answer), length});
  const auto body = reader.take<QueueUtilityBody>();
  if (reader.ran_out()) return rc::bad_argument;

  const QueueUtilityRequest::Head sent = std::exchange(request.head, body.head);
  const std::span<UtilityEntry> room = entries_of(sent);
  request.head.entries = sent.entries;
  request.head.entry_count = std::min(sent.entry_count.get(), body.head.entry_count.get());
  take_texts(reader, body.text_count, request.texts);
  for (UtilityEntry& entry : room.first(std::min(room.size(), entries_in(body)))) {
    const U32 text_count = reader.take<U32>();
    const auto data = reader.take<UtilityEntry::Data>();
    if (reader.ran_out()) break;
    entry.data = data;
    take_texts(reader, text_count, entry.texts);
  }
  return reader.ran_out() ? rc::bad_argument : rc::ok;
}

// ---- The transfer form ----

// False for a text that is too long for a template.
bool add_text(Template& layout, std::size_t length) {
  layout.add<I32>().add(DataType::string, length);
  return length <= UINT16_MAX;
}

std::optional<Template> template_for(ByteView data) {
  BodyReader reader(data);
  const auto body = reader.take<QueueUtilityBody>();
  Template layout;
  layout.add<U32>().add<U32>().add<I32>();
  layout.add<U32>().add<I32>().add<I32>().add<U16>().add<U16>().add<U16>().add<U16>();
  layout.add(DataType::bits16, 1, sizeof(U16)).add<I16>().add<I32>().add<U32>();
  bool fits = true;
  for (std::size_t text = 0; text < body.text_count && !reader.ran_out(); ++text) {
    fits &= add_text(layout, reader.take_text().size());
  }

  std::size_t longest[texts_per_entry] = {};
  for (std::size_t entry = 0; entry < entries_in(body); ++entry) {
    reader.take<U32>();
    reader.take<UtilityEntry::Data>();
    for (std::size_t& length : longest) length = std::max(length, reader.take_text().size());
  }
  Template entry = Template().add<I32>().add<UtilityEntry::Data>();
  for (const std::size_t length : longest) fits &= add_text(entry, length);
  if (!fits || reader.ran_out()) return std::nullopt;
  return layout.add(entry, entries_in(body));
}

Result convert(MessageHeader** message, TemplateOptions options, decltype(to_transfer_form) conversion) {
  Message owned(*message);
  const Result result = conversion(owned, options);
  *message = owned.release();
  return result;
}

}  // namespace

Result encode_utility_body(MessageHeader** message) {
  const std::optional<Template> layout = template_for((*message)->data());
  return layout ? convert(message, layout->options(true), to_transfer_form) : rc::bad_argument;
}

Result decode_utility_body(MessageHeader** message) {
  return convert(message, {.descriptors = 1}, to_internal_form);
}

}  // namespace qel::queues

void qel::QEL_TQ_UTIL(ParameterBlock* block, QueueUtilityRequest* request) noexcept {
  using namespace queues;
  constexpr std::pair<UtilityFunction, MessageType> types[] = {
      {UtilityFunction::to_utility, MessageType::tq_utility_last},
      {UtilityFunction::to_queue_as_92, MessageType::tq_queue_utility_92},
      {UtilityFunction::to_queue_as_93, MessageType::tq_queue_utility_93},
      {UtilityFunction::to_queue_as_91, MessageType::tq_queue_utility_91}};
  if (!block) return;
  conclude(*block, rc::bad_argument);
  if (!request || !block->target) return;
  if (const auto entries = entries_of(request->head); !entries.empty() && !entries.data()) return;
  for (const auto& [function, type] : types) {
    if (function != request->head.function) continue;
    if (function != UtilityFunction::to_utility) block->target->set(name_at(request->texts[0].text));
    QEL_TQ_API(block, request, size, pack, unpack, encode_utility_body, decode_utility_body, type);
  }
}
