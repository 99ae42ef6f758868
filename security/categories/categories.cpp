/*
 * Drives a panel whose list shows either a category's members, fetched from the server, or pages
 * read from the secured tables. on_command sorts the words into changes to marked lines, resets
 * and requests for a new list. A request that would drop marks is held back until on_confirmed
 * resumes it, and fill_list then does the work. on_pages_ records which list is showing, and
 * change_marked uses it to refuse actions that belong to the other one. Requests to the server go
 * through ask, which takes its fields from the panel and writes the node and code back.
 */
#include "security/categories/categories.h"

#include <utility>

namespace qel::security {
namespace {

constexpr CommandWord<CategoryAction> changes[] = {
    {"%ADD", CategoryAction::add}, {"%CHANGE", CategoryAction::change}, {"%ERASE", CategoryAction::erase}};

bool fills_the_list(const Name& word) {
  return page_turn_of(word) || word == "%DISPLAY" || word == "%NEXTSUB" || word == "%NEXTSYS" ||
         word == "%LISTBX";
}

class CategoryUtility : public ListUtility<CategoryPanel> {
 public:
  // Only references to the variant and its family are kept, so both must outlive the utility.
  explicit CategoryUtility(const CategoryVariant& variant)
      : ListUtility(variant.profile, variant.name_field, screen::QELSCUA0::field::DESCRIPT),
        variant_(variant),
        family_(variant.family) {}

 private:
  void open_tables() override {
    // A failed open empties tables_ again, so a value in it means that the tables are open.
    if (!tables_.emplace(*this, family_, subsystem_node(), table_wait()).open()) tables_.reset();
  }
  void close_tables() override { tables_.reset(); }

  void on_new_session() override {
    list.reset();
    on_pages_ = false;
    if (!tables_) tell(rc::security_table_unavailable);
  }

  bool on_command(const Name& word) override {
    if (const std::optional<CategoryAction> action = command_of(word, changes)) {
      tell(change_marked(*action));
      return true;
    }
    if (word == "%RECEIVE") {
      clear_panel();
      list.clear_marks();
    } else if (!fills_the_list(word)) {
      return word == "%CHGGLOB" || serve_marks(word);
    } else if (page_turn_of(word) && !tables_) {
      // fill_list dereferences tables_ for a page turn, so this test has to come before it.
      tell(variant_.tables_unavailable);
    } else if (!list.marked_lines().empty()) {
      // Tells on_confirmed that the word waits because of marks, not for a choice from the list
      // box.
      picking_ = false;
      hold_back(variant_.marks_pending_panel);
    } else {
      fill_list(word);
    }
    return true;
  }

  void on_confirmed(const Name& word) override {
    // The flag is cleared before fill_list runs, because that may set it again. A %LISTBX held
    // back for marks comes through here first, opens the list box, and sets picking_ for the
    // confirmation that follows.
    if (!std::exchange(picking_, false)) {
      list.leave_page();
      fill_list(word);
    } else if (pick(panel.list_box, panel.category)) {
      panel.node = "";
      fill_list("%DISPLAY");
    }
  }

  void fill_list(const Name& word) {
    if (word == "%LISTBX") {
      picking_ = offer_list(family_.categories, CategoryRecord{panel.category}, true, panel.list_box,
                            screen::QELSCUA0::field::LISTBOX, variant_.list_box_panel);
      if (picking_) list.wipe_page();
      return;
    }
    const std::optional<PageTurn> turn = page_turn_of(word);
    // Only a page turn that follows another page keeps the list's position. A turn after %DISPLAY
    // starts afresh, and so does each member list.
    if (!turn || !on_pages_) list.reset();
    on_pages_ = turn.has_value();
    show_panel(on_pages_ ? variant_.pages_panel : variant_.members_panel);
    put_cursor_first();
    panel.next_page = "";
    if (turn) {
      const Result result = list.show_page(*turn, *tables_, panel.next_page);
      // Running out of entries is the normal end of the pages, so it is not shown as an error.
      tell(result == rc::end_of_queue ? rc::ok : result);
    } else {
      const Result result = word == "%DISPLAY" ? show_members() : show_following(word == "%NEXTSUB");
      tell(result != rc::ok ? result : word == "%DISPLAY" ? msg::displayed : msg::next_displayed);
    }
  }

