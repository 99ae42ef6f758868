// The commands of the queue user utility, for one operator session.
#pragma once

#include <optional>

#include "qel/panel_server.h"
#include "queues/qeltqur0/user_table.h"

namespace qel::queues {

using UserScreen = Screen<UserPanel, UserCarriedArea>;

class UserSession {
 public:
  explicit UserSession(const Resource& utility) : utility_(utility) {}

  // Turns the input into its answer, and gives the message to show.
  Result serve(UserScreen& screen);

 private:
  Result carry_out(const ScreenHeader& input);
  void start_afresh();

  Result list_users();
  Result toggle_mark(const Text<8>& cursor_field);
  Result clear_marks();
  Result fix_marked(bool closing);
  bool fix(std::size_t row, bool closing);

  const Resource& utility_;
  UserPanel panel_;
  std::optional<UserTable> table_;
};

}  // namespace qel::queues
