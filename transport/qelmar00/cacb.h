// What the MAP/MMS transport does on one CACB: its associations, and the entities of its local names.
#pragma once

#include <map>

#include "transport/common/frame.h"
#include "transport/qelmar00/events.h"
#include "transport/qelmar00/local_name.h"

namespace qel::transport {

class Cacb final : public Carrier {
 public:
  Cacb(Link& link, NodeWatch& watch, EventThread& events)
      : associations_(link, mms_, watch), events_(events) {
    events_.attach(associations_);
  }
  ~Cacb() override {
    local_names_.clear();
    events_.detach(associations_);
  }

  LinkLayer& layer() override { return mms_; }

  // What the transport tells its own CACBs, and the association commands that are not carried, go no
  // further.
  void send(Message message) override {
    const MessageType type = message->MSGTYPE;
    if (type == MessageType::resource_failed || type == MessageType::association_open ||
        type == MessageType::association_close || type == MessageType::association_abort) {
      return;
    }
    associations_.send(std::move(message));
  }
  bool has_messages_to_send() const override { return associations_.has_messages_to_send(); }
  void send_waiting() override { associations_.send_waiting(); }

  void close_sessions_of(const DirectoryEntry& name) override { associations_.close_all_of(name); }
  Result start_local_name(DirectoryEntry& name, std::function<void()> failed) override {
    return local_names_.try_emplace(&name, name, associations_, std::move(failed)).first->second.start();
  }
  void stop_local_name(DirectoryEntry& name) override { local_names_.erase(&name); }

 private:
  Mms mms_;
  Associations associations_;
  EventThread& events_;
  std::map<DirectoryEntry*, LocalName> local_names_;
};

}  // namespace qel::transport