  Result show_following(bool in_subsystem) {
    CategoryRecord record{panel.category};
    const Result read = read_following(family_.categories, in_subsystem, record);
    if (read == rc::end_of_queue || is_absent_record(read)) return family_.no_such_category;
    if (read != rc::ok) return read;
    // show_members takes the name from the panel, so the new one must be there before the call.
    // The old name returns if the members cannot be shown.
    const Name before = std::exchange(panel.category, record.key);
    panel.node = in_subsystem ? subsystem_node() : master_node();
    const Result result = show_members();
    if (result != rc::ok) panel.category = before;
    return result;
  }

  Result show_members() {
    CategoryEntries members;
    CategoryRequest request{.count = most_members, .list = &members};
    if (const Result failure = ask(request)) return failure;
    // The server's count may exceed what the panel has room for; lines past list_lines are not
    // shown.
    for (std::size_t line = 0; line < std::min<std::size_t>(request.count, list_lines); ++line) {
      panel.list.names[line] = members.entries[line].name.plain();
      panel.list.descriptions[line] = members.entries[line].description.plain();
    }
    return rc::ok;
  }

  bool category_given() {
    if (check_text(panel.category) == 0) return true;
    put_cursor_first();
    return false;
  }

  Result ask(CategoryRequest& request) {
    replace_node_alias(panel.node);
    if (!category_given()) return rc::security_field_blank;
    request.function = family_.function;
    request.name = panel.category;
    request.node = panel.node;
    request.code = panel.code;
    const Result result = ask_server(&request);
    // Copied back after failures too, so the panel shows the node and code as the request came
    // back.
    panel.node = request.node.plain();
    panel.code = request.code.plain();
    if (result == rc::not_a_security_node) put_cursor(screen::QELSCUA0::field::NODENAME);
    return result;
  }

  Result change_marked(CategoryAction action) {
    const std::vector<std::size_t> lines = list.marked_lines();
    if (lines.empty()) return variant_.nothing_marked;
    // Erasing needs the member list, and the other actions need the pages. On pages, %ERASE
    // compares true with true and is refused; on members, %ADD compares false with false and is
    // refused as well.
    if (on_pages_ == (action == CategoryAction::erase)) return msg::wrong_list;
    if (!category_given()) return rc::security_field_blank;
    CategoryEntries entries;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      entries.entries[i] = {panel.list.names[lines[i]], panel.list.descriptions[lines[i]]};
      if (check_text(panel.list.names[lines[i]]) == 0) continue;
      point_at(lines[i]);
      return msg::name_blank;
    }

    CategoryRequest request{
        .action = action, .count = static_cast<std::uint16_t>(lines.size()), .list = &entries};
    const Result result = ask(request);
    if (result == rc::ok) {
      list.show_done(lines);
      return action == CategoryAction::add ? variant_.added : msg::changed;
    }
    // Whatever the server says it has reached.
    const bool none_done = result == rc::not_a_security_node ||
                           (action != CategoryAction::erase &&
                            (result == rc::security_entry_exists || result == rc::too_many_members ||
                             result == rc::category_table_full));
    // `reached` counts from 1 and names the entry that failed, so 3 means that the first two
    // marked lines are done. The minimum keeps a larger number within the marked lines.
    if (!none_done && request.reached > 1)
      list.show_done(std::span(lines).first(std::min<std::size_t>(request.reached - 1, lines.size())));
    return result;
  }

  const CategoryVariant& variant_;
  const Family& family_;
  std::optional<SecuredTables> tables_;
  bool on_pages_ = false;
  bool picking_ = false;  // the command that is held back waits at the list box, not for its marks
};

}  // namespace

int run_categories(const CategoryVariant& variant, int argc, char** argv) {
  return CategoryUtility(variant).run(argc, argv);
}

}  // namespace qel::security
