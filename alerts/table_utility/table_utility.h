// What the two alert-table utilities share: a panel server through which operators keep the records of a
// table, a keyed transaction queue named on the panel. For each operator session it keeps a table session:
// the table it has open, whether it holds the record last read, that record's key, and the page shown. A
// command converts the panel's screen text into a record, or a record into it, by the table's conversions.
//
// A utility gives a TableKind (its panel's places, its conversions and the fields its errors name) and
// the few answers in which the two differ.
#pragma once

#include <algorithm>
#include <map>
#include <optional>

#include "alerts/tables/conversions.h"
#include "qel/panel_data.h"
#include "qel/panel_server.h"
#include "qel/queues.h"
#include "qel/record_template.h"
#include "qel/segments.h"

namespace qel::alerts {

// What an input asks for, once it has been read.
enum class InputCode : int {
  add = 0,
  change = 1,
  display = 2,
  erase = 3,
  next = 4,
  menu = 5,
  clear = 6,
  enter = 7,
  exit = 8,
  escape = 9,
  not_a_command = 20,
  unknown_command = -2,
  no_command = -1,
  no_session = -3,
  refused = -4,
};

inline bool carries_out_a_command(InputCode code) {
  return code >= InputCode::add && code <= InputCode::next;
}

// The command words and their codes.
InputCode code_of_command(const Text<8>& command);

// The field on which an error number puts the cursor, its page and the insert text that names it (0: none).
struct ErrorField {
  std::string_view field;
  std::uint16_t page;
  std::uint16_t insert;
};

// One operator session's use of the utility.
struct TableSession {
  std::optional<OpenQueue> table;
  RESNAME table_name;
  bool held = false;
  std::vector<std::byte> saved_key;
  std::uint16_t page = 1;

  // Closing lets go of the hold.
  Result close();
};

// Where a panel keeps what every table utility reads and writes.
struct PanelPlaces {
  Text<17>& table;
  std::byte& zero;
  std::span<char> screen;  // the table's screen text; its override field is `override_mark`
  std::span<char, 2> override_mark;
  U16& saved_override;
  screen::PanelFlags& flags;
  std::size_t blanked_at_first;  // the bytes that a session's first input blanks
  std::size_t blanked_by_clear;  // and %CLEAR
};

// What a utility's table is and how its records are shown.
class TableKind {
 public:
  virtual ~TableKind() = default;
  virtual std::size_t record_length() const = 0;
  virtual std::size_t key_length() const = 0;
  // ok, or a field failure with `error` set.
  virtual Result to_record(std::span<char> screen, std::uint16_t& error, ByteSpan record,
                           const DigitSet& digits) const = 0;
  virtual void to_screen(ByteSpan record, std::span<char> screen, const DigitSet& digits) const = 0;
  // The check before a record is written; ok where there is none.
  virtual Result check(ByteView record, std::uint16_t& error) const = 0;
  virtual std::span<const ErrorField> fields() const = 0;
};

// A table whose records `convert` turns into screen text of `screen_length` bytes and back.
template <class Record, std::size_t screen_length, auto convert>
class ConvertedTable : public TableKind {
 public:
  std::size_t record_length() const override { return sizeof(Record); }
  Result to_record(std::span<char> screen, std::uint16_t& error, ByteSpan record,
                   const DigitSet& digits) const override {
    return convert(Direction::to_record, error, record_of(record), screen.first<screen_length>(), digits);
  }
  void to_screen(ByteSpan record, std::span<char> screen, const DigitSet& digits) const override {
    std::uint16_t ignored = 0;
    convert(Direction::to_screen, ignored, record_of(record), screen.first<screen_length>(), digits);
  }

 protected:
  static Record& record_of(ByteSpan record) { return *reinterpret_cast<Record*>(record.data()); }
  static const Record& record_of(ByteView record) { return *reinterpret_cast<const Record*>(record.data()); }
};

class TableUtility : public PanelServer {
 public:
  static constexpr Timeout idle_time = 180'000;

