// QELMAR00, the MAP/MMS transport. Its main thread is the frame's; this says what is MAP's own: the event
// thread that the whole process shares, and the core's state at the start.
#include <cstdio>

#include "qel/exceptions.h"
#include "transport/qelmar00/cacb.h"
#include "transport/qelmar00/log.h"

namespace qel::transport {
namespace {

class MapTransport final : public Transport {
 public:
  MapTransport() : Transport("QELMAR00.QELNODE") {}

 private:
  std::unique_ptr<Carrier> carrier_for(Link& link) override {
    return std::make_unique<Cacb>(link, watch(), events_);
  }

  Result prepare(const Start&) override {
    const NodeSegment* node = locate_segment<NodeSegment>();
    if (!node || node->state != core_level) return mar_log(rc::core_not_running, {name()});
    return events_.start({name()});
  }

  void on_stopped() override { events_.stop(); }

  void serve_other(Message message) override {
    if (message->MSGTYPE != MessageType::notification) {
      refuse(std::move(message), rc::not_served);
      return;
    }
    const ByteSpan data = message->data();
    if (QEL_UNPACK_NOTIFY(data.data(), data.size()) != rc::ok) return;
    const ExceptionRecord& record = *message->body<ExceptionRecord>();
    if (record.exception_class == ExceptionClass::process && record.subject) tell_cacbs(record.subject.get());
  }

  // Each CACB hears of a resource that has failed.
  void tell_cacbs(std::string_view failed) {
    std::printf("failed resource = %.*s\n", static_cast<int>(failed.size()), failed.data());
    const RESNAME resource = canonical_name(failed);
    for (DirectoryEntry* cacb : blocks_under(entry(), Kind::adapter)) {
      std::printf("Notifying CACB = %17.17s\n", cacb->name.data());
      if (const Result failure = mar_notice(MessageType::resource_failed, resource.view(), *cacb)) {
        mar_log(failure, {name(), resource, cacb->name}, {Phrase::internal_notice});
      }
    }
    std::fflush(stdout);
  }

  EventThread events_;
};

}  // namespace
}  // namespace qel::transport

int main(int argc, char** argv) { return qel::transport::MapTransport().run(argc, argv); }
