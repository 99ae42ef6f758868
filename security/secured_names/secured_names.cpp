/*
 * Serves a list panel whose marked lines are added, changed or erased in the master's tables.
 * Commands come in through on_command, which carries them out at once or holds them back behind
 * another panel; on_confirmed then goes on with the same word. The variant supplies what differs
 * between resources and views. The tables may be missing at any time, in which case tables_ is
 * empty, and commands that need them test for that first.
 */
#include "security/secured_names/secured_names.h"

#include "security/secured_names/entries.h"
#include "security/table_copy/table_copy.h"

namespace qel::security {
namespace {

struct Change {
  // A member pointer lets the three commands share one loop, so the methods must keep the same
  // signature, even erase, which ignores the description.
  Outcome (Entries::*work)(const LongName&, Text<20>&);
  Result done;
};
constexpr CommandWord<Change> changes[] = {{"%ADD", {&Entries::add, msg::secured}},
                                           {"%CHANGE", {&Entries::change, msg::changed}},
                                           {"%ERASE", {&Entries::erase, msg::changed}}};

class SecuredNamesUtility : public ListUtility<SecuredNamesPanel> {
 public:
  explicit SecuredNamesUtility(const SecuredNamesVariant& variant)
      : ListUtility(variant.profile, variant.profile.first_field, screen::QELSCMV0::field::DESCRIPT),
        variant_(variant) {}

 private:
  void open_tables() override {
    // Tables that fail to open are dropped at once, so that a filled tables_ means usable tables.
    if (!tables_.emplace(*this, variant_.family, master_node(), table_wait()).open()) tables_.reset();
  }
  void close_tables() override { tables_.reset(); }

  void on_new_session() override {
    list.reset();
    if (!tables_) tell(rc::security_table_unavailable);
  }

  static std::optional<PageTurn> turn_of(const Name& word) {
    return word == "%DISPLAY" ? PageTurn::first : page_turn_of(word);
  }

  bool on_command(const Name& word) override {
    if (word == "%RECEIVE") {
      clear_panel();
      list.wipe_page();
      return true;
    }
    const std::optional<Change> change = command_of(word, changes);
    // Words that are not served here go on before the tables are looked at, so marking works
    // without them. Past this line, a word that is neither a change nor %COPYMF is known to turn a
    // page.
    if (!change && !turn_of(word) && word != "%COPYMF") return serve_marks(word);
    if (!tables_) {
      tell(variant_.tables_unavailable);
    } else if (change) {
      tell(change_marked(*change));
    } else if (word == "%COPYMF") {
      panel.copy_node = "";
      hold_back(screen::panel::QELSCMCF);
      put_cursor(screen::QELSCMR0::field::NODENAME);
    } else if (!list.marked_lines().empty()) {
      // Another page would replace the marked lines, so the operator is asked first.
      hold_back(variant_.marks_pending_panel);
    } else {
      display(*turn_of(word));
    }
    return true;
  }

  void on_confirmed(const Name& word) override {
    if (word == "%COPYMF") return tell(copy());
    list.leave_page();
    display(*turn_of(word));
  }

  void display(PageTurn turn) {
    put_cursor_first();
    const Result result = list.show_page(turn, *tables_, panel.next_page);
    // The end of the queue only means that the list ended on this page.
    tell(result == rc::end_of_queue ? msg::displayed : result);
  }

  Result change_marked(const Change& change) {
    const std::vector<std::size_t> lines = list.marked_lines();
    if (lines.empty()) return variant_.nothing_marked;
    Result message = change.done;
    std::size_t done = 0;
    // With three lines marked and the second refused, the first counts as done, the third is not
    // tried, and the refusal is the message. An outcome of kind done with a bad result still
    // counts and the loop goes on, but its result replaces the message.
    for (const std::size_t line : lines) {
      const Outcome outcome = change_line(change, line);
      if (outcome.kind == Outcome::failed) return outcome.result;
      if (outcome.result != rc::ok) message = outcome.result;
      if (outcome.kind == Outcome::refused) break;
      ++done;
    }
    list.show_done(std::span(lines).first(done));
    return message;
  }

  Outcome change_line(const Change& change, std::size_t line) {
    const LongName& name = panel.list.names[line];
    const std::uint16_t fault = check_text(name, variant_.name_checks);
    if (fault == 0)
      return (Entries(variant_.family, *tables_).*change.work)(name.view(), panel.list.descriptions[line]);
    point_at(line);
    return {Outcome::refused, fault == check::not_blank ? msg::name_blank : msg::blank_inside_view};
  }

  Result copy() {
    if (panel.copy_node == master_node()) return msg::copy_to_master;
    if (panel.copy_node == this_node_alias) return msg::copy_to_this_node;
    if (check_text(panel.copy_node) != 0) return rc::security_field_blank;
    // The utility's own tables are closed while the copy runs and opened again whatever its
    // result.
    close_tables();
    const Result result = SC_COPY_MASTER_FILES(*this, variant_.family, panel.copy_node, table_wait());
    open_tables();
    return result == rc::ok ? rc::file_copied : result;
  }

  // Only a reference is kept, so the variant must outlive the utility.
  const SecuredNamesVariant& variant_;
  std::optional<SecuredTables> tables_;
};

}  // namespace

int run_secured_names(const SecuredNamesVariant& variant, int argc, char** argv) {
  return SecuredNamesUtility(variant).run(argc, argv);
}

}  // namespace qel::security
