/*
 * Carries out one screen input at a time for operators who keep distribution groups.
 * serve_screen() wraps the input's data in an Input, whose carry_out() picks the command, changes
 * panel and header in place and returns the result to show. Member lists and changes go as one
 * request to the maintenance resource, while the list of groups is read straight from the node's
 * table. Between inputs the server keeps a Question per session, so that an erase of members can
 * wait for its answer; the rest of the state travels in the panel itself.
 */
#include "distribution/groups/utilities/group_utility.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "distribution/groups/common/group_table.h"
#include "qel/groups.h"
#include "qel/names.h"
#include "qel/nls.h"
#include "qel/queues.h"

namespace qel::groups {
namespace {

// A command word has eight characters: %L_MEMBER, %A_MEMBER and %E_MEMBER come without their last.
enum class Command {
  list_groups,
  list_members,
  add_group,
  add_members,
  erase_group,
  erase_members,
  mark,
  type
};
constexpr CommandWord<Command> commands[] = {
    {"%L_GROUP", Command::list_groups}, {"%L_MEMBE", Command::list_members},
    {"%A_GROUP", Command::add_group},   {"%A_MEMBE", Command::add_members},
    {"%ERASE", Command::erase_group},   {"%E_MEMBE", Command::erase_members},
    {"%MARK", Command::mark},           {"%TYPE", Command::type}};

// The word that tells which screen the data were last shown on, and the question's answer.
enum class Shown : std::uint16_t { members = 0, groups = 1 };
enum class Answer : std::uint16_t { yes = 1, no = 2 };

constexpr std::string_view marked = ">";
constexpr std::string_view group_type = "GROUP";
constexpr std::string_view resource_type = "RESOURCE";
constexpr std::string_view line_field_prefix = "ROW";
constexpr std::string_view cancel_command = "%CANCEL";
constexpr std::size_t most_listed_groups = decltype(GroupPanel::GRPLIST)::size();
constexpr std::size_t member_lines = decltype(GroupPanel::ROWNAME)::size();
// Line numbers of the panel also index the members of a request, so the two limits must agree.
static_assert(member_lines == most_members);

// Whatever does not begin with GROUP counts as a resource, a blank type included.
bool is_group(std::string_view type_text) { return type_text.starts_with(group_type); }

// One screen input, carried out on its own copy of the panel.
class Input {
 public:
  Input(std::string_view own_name, Screen<GroupPanel>& screen)
      : own_name_(own_name), header_(screen.header), panel_(screen.panel) {}

  Result carry_out(Question& held) {
    if (panel_.NODE.blank()) panel_.NODE = this_node_alias;
    // Old results go first, so that the codes on the screen belong to this input alone.
    for (auto& result : panel_.ROWRSLT) result = "";
    // The question comes before the command words: its input is an answer, and the held erase must
    // still be there. Any other input drops that erase, so a later yes cannot set it off.
    if (header_.SDBPTBL == screen::panel::QELDGYNO) return answer_to_question(held);
    held.command.drop();
    const std::optional<Command> command = command_of(header_.SDBCMD, commands);
    if (!command) {
      // Esc, or Enter without a command, on the group list leads back to the members.
      if (panel_.SCREEN == Shown::groups) show_members();
      // An unknown word is refused, but Enter or Esc without a command is no error.
      return header_.SDBCMD.blank() ? rc::ok : rc::not_served;
    }
    switch (*command) {
      case Command::list_groups:
        return panel_.SCREEN == Shown::groups ? take_listed_group() : list_groups();
      case Command::list_members:
        show_members();
        return list_members();
      case Command::add_group:
        return change(GroupFunction::add_group);
      case Command::add_members:
        return change(GroupFunction::add_members);
      case Command::erase_group:
        return change(GroupFunction::erase_group);
      case Command::erase_members:
        return ask_before_erasing(held);
      case Command::mark:
        return mark_line();
      case Command::type:
        return switch_type();
    }
    return rc::not_served;
  }

  // The question and the group list want Enter and Esc for themselves.
  bool takes_enter_and_escape() const {
    return header_.SDBPTBL == screen::panel::QELDGYNO || panel_.SCREEN == Shown::groups;
  }

 private:
  void show_members() {
    header_.SDBPTBL = screen::panel::QELDGS01;
    panel_.SCREEN = Shown::members;
  }

  GroupMaintenance request_of(GroupFunction function) const {
    GroupMaintenance request{};
    request.group = panel_.GROUP;
    request.node = panel_.NODE;
    request.function = function;
    return request;
  }

