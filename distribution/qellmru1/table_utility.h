// The library table utility (QELLMRU1): the operator reads the library table and the member records of this
// node, page by page, and asks the library controller to add or erase records. Reads are the utility's own;
// a change holds the screen until the controller's answer comes.
#include <cstring>

#pragma once

#include "distribution/library/utility.h"
#include "qel/distribution/msg.h"

namespace qel::distribution {
namespace table_utility {

using enum PanelFlag;

// A name that the operator may give for this node. LU1TABI puts the real name in its place before
// sending, and LU1TABD tries the one when the other finds nothing.
constexpr std::string_view this_node_alias = "QELNODE";

// The first four are read here by LU1TABD; the other four become requests to the controller
// through LU1TABI.
enum class Command {
  show_record,
  next_record,
  show_member,
  next_member,
  add_member,
  add_central,
  add_definition,
  erase
};
constexpr CommandWord<Command> commands[] = {
    {"%DSPMAIN", Command::show_record},    {"%MGETNXT", Command::next_record},
    {"%DSPSEC", Command::show_member},     {"%SGETNXT", Command::next_member},
    {"%TABADDS", Command::add_member},     {"%TABADDC", Command::add_central},
    {"%TABADDD", Command::add_definition}, {"%ERASE", Command::erase}};

// A word that is not in the table gives no value, which on_command answers as an unknown function.
inline std::optional<Command> command_in(const Text<8>& word) {
  for (const CommandWord<Command>& row : commands) {
    if (is_command(word, row.word)) return row.command;
  }
  return std::nullopt;
}

// The function of a change; %ERASE erases the kind of record that its view shows.
inline std::string_view function_of(Command command, const Text<8>& view) {
  switch (command) {
    case Command::add_member:
      return "RADS";
    case Command::add_central:
      return "RADC";
    case Command::add_definition:
      return "RADD";
    // on_command lets only %ERASE come here. Views QELLMVU4 and QELLMVU5 give "RDLC" and "RDLD";
    // any other view erases a member record.
    default:
      if (view == screen::view::QELLMVU4) return "RDLC";
      if (view == screen::view::QELLMVU5) return "RDLD";
      return "RDLS";
  }
}

// A 9- or 18-character field of an answer, whose sender may end it with zeros.
template <std::size_t N>
Text<N> without_zeros(const Text<N>& field) {
  // Works on a copy and replaces zeros wherever they stand, so the answer held in the entry is not
  // changed.
  Text<N> shown = field;
  for (std::size_t i = 0; i < N; ++i) {
    if (shown[i] == '\0') shown[i] = ' ';
  }
  return shown;
}

// Input takes one of two ways: answered_at_once turns pages without an entry, and on_command
// serves the command words. Reads are finished within the call, while a change leaves its entry
// open until on_answer fills the panel and answers it.
class TableUtility : public LibraryUtility {
 public:
  TableUtility() : LibraryUtility("QELLMRU1.QELNODE", TraceId::LU1TABM) {}

 private:
  // Paging, and the panel flags of a first input, need no entry: they are answered at once.
  bool answered_at_once(Message& input) override {
    ScreenData& screen = *screen_data(*input);
    ScreenHeader& header = screen.header;
    screen::PanelFlags& flags = panel_of(screen).flags;
    // Clears the number of the previous message, so that a page turned now does not show it again;
    // the escape branch below may set a new one.
    header.SDBMSGNO = 0;
    bool handled = false;
    if (flags.has(enter_stays_in_session) && header.SDBPTBL == screen::panel::QELLMS70) {
      flags.clear(enter_stays_in_session);
      flags.set(tell_of_leaving);
      handled = true;
    }
    // The pass that a display-only panel makes carries the operator's last key, which has been served.
    const bool display_pass = flags.has(display_only);
    // The flag is cleared so that it counts for one pass only. Were the key looked at as well, the
    // Enter that led back to QELLMS70 would turn the page a second time.
    if (display_pass) {
      flags.clear(display_only);
      flags.set(stack_once);
      handled = true;
    }
    // Enter without a command goes forward: QELLMS70 to QELLMS71, then QELLMS72, and from there
    // back to QELLMS70 with the display-only flag set.
    if (!display_pass && header.SDBCMD.blank() && header.SDBKEY == screen_key::enter) {
      handled = true;
      if (header.SDBPTBL == screen::panel::QELLMS70) {
        header.SDBPTBL = screen::panel::QELLMS71;
      } else if (header.SDBPTBL == screen::panel::QELLMS71) {
        header.SDBPTBL = screen::panel::QELLMS72;
      } else {
        header.SDBPTBL = screen::panel::QELLMS70;
        flags.set(display_only);
      }
    }
    // Escape goes the other way, but does not go round: where there is no page before, the panel
    // stays and a message says so.
    if (!display_pass && header.SDBCMD.blank() && header.SDBKEY == screen_key::escape) {
      handled = true;
      if (header.SDBPTBL == screen::panel::QELLMS72) {
        header.SDBPTBL = screen::panel::QELLMS71;
      } else if (header.SDBPTBL == screen::panel::QELLMS71) {
        header.SDBPTBL = screen::panel::QELLMS70;
      } else {
        header.SDBMSGNO = rc::no_previous_page;
      }
    }
    // The input has not been moved at this point, so the caller still has it and can serve it as a
    // command.
    if (!handled) return false;
    // The session's own message file.
    header.SDBMSGF[0] = '\0';
    // The message is moved into an entry that lasts just for this output. The references into the
    // screen must not be used after this, nor the caller's input once true is returned.
    ScreenEntry once{.screen = std::move(input)};
    SCRNOU(once);
    return true;
  }