  // Run from a shell, with arguments or without, the utility is the resource of its own name.
  int run(int argc, char** argv) { return PanelServer::run(std::min(argc, 1), argv); }

 protected:
  TableUtility(std::string_view name, const TableKind& kind, RESNAME NetworkManagementSegment::*default_table)
      : PanelServer(name), kind_(kind), default_table_(default_table) {}

  // How each utility reads an input, and what differs in its answers.
  virtual InputCode classify(ScreenHeader& header) const = 0;
  // The code of a session's first input, given what it carried.
  virtual InputCode first_input_code(InputCode classified) const = 0;
  // Whether a failure's answer shows it, given the command.
  virtual bool shows_empty_field(InputCode command) const = 0;
  virtual bool paged() const { return false; }
  virtual std::string_view page_panel(std::uint16_t /*page*/) const { return {}; }
  // Whether the result is one of a field, which names the field on the panel.
  virtual bool field_failure(Result result) const = 0;
  // The answer's flags, before it is sent.
  virtual void set_answer_flags(screen::PanelFlags& flags) const = 0;

  // Serves one input on the panel data that `places` names, and answers it.
  void serve_panel(Message input, ByteSpan panel, const PanelPlaces& places, TemplateOptions layout);

  // The same for a panel struct whose data have the fields RESNAME, OVER and %FLAGS, the zero byte behind
  // RESNAME, and the table's screen text and the saved override where `shape` says.
  struct PanelShape {
    std::size_t screen_at;
    std::size_t screen_length;
    std::size_t saved_override_at;
  };
  template <class Panel>
  void serve_panel_of(Message input, PanelShape shape, const Template& layout) {
    Panel panel{};
    copy_bytes(writable_bytes_of(panel), screen_data(*input)->panel());
    const ByteSpan bytes = writable_bytes_of(panel);
    char* const characters = reinterpret_cast<char*>(bytes.data());
    const PanelPlaces places{
        .table = panel.RESNAME,
        .zero = panel.reserved_17.bytes[0],
        .screen = std::span(characters + shape.screen_at, shape.screen_length),
        .override_mark = std::span<char, 2>(reinterpret_cast<char*>(&panel.OVER), 2),
        .saved_override = *reinterpret_cast<U16*>(characters + shape.saved_override_at),
        .flags = panel.flags,
        .blanked_at_first = shape.saved_override_at,
        .blanked_by_clear = offsetof(Panel, flags),
    };
    serve_panel(std::move(input), bytes, places, layout.options());
  }

  const DigitSet& digits() const { return digits_; }

 private:
  Result on_start(const Start& start) override;
  bool logs_failed_start() const override { return false; }
  void on_not_opened(std::string_view name, Result failure, bool node_running) override;
  int exit_code(Result failure) const override { return exit_code_of(failure); }
  Timeout wait_time() const override { return table_sessions_.empty() ? idle_time : forever; }
  Result on_stop() override;
  void on_session_forgotten(const std::string& sender) override;

  struct Answer {
    Result message = rc::ok;
    std::vector<Insert> inserts;
  };
  Answer carry_out(InputCode code, TableSession& session, ScreenHeader& header, const PanelPlaces& places);
  Result run_steps(InputCode code, TableSession& session, const PanelPlaces& places);
  Result run_handler(InputCode code, TableSession& session, const PanelPlaces& places);
  // Calls `request` on the session's table; when the handle was lost with the queue server, opens the table
  // again once and repeats it.
  template <class Request>
  Result on_table(TableSession& session, Request request);
  Answer failure_answer(InputCode code, Result result, std::uint16_t error, TableSession& session,
                        ScreenHeader& header);

  const TableKind& kind_;
  RESNAME NetworkManagementSegment::*default_table_;
  RESNAME default_name_;
  DigitSet digits_;
  std::map<std::string, TableSession> table_sessions_;
  std::vector<std::byte> record_;
  std::uint16_t error_ = 0;
  std::string empty_text_;
  std::string command_text_;
};

}  // namespace qel::alerts