  // The reply comes back in `request` itself: the callers read count, members and results from it
  // afterwards.
  Result send(GroupMaintenance& request) const {
    Call block(own_name_, "QELDGMR0.QELNODE", forever);
    return QEL_DISM(&block, &request);
  }

  std::vector<std::size_t> marked_lines() const {
    std::vector<std::size_t> lines;
    for (std::size_t line = 0; line < member_lines; ++line) {
      if (panel_.ROWMARK[line] == marked) lines.push_back(line);
    }
    return lines;
  }

  Result list_members() {
    GroupMaintenance request = request_of(GroupFunction::list_members);
    const Result result = send(request);
    // A group without members goes on like a success, with no line filled, so that the lines of
    // the group shown before are cleared; its own result is still returned. Other failures leave
    // the lines as they were.
    if (result != rc::ok && result != rc::group_has_no_members) return result;
    const std::size_t count = std::min<std::size_t>(request.count, member_lines);
    for (std::size_t line = 0; line < member_lines; ++line) {
      const bool filled = line < count;
      panel_.ROWMARK[line] = "";
      panel_.ROWNAME[line] = filled ? name_at(request.members[line].name.data()) : "";
      panel_.ROWTYPE[line] = !filled                                         ? ""
                             : request.members[line].type == SlotType::group ? group_type
                                                                             : resource_type;
    }
    scroll_members_to_top();
    put_cursor(header_, GroupPanel::field::ROWNAME);
    return result == rc::ok ? rc::group_request_done : result;
  }

  void scroll_members_to_top() {
    panel_.ROWMARK.scroll_to(0);
    panel_.ROWNAME.scroll_to(0);
    panel_.ROWTYPE.scroll_to(0);
    panel_.ROWRSLT.scroll_to(0);
  }

  // Sends the marked lines, which each show their result and lose their mark. When the request as a whole
  // failed, a line without a result of its own was not acted on: it keeps its mark and shows nothing.
  Result change(GroupFunction function) {
    const std::vector<std::size_t> lines =
        function == GroupFunction::erase_group ? std::vector<std::size_t>{} : marked_lines();
    const bool needs_members =
        function == GroupFunction::add_members || function == GroupFunction::erase_members;
    show_members();
    // A new group may be added without members, but adding or erasing members needs a marked line.
    if (needs_members && lines.empty()) return rc::no_member_marked;
    GroupMaintenance request = request_of(function);
    request.count = static_cast<std::uint16_t>(lines.size());
    for (std::size_t entry = 0; entry < lines.size(); ++entry) {
      const std::size_t line = lines[entry];
      request.members[entry].name = panel_.ROWNAME[line];
      request.members[entry].type =
          is_group(panel_.ROWTYPE[line].view()) ? SlotType::group : SlotType::resource;
    }
    const Result result = send(request);
    for (std::size_t entry = 0; entry < lines.size(); ++entry) {
      const Result code = request.results[entry];
      if (result != rc::ok && code == rc::ok) continue;
      char text[16];
      // Code 1350 shows as VOM1350, and success, code 0, as VOM0000.
      std::snprintf(text, sizeof text, "VOM%04u", static_cast<unsigned>(code));
      panel_.ROWRSLT[lines[entry]] = text;
      panel_.ROWMARK[lines[entry]] = "";
    }
    // For members a plain rc::ok is returned, as their lines carry the outcome.
    const bool says_done = function == GroupFunction::add_group || function == GroupFunction::erase_group;
    return result == rc::ok && says_done ? rc::group_request_done : result;
  }

  Result ask_before_erasing(Question& held) {
    show_members();
    if (marked_lines().empty()) return rc::no_member_marked;
    // The answer starts as no, so that Enter alone erases nothing. The cursor's place is kept
    // because the question takes over the screen, and answer_to_question() puts it back.
    panel_.ANSWER = Answer::no;
    held.field = header_.SDBCFLD;
    held.row = header_.SDBCROW;
    held.command.hold(header_, screen::panel::QELDGYNO);
    return rc::ok;
  }

  Result answer_to_question(Question& held) {
    // Cancel and Esc overrule a yes that stands in the answer field.
    const bool yes = panel_.ANSWER == Answer::yes && header_.SDBCMD != cancel_command &&
                     header_.SDBKEY != screen_key::escape;
    const bool asked = !held.command.take(header_).blank();
    show_members();
    if (asked) put_cursor(header_, held.field.view(), held.row);
    // A yes counts only if an erase was held for this session. The lines are not kept in the
    // Question: change() collects the marks again from the panel that came with the answer.
    return asked && yes ? change(GroupFunction::erase_members) : rc::ok;
  }

