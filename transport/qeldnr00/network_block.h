// What the DECnet transport does on one network block: its connections, and the listening links of its
// local names.
#pragma once

#include <map>

#include "transport/common/frame.h"
#include "transport/qeldnr00/local_name.h"

namespace qel::transport {

class NetworkBlock final : public Carrier {
 public:
  NetworkBlock(Link& link, NodeWatch& watch) : connections_(link, dnet_, watch) {}
  ~NetworkBlock() override { local_names_.clear(); }

  LinkLayer& layer() override { return dnet_; }

  void send(Message message) override { connections_.send(std::move(message)); }

  // Its framing must be one that the transport knows.
  Result start_partner(DirectoryEntry& name) override {
    return static_cast<std::uint16_t>(framing_of(name)) < framing_modes ? rc::ok : rc::bad_argument;
  }
  void close_sessions_of(const DirectoryEntry& name) override { connections_.close_all_of(name); }
  Result start_local_name(DirectoryEntry& name, std::function<void()> failed) override {
    return local_names_.try_emplace(&name, name, connections_, std::move(failed)).first->second.start();
  }
  void stop_local_name(DirectoryEntry& name) override { local_names_.erase(&name); }

 private:
  Dnet dnet_;
  Connections connections_;
  std::map<DirectoryEntry*, LocalName> local_names_;
};

}  // namespace qel::transport
