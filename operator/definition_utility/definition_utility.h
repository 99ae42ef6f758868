// What the utilities for views, panel tables and key sets share, as a profile of the panel frame: the
// commands that list, read, store, export and print one kind of definition. Apart from its hold on a record,
// all that is known of a session travels in its panel data and carried area. The programs are told of deaths,
// so that a killed session's hold is let go.
#pragma once

#include "operator/definition_utility/notices.h"
#include "operator/definition_utility/panel_parts.h"
#include "operator/definition_utility/queue_access.h"
#include "operator/qeloiuk0/qeloiuk0_screens.h"
#include "operator/qeloius0/qeloius0_screens.h"
#include "operator/qeloiuv0/qeloiuv0_screens.h"
#include "qel/panel_server.h"
#include "qel/record_template.h"
#include "qel/report.h"

namespace qel::definitions {

// The views of the utilities, between which an operator moves with the names in use.
namespace utility_view {
inline constexpr std::string_view views = screen::view::QELOIVV0;
inline constexpr std::string_view panel_tables = screen::view::QELOIVS0;
inline constexpr std::string_view key_sets = screen::view::QELOIVK0;
inline constexpr std::string_view data_definitions = "QELOIVD0";
}  // namespace utility_view

using CommandWord = qel::CommandWord<Command>;

struct UtilityProfile {
  std::string_view resource;
  std::string_view view;
  std::string_view main_panel;
  std::string_view file_panel;
  std::string_view name_field;
  const DefinitionQueue& queue;
  std::uint16_t kind;  // terms
  std::uint16_t queue_term;
  std::string_view extension;
  std::string_view report;
  std::uint16_t report_title;
  Name TransferArea::*transferred_name;
  std::span<const CommandWord> commands;  // beside those that all have
  bool enter_turns_pages = false;
};

// Where a utility's panel data hold what this class works on.
struct PanelAccess {
  ByteSpan bytes;
  const Template& layout;
  Name& name;
  NodeName& node;
  FlagsField& flags;
  NameList& list;
  Field<FileChoice>& file_choice;
  PrintTargets& print;
};

template <class Panel>
PanelAccess access_to(Panel& panel) {
  return {writable_bytes_of(panel), template_of<Panel>(), panel.name, panel.node, panel.flags, panel.list,
          panel.file_choice,        panel.print};
}

enum class Purpose { store, export_file };

class DefinitionUtility : public SessionServer<QueueAccess> {
 protected:
  DefinitionUtility(const UtilityProfile& profile, const PanelAccess& panel);

  // For a new session; and for the next definition, which keeps the node.
  virtual void reset_panel() = 0;
  virtual void clear_panel() = 0;
  // These two throw a Refusal for what they cannot take.
  virtual void show_record(ByteView record) = 0;
  virtual std::string checked_record(Purpose purpose) = 0;

  virtual std::size_t image_length() const { return profile_.queue.record_length; }
  virtual std::string image_of(std::string record) const { return record; }
  virtual std::string record_of(std::string image) const { return image; }
  virtual void lay_out(Layout& report) const = 0;
  virtual void pass_on_names(TransferArea& area) const = 0;

  // A key without a command, and a command that is not known.
  virtual Notice on_key();
  virtual Notice on_unknown_command();
  // Leaving by a command whose answer the session waits for.
  virtual void on_leave() {}
  // Whether the operator must confirm leaving, given what the last answer asked.
  virtual bool confirms_leaving(Command command, bool before) const;

  // Shows `panel`, whose input repeats the command in hand.
  void ask_on(std::string_view panel);
  // The panel whose input is being served, if a command asked for it; else blank.
  const Name& answered_panel() const { return answered_panel_; }
  bool entered() const { return header_.SDBKEY == screen_key::enter; }
  bool keeps_changes(Command command) const;
  void end_session() { forget_session_of(*input_); }

  ScreenHeader header_;

 private:
  void serve_screen(Message input) override;

  Notice begin_session(ScreenData& input);
  Notice continue_session(ScreenData& input);
  Command command_in_header() const;
  Notice carry_out(Command command);
  Notice take_transfer();
  Notice transfer_to(std::string_view view);
  Notice inquire();
  Notice store(std::uint16_t operation);
  Notice list();
  Notice file_operations();
  Notice print();
  Notice tell(std::uint16_t operation, Outcome outcome) const;
  void log_error(Result message, std::vector<LogInsert> inserts = {}) const;
  void answer(const Notice& notice);
  QueueAccess& queue() { return session_of(*input_, profile_.queue); }

  const UtilityProfile& profile_;
  PanelAccess panel_;

  // Of the input in hand.
  Message input_;
  std::string session_;
  TransferArea carried_;
  Name answered_panel_;
  bool transferring_ = false;
};

template <class Panel>
struct PanelHolder {
  Panel panel;
};

// A utility whose panel data are a `Panel`. They lie in a base of their own, so that they exist before the
// frame is given their places.
template <class Panel>
class DefinitionUtilityOf : PanelHolder<Panel>, public DefinitionUtility {
 protected:
  explicit DefinitionUtilityOf(const UtilityProfile& profile)
      : DefinitionUtility(profile, access_to(this->panel)) {}

  using PanelHolder<Panel>::panel;
};

}  // namespace qel::definitions
