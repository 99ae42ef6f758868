#include "distribution/support/request_blocks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "qel/core.h"
#include "qel/templates.h"

namespace qel::distribution {

void aim(ParameterBlock& block, ResourceBlock* target) {
  block.target = target;
  if (target) target->name = target->text.data();
  if (ResourceBlock* own = block.caller.get()) own->name = own->text.data();
}

void clear_counters(TemplateOptions& area) {
  area.consumed = 0;
  area.produced = 0;
  for (U16& word : area.header_words) word = 0;
}

namespace {

// Keeps the work area's template out of a call that must not convert, and puts it back after it.
class TemplateWithheld {
 public:
  explicit TemplateWithheld(ParameterBlock& block) : area_(block.work_area.get()) {
    if (area_) {
      elements_ = area_->elements.get();
      area_->elements = nullptr;
    }
  }
  ~TemplateWithheld() {
    if (area_) area_->elements = elements_;
  }
  TemplateWithheld(const TemplateWithheld&) = delete;
  TemplateWithheld& operator=(const TemplateWithheld&) = delete;

  const TemplateElement* elements() const { return elements_; }

 private:
  TemplateOptions* area_;
  const TemplateElement* elements_ = nullptr;
};

void ready_for_send(ParameterBlock& block, bool keep_second) {
  if (TemplateOptions* area = block.work_area.get()) {
    clear_counters(*area);
    area->descriptors = area->elements ? 1 : 0;
    if (!keep_second) area->second = nullptr;
  }
}

void ready_for_queue(ParameterBlock& block) {
  for (TemplateOptions* area = block.work_area.get(); area; area = area->second.get()) {
    clear_counters(*area);
    area->received_in_transfer_form = 0;
    area->descriptors = 0;
    if (area == area->second.get()) break;
  }
}

using PlainCall = Result (*)(ParameterBlock*) noexcept;

Result life_cycle(ParameterBlock* block, ResourceBlock* target, PlainCall call) {
  aim(*block, target);
  const TemplateWithheld withheld(*block);
  call(block);
  return block->result;
}

Result acknowledge(ParameterBlock* block, ResourceBlock* target, std::uint16_t result,
                   Result (*call)(ParameterBlock*, const AckBlock*) noexcept) {
  aim(*block, target);
  const TemplateWithheld withheld(*block);
  AckBlock ack{};
  ack.result = result;
  call(block, &ack);
  return block->result;
}

QueueRead read_record(std::uint32_t handle, std::uint32_t length, void* record, std::uint16_t key_length,
                      void* key, std::uint16_t hold) {
  QueueRead read{};
  read.handle = handle;
  read.length = length;
  read.buffer = record;
  read.key_length = key_length;
  read.key = key;
  read.hold = hold;
  return read;
}

Result with_key(ParameterBlock* block, ResourceBlock* target, std::uint32_t handle, std::uint16_t key_length,
                const void* key, Result (*call)(ParameterBlock*, QueueKey*) noexcept) {
  aim(*block, target);
  ready_for_queue(*block);
  QueueKey record{};
  record.handle = handle;
  record.key_length = key_length;
  record.key = key;
  call(block, &record);
  return block->result;
}

}  // namespace

Result with_record(ParameterBlock* block, ResourceBlock* target, std::uint32_t handle, std::uint32_t length,
                   void* record, RecordCall call) {
  aim(*block, target);
  ready_for_queue(*block);
  QueueData data{};
  data.handle = handle;
  data.length = length;
  data.data = record;
  call(block, &data);
  return block->result;
}

extern "C" {

Result CLM_INIT(ParameterBlock* block, ResourceBlock* target) noexcept {
  return life_cycle(block, target, QEL_INIT);
}

Result CLM_WHO_AM_I(ParameterBlock* block, ResourceBlock* target) noexcept {
  aim(*block, target);
  const TemplateWithheld withheld(*block);
  ResourceBlock* own = block->caller.get();
  if (const char* name = std::getenv("RESNAME"); name && *name && own) {
    own->set(name);
    if (target && target != own) target->set(name);
    if (QEL_INITIALIZE_RES(block) != rc::ok) return block->result;
  }
  const WhoAmIBlock room;
  QEL_WHO_AM_I(block, &room);
  if (own) own->text = TerminatedName::terminated(own->text.view());
  return block->result;
}

Result CLM_START_RES(ParameterBlock* block, ResourceBlock* target) noexcept {
  return life_cycle(block, target, QEL_START_RES);
}
Result CLM_STOP_RES(ParameterBlock* block, ResourceBlock* target) noexcept {
  return life_cycle(block, target, QEL_STOP_RES);
}
Result CLM_PURGE_RES(ParameterBlock* block, ResourceBlock* target) noexcept {
  return life_cycle(block, target, QEL_PURGE_RES);
}
Result CLM_COND_PURGE(ParameterBlock* block, ResourceBlock* target) noexcept {
  return life_cycle(block, target, QEL_COND_PURGE);
}
Result CLM_QUERY(ParameterBlock* block, ResourceBlock* target) noexcept {
  return life_cycle(block, target, QEL_QUERY);
}

Result CLM_START_ACK(ParameterBlock* block, ResourceBlock* target, std::uint16_t, std::uint16_t,
                     std::uint16_t result, std::uint16_t, std::uint32_t) noexcept {
  return acknowledge(block, target, result, QEL_START_ACK);
}
Result CLM_STOP_ACK(ParameterBlock* block, ResourceBlock* target, std::uint16_t, std::uint16_t,
                    std::uint16_t result, std::uint16_t, std::uint32_t) noexcept {
  return acknowledge(block, target, result, QEL_STOP_ACK);
}

Result CLM_SEND(ParameterBlock* block, ResourceBlock* target, std::uint32_t length,
                const void* message) noexcept {
  aim(*block, target);
  ready_for_send(*block, false);
  const SendBlock send{length, message};
  QEL_SEND(block, &send);
  return block->result;
}

Result CLM_RECEIVE(ParameterBlock* block, ResourceBlock* target, std::uint32_t buffer_size, void* buffer,
                   char* sender, std::uint16_t mode, std::uint16_t, std::uint32_t, std::uint32_t*,
                   std::uint16_t* disk_queue_record) noexcept {
  aim(*block, target);
  TemplateOptions* area = block->work_area.get();
  if (area) {
    clear_counters(*area);
    area->received_in_transfer_form = 0;
    area->descriptors = 1;
    area->second = nullptr;
  }
  const TemplateWithheld withheld(*block);
  TerminatedName name;
  ReceiveBlock receive{};
  receive.buffer_size = buffer_size;
  receive.buffer = buffer;
  receive.sender = &name;
  receive.mode = ReceiveMode(mode);
  const Result result = QEL_RECEIVE(block, &receive);
  if (sender) std::memcpy(sender, name.data(), name.size());
  if (disk_queue_record) *disk_queue_record = receive.disk_queue_record;
  const bool data_message = block->type == MessageType::data || block->type == MessageType::request;
  if ((result != rc::ok && result != rc::from_disk_queue) || !area || !data_message ||
      area->received_in_transfer_form != 1 || !withheld.elements()) {
    return block->result;
  }
  std::vector<std::byte> decoded(buffer_size);
  TemplateOptions options = *area;
  options.elements = withheld.elements();
  const std::uint32_t length = std::min<std::uint32_t>(block->length, buffer_size);
  if (const Result failure = QEL_DECODE(&options, buffer, decoded.data(), length)) {
    block->result = failure;
    return failure;
  }
  const std::uint32_t produced = std::min<std::uint32_t>(options.produced, buffer_size);
  std::memset(buffer, 0, buffer_size);
  std::memcpy(buffer, decoded.data(), produced);
  block->length = produced;
  return block->result;
}

Result CLM_SNDREC(ParameterBlock* block, ResourceBlock* target, std::uint32_t length, const void* message,
                  std::uint32_t buffer_size, void* buffer, SendReceiveBlock** exchange) noexcept {
  aim(*block, target);
  ready_for_send(*block, true);
  auto* sent = new (std::nothrow) SendReceiveBlock{};
  if (!sent) {
    block->result = rc::no_memory;
    return rc::no_memory;
  }
  sent->length = length;
  sent->data = message;
  sent->buffer_size = buffer_size;
  sent->buffer = buffer;
  *exchange = sent;
  QEL_SNDREC(block, sent);
  return block->result;
}

Result CLM_REPLY(ParameterBlock* block, ResourceBlock* target, std::uint16_t result, std::uint32_t length,
                 const void* data) noexcept {
  aim(*block, target);
  ready_for_send(*block, false);
  const ReplyBlock reply{result, length, data};
  QEL_REPLY(block, &reply);
  return block->result;
}

Result CLM_ALERT(ParameterBlock* block, ResourceBlock* target, const AlertBlock* alert) noexcept {
  aim(*block, target);
  TemplateOptions lent{};
  const bool own_area = !block->work_area;
  TemplateOptions& area = own_area ? lent : *block->work_area;
  area = {};
  area.aligned = 1;
  area.descriptors = 1;
  if (own_area) block->work_area = &lent;
  QEL_ALERT(block, alert);
  if (own_area) block->work_area = nullptr;
  return block->result;
}

Result CLM_TQ_OPEN(ParameterBlock* block, ResourceBlock* target, std::uint32_t* handle,
                   std::uint16_t mode) noexcept {
  aim(*block, target);
  const TemplateWithheld withheld(*block);
  QueueOpen open{};
  open.mode = mode;
  QEL_TQ_OPEN(block, &open);
  *handle = open.handle;
  return block->result;
}

Result CLM_TQ_CLOSE(ParameterBlock* block, ResourceBlock* target, std::uint32_t handle) noexcept {
  aim(*block, target);
  const TemplateWithheld withheld(*block);
  QueueHandle close{};
  close.handle = handle;
  QEL_TQ_CLOSE(block, &close);
  return block->result;
}

Result CLM_TQ_READ(ParameterBlock* block, ResourceBlock* target, std::uint32_t handle, std::uint32_t length,
                   void* record, std::uint32_t, std::uint16_t key_length, void* key,
                   std::uint16_t hold) noexcept {
  aim(*block, target);
  ready_for_queue(*block);
  QueueRead read = read_record(handle, length, record, key_length, key, hold);
  QEL_TQ_READ(block, &read);
  return block->result;
}

Result CLM_TQ_GETNEXT(ParameterBlock* block, ResourceBlock* target, std::uint32_t handle,
                      std::uint32_t length, void* record, std::uint32_t, std::uint16_t key_length, void* key,
                      std::uint16_t hold) noexcept {
  aim(*block, target);
  ready_for_queue(*block);
  QueueReadNext next{};
  next.read = read_record(handle, length, record, key_length, key, hold);
  next.first = 1;
  QEL_TQ_GETNEXT(block, &next);
  return block->result;
}

Result CLM_TQ_WRITE(ParameterBlock* block, ResourceBlock* target, std::uint32_t handle, std::uint32_t length,
                    void* record) noexcept {
  return with_record(block, target, handle, length, record, QEL_TQ_WRITE);
}

Result CLM_TQ_ADD(ParameterBlock* block, ResourceBlock* target, std::uint32_t handle, std::uint32_t length,
                  void* record) noexcept {
  return with_record(block, target, handle, length, record, QEL_TQ_ADD);
}

Result CLM_TQ_DELETE(ParameterBlock* block, ResourceBlock* target, std::uint32_t handle,
                     std::uint16_t key_length, const void* key) noexcept {
  return with_key(block, target, handle, key_length, key, QEL_TQ_DELETE);
}

Result CLM_TQ_RELEASE(ParameterBlock* block, ResourceBlock* target, std::uint32_t handle,
                      std::uint16_t key_length, const void* key) noexcept {
  return with_key(block, target, handle, key_length, key, QEL_TQ_RELEASE);
}

}  // extern "C"

}  // namespace qel::distribution