  void on_command(ScreenEntry& entry) override {
    ScreenData* screen = held_screen(entry);
    if (!screen) return;
    const std::optional<Command> command = command_in(screen->header.SDBCMD);
    if (!command) return answer(entry, msg::unknown_function);
    switch (*command) {
      case Command::show_record:
      case Command::next_record:
      case Command::show_member:
      case Command::next_member:
        return LU1TABD(entry, *command);
      default:
        return LU1TABI(entry, *command);
    }
  }

  // Builds the request in the entry's buffer from the panel and sends it to the controller. The
  // screen is answered here only when the sending fails; otherwise it waits for on_answer.
  void LU1TABI(ScreenEntry& entry, Command command) {
    const Traced traced(context_, TraceId::LU1TABI);
    ScreenData& screen = *held_screen(entry);
    LibraryPanel& panel = panel_of(screen);
    std::vector<std::byte>& buffer = request_buffer(entry);
    fill_header(buffer, code::table, function_of(command, screen.header.SDBVIEW), sizeof(TableRequest));
    auto& request = record_in<TableRequest>(buffer);
    request.long_member = panel.LONGNAME.raw();
    request.record_head = panel.HEAD.raw();
    // The name is replaced in the panel as well as in the request, so the alias never goes out as
    // a record's node.
    if (panel.NODE == this_node_alias) panel.NODE = own_node().view();
    request.node = panel.NODE.raw();
    request.file = panel.FILE.raw();
    request.member = panel.MEMBER.raw();
    request.server = panel.SERVER.raw();
    request.message_identifier = panel.MSGID.raw();
    request.notify = panel.NOTIFY.raw();
    TSEND(context_, target(), ByteSpan(buffer).first(sizeof(TableRequest)), false, once);
    if (!context_.failed()) return;  // the answer comes as a message
    context_.clear_failure();
    answer(entry, msg::utility_request_not_sent);
  }

  // Makes the last character of each of these fields blank, whatever the sender put there. Zeros
  // before it are left for without_zeros in on_answer.
  void end_answer_fields(ByteSpan answer) override {
    auto& table = *reinterpret_cast<TableRequest*>(answer.data());
    table.header.reply_to[ResourceName::size() - 1] = ' ';
    table.file[FileField::size() - 1] = ' ';
    table.record_head[Node9::size() - 1] = ' ';
    table.node[Node9::size() - 1] = ' ';
    table.server[ResourceName::size() - 1] = ' ';
    table.notify[ResourceName::size() - 1] = ' ';
  }

  void on_answer(ScreenEntry& entry) override {
    const Traced traced(context_, TraceId::LU1TABP);
    ScreenData* screen = held_screen(entry);
    if (!screen) return;
    const auto& answered = record_in<TableRequest>(entry.request);
    LibraryPanel& panel = panel_of(*screen);
    panel.LONGNAME = answered.long_member.raw();
    panel.HEAD = without_zeros(answered.record_head).raw();
    panel.NODE = without_zeros(answered.node).raw();
    panel.MEMBER = answered.member.raw();
    panel.SERVER = without_zeros(answered.server).raw();
    panel.MSGID = answered.message_identifier.raw();
    panel.NOTIFY = without_zeros(answered.notify).raw();
    // The controller's result is itself the number of the message to show.
    answer(entry, static_cast<Result>(answered.header.result.get()));
  }