  // The member line under the cursor, counted from the top of the list.
  std::optional<std::size_t> line_at_cursor() const {
    if (panel_.SCREEN == Shown::groups || !header_.SDBCFLD.view().starts_with(line_field_prefix))
      return std::nullopt;
    const screen::PanelScroll& scroll =
        header_.SDBCFLD == GroupPanel::field::ROWMARK   ? panel_.ROWMARK.scroll
        : header_.SDBCFLD == GroupPanel::field::ROWTYPE ? panel_.ROWTYPE.scroll
        : header_.SDBCFLD == GroupPanel::field::ROWRSLT ? panel_.ROWRSLT.scroll
                                                        : panel_.ROWNAME.scroll;
    const std::size_t line = std::size_t{scroll.first_line} + header_.SDBCROW;
    if (line >= member_lines) return std::nullopt;
    return line;
  }

  Result mark_line() {
    const std::optional<std::size_t> line = line_at_cursor();
    // An empty line cannot be marked here, so no blank name is sent through this command.
    // switch_type() has no such check and works on a line before its name is typed.
    if (!line || panel_.ROWNAME[*line].blank()) return rc::cursor_not_on_a_line;
    panel_.ROWMARK[*line] = panel_.ROWMARK[*line] == marked ? "" : marked;
    return rc::ok;
  }

  Result switch_type() {
    const std::optional<std::size_t> line = line_at_cursor();
    if (!line) return rc::cursor_not_on_a_line;
    panel_.ROWTYPE[*line] = is_group(panel_.ROWTYPE[*line].view()) ? resource_type : group_type;
    return rc::ok;
  }

  // The groups of the node's table, in the order of their names, on the list screen.
  Result list_groups() {
    // The node must be a plain name with no node part of its own, since the table's name is built
    // from it.
    if (QEL_VARN(panel_.NODE.str().c_str()) != rc::name_without_node) return rc::bad_group_node;
    OpenQueue table(own_name_, group_table_of(panel_.NODE.view()));
    if (table.result() != rc::ok) return group_table_opened(table.result());
    for (auto& group : panel_.GRPLIST) group = "";
    panel_.GRPLIST.scroll_to(0);
    Text<group_key_length> key;
    GroupRecord record;
    std::size_t count = 0;
    Result read = rc::ok;
    // `count` is 0 for the first read alone, which sets that read apart from those that follow. A
    // full list ends the loop with `read` still ok, which passes the checks below just as the end
    // of the queue does.
    while (count < most_listed_groups &&
           (read = table.read_next(writable_bytes_of(key), writable_bytes_of(record), count == 0)) ==
               rc::ok) {
      panel_.GRPLIST[count++] = record.name;
    }
    if (read == rc::keyed_queue_empty) return rc::group_table_empty;
    if (read != rc::ok && read != rc::end_of_queue) return group_table_opened(read);
    // The screen changes only once the reading has succeeded; after a failure the operator stays
    // on the screen the command came from.
    header_.SDBPTBL = screen::panel::QELDGL01;
    panel_.SCREEN = Shown::groups;
    put_cursor(header_, GroupPanel::field::GRPLIST);
    return rc::group_request_done;
  }

  // On the list screen: the members of the group under the cursor.
  Result take_listed_group() {
    const std::size_t line = std::size_t{panel_.GRPLIST.scroll.first_line} + header_.SDBCROW;
    if (header_.SDBCFLD != GroupPanel::field::GRPLIST || line >= most_listed_groups ||
        panel_.GRPLIST[line].blank()) {
      // With the cursor on no group, the list is read afresh instead.
      return list_groups();
    }
    panel_.GROUP = panel_.GRPLIST[line];
    // The switch comes before the request, so that a failure to list is also shown on the member
    // screen.
    show_members();
    return list_members();
  }

  std::string_view own_name_;
  ScreenHeader& header_;
  GroupPanel& panel_;
};

}  // namespace

void GroupUtility::serve_screen(Message input) {
  ScreenData& data = *screen_data(*input);
  // The operator left the view, or the session failed: nobody waits for an answer.
  if (data.header.SDBFUNC != ScreenFunction::input) return forget_session_of(*input);
  note_session_of(*input);
  Screen<GroupPanel> screen(data);
  Input work(name(), screen);
  // The first input of a session creates its empty Question here; on_session_forgotten() erases
  // it.
  const Result shown = work.carry_out(held_[input->MSGSRC.str()]);
  screen.header.SDBMSGF = "";
  // The flags depend on the screen that carry_out() has chosen, so they are set after it.
  set_answer_flags(screen.panel.flags, work.takes_enter_and_escape());
  show(*input, screen.output(shown));
}

}  // namespace qel::groups
