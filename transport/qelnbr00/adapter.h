// What the NetBIOS transport does on one adapter: its sessions, and the threads of its local names.
#pragma once

#include <map>

#include "transport/common/frame.h"
#include "transport/qelnbr00/lan.h"
#include "transport/qelnbr00/local_name.h"

namespace qel::transport {

class Adapter final : public Carrier {
 public:
  Adapter(Link& link, const Parameters& parameters, NodeWatch& watch)
      : lan_(link.number, parameters), sessions_(link, lan_, watch) {}

  LinkLayer& layer() override { return lan_; }

  void send(Message message) override { sessions_.send(std::move(message)); }
  bool has_messages_to_send() const override { return sessions_.has_messages_to_send(); }
  void send_waiting() override { sessions_.send_waiting(); }

  void close_sessions_of(const DirectoryEntry& name) override { sessions_.close_all_of(name); }
  // A name that is already in the map keeps its LocalName, which is started again, and the new
  // `failed` is ignored. The entry stays even if the start fails, until stop_local_name erases it.
  Result start_local_name(DirectoryEntry& name, std::function<void()> failed) override {
    return local_names_.try_emplace(&name, name, lan_, sessions_, std::move(failed)).first->second.start();
  }
  void stop_local_name(DirectoryEntry& name) override { local_names_.erase(&name); }

 private:
  // The order of these members matters: sessions_ refers to lan_, and the local names refer to
  // both, so they are built last and destroyed first.
  Lan lan_;
  Sessions sessions_;
  std::map<DirectoryEntry*, LocalName> local_names_;
};

}  // namespace qel::transport
