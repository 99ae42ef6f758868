// An operator utility that keeps something for each session. It ends when it is idle, but not before the
// first session has come and gone, and never while it serves one.
#pragma once

#include <map>

#include "logging/screen_utility/screen_utility.h"

namespace qel {

// What a utility with sessions asks of each: tell me when you leave, and let me redraw.
inline void set_usual_flags(Flags<PanelFlag>& flags, bool enter_stays_in_session = true) {
  flags.set({PanelFlag::tell_of_leaving, PanelFlag::remove_panel});
  flags.clear({PanelFlag::may_not_leave, PanelFlag::clear_screen, PanelFlag::display_only});
  flags.set(PanelFlag::enter_stays_in_session, enter_stays_in_session);
}

// A `Session` is made from the utility, as a Resource, and whatever else session_of() is given. If the
// program is defined as told of deaths, a session of this node that is killed is forgotten too.
template <class Session>
class SessionUtility : public ScreenUtility {
 public:
  using ScreenUtility::ScreenUtility;

 protected:
  template <class... Extra>
  Session& session_of(const MessageHeader& input, const Extra&... extra) {
    Served& served = sessions_.try_emplace(input.MSGSRC.str(), *this, extra...).first->second;
    served.process = input.from_other_node() ? 0 : sending_process(&input);
    had_session_ = true;
    return served.session;
  }

  bool knows_session_of(const MessageHeader& input) const { return sessions_.contains(input.MSGSRC.str()); }

  void forget_session_of(const MessageHeader& input) {
    sessions_.erase(input.MSGSRC.str());
    had_session_ = true;
  }

  void serve(Message message) override {
    const auto* ended = message->body<ProcessEndedData>();
    if (message->MSGTYPE != MessageType::process_ended || message->from_other_node() || !ended) {
      return ScreenUtility::serve(std::move(message));
    }
    std::erase_if(sessions_, [&](const auto& entry) { return entry.second.process == ended->process; });
  }

  Timeout wait_time() const override { return had_session_ && sessions_.empty() ? usual_idle_time : forever; }

  Result on_stop() override {
    sessions_.clear();
    return rc::ok;
  }

 private:
  struct Served {
    template <class... Extra>
    explicit Served(const Resource& utility, const Extra&... extra) : session(utility, extra...) {}

    Session session;
    std::uint32_t process = 0;
  };

  std::map<std::string, Served> sessions_;
  bool had_session_ = false;
};

}  // namespace qel
