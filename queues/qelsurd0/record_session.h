// One operator session's way through the screens of QELSURD0.
#pragma once

#include "queues/qelsurd0/record_editor.h"

namespace qel::queues {

struct Outcome {
  Result message = rc::ok;
  std::vector<Insert> inserts;  // texts among them are the session's
  bool ends_session = false;
};

class RecordSession {
 public:
  explicit RecordSession(const Resource& utility) : utility_(utility) {}

  // Turns the input into its answer, in place.
  Outcome serve(ScreenData& screen);

 private:
  Outcome leave(const ScreenHeader& input, ScreenKind kind) const;
  void prepare(ScreenData& screen);
  void prepare_maintenance(ScreenData& screen);
  Outcome execute(ScreenData& screen);
  Outcome invalid_command(const ScreenHeader& input, bool ends_session);

  Result reset_queue(const RESNAME& queue) const;

  Outcome select(Command command, ScreenData& screen);
  Outcome display(ScreenHeader& header, SelectionPanel& panel);

  Outcome maintain(Command command, ScreenData& screen);
  Result edit(const RESNAME& queue, const Text<8>& data_definition);

  const Resource& utility_;
  Text<8> view_;
  ScreenKind kind_ = ScreenKind::unknown;
  ScreenKind previous_kind_ = ScreenKind::unknown;
  std::optional<SelectionPanel> last_selection_;
  std::optional<MaintenancePanel> last_maintenance_;

  std::optional<RecordEditor> editor_;
  RESNAME edited_queue_;
  Text<8> edited_layout_;
  std::string inserted_text_;
};

}  // namespace qel::queues
