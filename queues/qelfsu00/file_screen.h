// One screen input of the record-file utility, and the answer that is made of it. Nothing is kept between
// inputs but what travels in the screens.
#pragma once

#include "qel/resource.h"
#include "queues/qelfsu00/panels.h"

namespace qel::queues {

class FileScreen {
 public:
  FileScreen(const Resource& self, ScreenData& input);

  // Points into this object. Nothing for the input of a panel that is not ours.
  std::optional<ScreenOutput> serve();

 private:
  // One for each panel; they give the message to show.
  Result main_panel();
  Result copy_menu();
  Result copy_target();
  Result expansion();
  Result creation();
  Result clear_opens();
  Result lock_list();
  Result lock_to_release();
  Result counters();
  Result counter_reset();
  Result space();
  template <class Panel>
  Result second_page();
  Result print_panel();

  Result show_locks();
  Result show_counters();
  Result show_space();
  Result ask_for_sizes();

  // The data of the answer. `keep` takes those of the input, `fresh` makes new ones; both go to the first
  // panel of these data.
  template <class Panel>
  Panel& keep();
  template <class Panel>
  Panel& fresh();
  MainPanel& back_to_main();
  MainPanel& ask_on(std::string_view panel);
  template <class Panel>
  Result list_input(Panel& panel, std::string_view next_page);
  template <class Panel>
  Result print_list();

  bool escaped() const { return header_.SDBKEY == screen_key::escape; }
  bool has_command() const { return header_.SDBCMD[0] == '%'; }
  Result unknown_command();
  Result say(Result message, std::vector<std::string> inserts);

  // Gives `done` when the server has carried the request out.
  Result request(FileUtilityRequest request, Result done) const;
  Result fetch(FileUtilityFunction function, ByteSpan buffer, std::uint16_t* entries = nullptr) const;
  Result send(FileUtilityRequest& request) const;

  const Resource& self_;
  ScreenData& input_;
  ScreenHeader header_;
  ChosenFile chosen_;
  std::variant<MainPanel, LockPanel, CounterPanel, SpacePanel> panel_;
  std::vector<std::string> insert_texts_;
  std::vector<Insert> inserts_;
};

}  // namespace qel::queues
