// The security utilities, as a profile of the panel frame. A utility has one state for all the sessions that
// it serves, and ends when any of them leaves its view; the next input starts it again.
#pragma once

#include "qel/nls.h"
#include "qel/panel_data.h"
#include "qel/panel_server.h"
#include "qel/record_template.h"
#include "qel/security/msg.h"
#include "security/tables/tables.h"
#include "security/utility/column.h"

namespace qel::security {

template <std::size_t N>
std::uint16_t check_text(const Text<N>& text, std::uint16_t checks = check::not_blank) {
  return QEL_CHECK_STRING(checks, text.data(), N);
}

inline void replace_node_alias(NodeName& node) {
  if (node == this_node_alias) node = this_node();
}

// What the command "********" does.
enum class Asterisks { refused, ignored, end };

struct UtilityProfile {
  std::string_view name;
  std::string_view view;
  std::string_view first_field;
  Asterisks asterisks;
  bool enter_turns_pages = false;
};

class SecurityUtility : public PanelServer {
 protected:
  explicit SecurityUtility(const UtilityProfile& profile)
      : PanelServer({.name = profile.name,
                     .view = profile.view,
                     .first_field = profile.first_field,
                     .enter_turns_pages = profile.enter_turns_pages}),
        profile_(profile) {}

  // For a utility that keeps tables open: at its start, and before it ends.
  virtual void open_tables() {}
  virtual void close_tables() {}

  // The panel is blank already.
  virtual void on_new_session() {}
  // False for a word that is no command, which then counts as Enter.
  virtual bool on_command(const Name& command) = 0;
  // Enter on the panel of hold_back(). Any other input there drops the command.
  virtual void on_confirmed(const Name&) {}
  // Enter, or another key without a command. False refuses the input.
  virtual bool on_enter(bool /*plain_enter*/) { return true; }

  void tell(Result message) { header_.SDBMSGNO = message; }
  void show_panel(const Name& panel) { header_.SDBPTBL = panel; }
  bool showing(const Name& panel) const { return header_.SDBPTBL == panel; }
  // Shows `panel` for one input, and keeps the present command for on_confirmed().
  void hold_back(std::string_view panel) { held_.hold(header_, panel); }

  void put_cursor(std::string_view field) { qel::put_cursor(header_, field); }
  void put_cursor_first() { PanelServer::put_cursor_first(header_); }
  // Where the operator had it.
  const Name& cursor_field() const { return cursor_field_; }
  // Tells the operator when the cursor is beyond the list.
  std::optional<std::size_t> cursor_line(std::size_t first_line);

  Timeout table_wait() const { return table_wait_; }
  Result ask_server(void* request) const;

  // The user, category or view set after `record`, in the master's table or among the subsystem's own.
  template <class Record>
  Result read_following(TableId id, bool in_subsystem, Record& record) {
    Table table(*this, id, in_subsystem ? subsystem_node() : master_node(), table_wait_);
    return table.result() ? table.result()
                          : table.scan_next(record, in_subsystem ? subsystem_node() : NodeName());
  }

  // Holds the command back behind a list box of the master's keys that follow `from`, with the cursor on
  // its field `list_field`.
  template <class Record, std::size_t width>
  bool offer_list(TableId id, Record from, bool or_equal, Column<width>& list, std::string_view list_field,
                  std::string_view panel) {
    Table table(*this, id, master_node(), table_wait_);
    Result result = table.result();
    list = {};
    for (std::size_t line = 0; result == rc::ok && line < list_lines; ++line) {
      result = table.scan_next(from, {}, or_equal && line == 0);
      if (result == rc::ok) list[line] = from.key;
    }
    if (result != rc::ok && result != rc::end_of_queue) {
      tell(result);
      return false;
    }
    hold_back(panel);
    put_cursor(list_field);
    return true;
  }

  // Copies the list box's line at the cursor, if there is one.
  template <std::size_t width>
  bool pick(Column<width>& list, Text<width>& choice) {
    const std::optional<std::size_t> line = cursor_line(list.first_line);
    if (line) choice = list[*line];
    return line.has_value();
  }

 private:
  struct PanelArea {
    ByteSpan bytes;
    Flags<PanelFlag>& flags;
    const Template& layout;
  };
  template <class Panel>
  friend class PanelUtility;
  virtual PanelArea panel_area() = 0;
  virtual void blank_panel() = 0;

  Result on_start(const Start& start) override;
  Result on_stop() override;
  Timeout wait_time() const override { return left_ ? no_wait : forever; }
  void serve_screen(Message input) override;

  void open_session(const MessageHeader& input);
  bool dispatch();
  void leave(Message input);

  UtilityProfile profile_;
  Timeout table_wait_ = usual_table_wait;
  bool left_ = false;

  ScreenHeader header_;  // of the input, and then of its answer
  Name cursor_field_;
  std::size_t cursor_row_ = 0;
  HeldCommand held_;
};

// A `Panel` is blank as it is made, and has the field "%FLAGS".
template <class Panel>
class PanelUtility : public SecurityUtility {
 protected:
  using SecurityUtility::SecurityUtility;

  // As the command %RECEIVE.
  void clear_panel() {
    blank_panel();
    put_cursor_first();
  }

  Panel panel;

 private:
  PanelArea panel_area() override {
    return {writable_bytes_of(panel), panel.flags.bits, template_of<Panel>()};
  }
  void blank_panel() override { panel = {}; }
};

}  // namespace qel::security
