// Brings the next view, with its definitions and the last answer, into the session.
#pragma once

#include "operator/qeloir01/definition_queues.h"

namespace qel::oi {

class ViewCycle {
 public:
  ViewCycle(SessionContext& context, DefinitionQueues& queues) : context_(context), queues_(queues) {}

  // Afterwards the next view is the current one, and its panel is ready to be shown. Throws ViewFailure.
  void run();

 private:
  void enter_view();
  std::string name_as_typed(const Name& name);
  void check_access(const definitions::ViewRecord& view);
  void use_panel_table(const Name& name);
  void use_key_set_named(const Name& name);
  PanelData read_data_definition(const Name& name);
  void fill_buffers(const Name& data_definition);
  void bind_fields();
  void take_cursor();

  template <class Record>
  void log_unread(std::uint16_t kind, const Name& name, Result failure);

  SessionContext& context_;
  DefinitionQueues& queues_;
  std::optional<Answer>& answer_ = context_.conversation.answer;
};

}  // namespace qel::oi