  // Reads a record of the library table or a member record by the panel's key, or the one after it.
  void LU1TABD(ScreenEntry& entry, Command command) {
    const Traced traced(context_, TraceId::LU1TABD);
    ScreenData& screen = *held_screen(entry);
    LibraryPanel& panel = panel_of(screen);
    const bool table = command == Command::show_record || command == Command::next_record;
    const bool next = command == Command::next_record || command == Command::next_member;
    QueueUse& queue = table ? table_queue() : member_queue();
    TableRecord record;
    MemberRecord member;
    // Blanks pad the key fields and stand in what the panel does not set, as in the records that
    // the controller stores.
    std::memset(static_cast<void*>(&record), ' ', sizeof record);
    std::memset(static_cast<void*>(&member), ' ', sizeof member);
    record.node = member.node = panel.NODE.raw();
    record.member = panel.MEMBER.raw();
    record.kind = panel.KIND[0];
    member.long_member = panel.LONGNAME.raw();
    // A view over the local record that the command calls for; the reads below fill that record
    // through it.
    const ByteSpan found = table ? ByteSpan(reinterpret_cast<std::byte*>(&record), sizeof record)
                                 : ByteSpan(reinterpret_cast<std::byte*>(&member), sizeof member);
    const ByteSpan key_place =
        table ? found.subspan(table_key_offset, table_key_length) : found.first(member_key_length);
    // The key is a copy: it is changed between reads, and a read writes over the place it came
    // from.
    std::vector<std::byte> key(key_place.begin(), key_place.end());
    // The node leads both kinds of key, so a change through this reference changes the key of the
    // next read. The vector must keep its size while the reference is in use.
    Node9& key_node = *reinterpret_cast<Node9*>(key.data());

    Result shown = msg::no_such_record;
    // Reads with the key as it stands at the call, which lets the code below change it and try
    // again. With the queue closed it makes no call and returns false.
    const auto read = [&] {
      if (!queue.open) return false;
      if (next) {
        TGETNEX(context_, queue.block, queue.handle, found, key, false, once);
      } else {
        TREAD(context_, queue.block, queue.handle, found, key, false, once);
      }
      return !context_.failed();
    };
    if (next) {
      // Raising the last byte moves the search past the record on the screen: a key that ends in a
      // blank, 0x20, is looked up with 0x21.
      key.back() = static_cast<std::byte>(static_cast<std::uint8_t>(key.back()) + 1);
      if (read()) {
        shown = msg::record_shown;
      } else if (context_.result == rc::no_such_key || context_.result == rc::end_of_queue) {
        // Past the last record: round to the first.
        context_.clear_failure();
        // A key of zeros sorts before all others, so this read finds the first record. Its own
        // message tells the operator that the listing has gone round; if nothing is found here
        // either, no_such_record stands.
        std::ranges::fill(key, std::byte{0});
        if (read()) shown = msg::end_of_table;
      }
    } else if (read()) {
      shown = msg::record_shown;
    } else if (context_.result == rc::no_such_key) {
      // QELNODE and the node's own name stand for the same node.
      context_.clear_failure();
      // The other name is tried once. The new node is written into the key, so the second read
      // differs from the first in nothing else.
      if (key_node == this_node_alias) {
        key_node = own_node();
        if (read()) shown = msg::record_shown;
      } else if (key_node == own_node()) {
        key_node = Node9(this_node_alias);
        if (read()) shown = msg::record_shown;
      }
    }
    // A failed read is shown, not reported.
    context_.clear_failure();
    // Without a record the panel keeps what the operator typed. Just one of the two pointers is
    // set, and it tells show which kind to display.
    if (shown != msg::no_such_record) show(panel, table ? &record : nullptr, table ? nullptr : &member);
    answer(entry, shown);
    LMALRT(context_);
  }

  // Fills the panel from the one record given. Fields that its kind does not have are emptied, or
  // values from an earlier display would stay beside the new ones.
  static void show(LibraryPanel& panel, const TableRecord* record, const MemberRecord* member) {
    if (record) {
      panel.FILE = record->file.raw();
      panel.HEAD = record->head.raw();
      panel.NODE = record->node.raw();
      panel.MEMBER = record->member.raw();
      panel.KIND = std::string(1, record->kind.get());
      panel.MARK = std::string(1, record->mark.get());
      panel.SERVER = record->server.raw();
      panel.LEVEL1 = record->level_1.raw();
      panel.LEVEL2 = record->level_2.raw();
      panel.LEVEL3 = record->level_3.raw();
      panel.DATE = record->date.raw();
      panel.TIME = record->time.raw();
      // The counts are shown without a sign: a stored -1 would appear as 65535.
      panel.COUNT1 = static_cast<std::uint16_t>(record->count_1.get());
      panel.COUNT2 = static_cast<std::uint16_t>(record->count_2.get());
      panel.COUNT3 = static_cast<std::uint16_t>(record->count_3.get());
      panel.REQNUM = static_cast<std::uint16_t>(record->update_number.get());
      panel.MSGID = record->message_identifier.raw();
      panel.NOTIFY = record->notify.raw();
      panel.LONGNAME = "";
      return;
    }
    const std::uint16_t none = 0;
    panel.FILE = "";
    panel.HEAD = "";
    panel.NODE = member->node.raw();
    panel.MEMBER = member->member.raw();
    panel.KIND = "";
    panel.MARK = std::string(1, member->mark.get());
    panel.SERVER = panel.NOTIFY = "";
    panel.LEVEL1 = "";
    panel.LEVEL2 = panel.LEVEL3 = panel.DATE = panel.TIME = panel.MSGID = "";
    panel.COUNT1 = panel.COUNT2 = panel.COUNT3 = panel.REQNUM = none;
    panel.LONGNAME = member->long_member.raw();
  }
};

}  // namespace table_utility

using table_utility::TableUtility;

}  // namespace qel::distribution
