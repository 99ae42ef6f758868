/*
 * Runs the operator's dialogue for record files. `serve` picks a handler by the name of the panel
 * that came in; the handler fills `panel_`, may name another panel to show next, and returns the
 * message for the operator. The file and node chosen on the main panel live in `chosen_`, which is
 * sent out with the panel and taken back from the next input, so later panels know what they work
 * on. Work on the file goes through `request` or `fetch`, and both end in `send`, which calls the
 * file-services server on the chosen node.
 */
#include "queues/qelfsu00/file_screen.h"

#include <ctime>

#include "qel/panel_server.h"
#include "queues/qelfsu00/qelfsu00_screens.h"
#include "queues/qelfsu00/reports.h"

namespace qel::queues {
namespace {

using Function = FileUtilityFunction;

constexpr Timeout request_time = 240'000;
constexpr std::string_view file_field = screen::QELFSD00::field::FILENAME;
constexpr std::string_view slots_field = screen::QELFSD00::field::SLOTS,
                           largest_record_field = screen::QELFSD00::field::LARGEST;
constexpr std::string_view organisation_field = screen::QELFSD00::field::ORGANIS,
                           kind_field = screen::QELFSD00::field::KIND;

namespace panel {
constexpr std::string_view lock_to_release = screen::panel::QELFSP11;
constexpr std::string_view copy_menu = screen::panel::QELFSP20, copy_target = screen::panel::QELFSP21,
                           expansion = screen::panel::QELFSP22;
constexpr std::string_view print = screen::panel::QELFSP31, counter_reset = screen::panel::QELFSP32,
                           more_counters = screen::panel::QELFSP33;
constexpr std::string_view free_runs = screen::panel::QELFSP41, creation = screen::panel::QELFSP50,
                           clear_opens = screen::panel::QELFSP60;
}  // namespace panel

// What the server returns for the locks and for the space.
struct LockList {
  FileLockEntry entries[22];
};
// Must keep the layout that the server builds: the head, then one 32-bit size for each free run.
struct SpaceReport {
  FileSpaceReport head;
  U32 run_sizes[free_run_rows];
};

// A null `lock` blanks the row.
void set_row(LockPanel& panel, std::size_t row, const FileLockEntry* lock) {
  panel.RECNUMS[row] = lock ? figure<5>(lock->number) : "";
  panel.RECKEYS[row] = lock ? lock->key.view() : "";
  panel.HOLDERS[row] = lock ? lock->holder.view() : "";
}

void clear_rows(LockPanel& panel) {
  for (std::size_t row = 0; row < lock_rows; ++row) set_row(panel, row, nullptr);
}

void remove_row(LockPanel& panel, std::size_t row) {
  // `lock_rows` is what a search without a match yields: the released record was not on the panel,
  // and the rows stay as they are.
  if (row == lock_rows) return;
  // The three columns move together, so that a number keeps its key and holder. Shifting does not
  // clear the last place, which is why the last row is blanked afterwards.
  const auto move_up = [row](auto& column) { std::shift_left(column.begin() + row, column.end(), 1); };
  move_up(panel.RECNUMS);
  move_up(panel.RECKEYS);
  move_up(panel.HOLDERS);
  set_row(panel, lock_rows - 1, nullptr);
}

// Gives an empty string if the time cannot be converted, because `text` starts out zeroed.
std::string local_time(std::time_t seconds) {
  std::tm parts{};
  char text[32]{};
  if (localtime_r(&seconds, &parts)) std::strftime(text, sizeof text, "%b %e %H:%M:%S %Y", &parts);
  return text;
}

}  // namespace

// `chosen_` starts with this node and no file; what the last output carried is then laid over it.
// On the first input nothing is carried, and the default stands.
FileScreen::FileScreen(const Resource& self, ScreenData& input)
    : self_(self), input_(input), header_(input.header), chosen_{.node = this_node()} {
  copy_bytes(writable_bytes_of(chosen_), input.carried());
}

// The output points into this object's members, so the object must outlive the use of the output.
// A panel name without a row gives `nullopt`, and nothing has been changed by then.
std::optional<ScreenOutput> FileScreen::serve() {
  static constexpr std::pair<std::string_view, Result (FileScreen::*)()> handlers[] = {
      {first_panel<MainPanel>, &FileScreen::main_panel},
      {first_panel<LockPanel>, &FileScreen::lock_list},
      {panel::lock_to_release, &FileScreen::lock_to_release},
      {panel::copy_menu, &FileScreen::copy_menu},
      {panel::copy_target, &FileScreen::copy_target},
      {panel::expansion, &FileScreen::expansion},
      {first_panel<CounterPanel>, &FileScreen::counters},
      {panel::print, &FileScreen::print_panel},
      {panel::counter_reset, &FileScreen::counter_reset},
      {panel::more_counters, &FileScreen::second_page<CounterPanel>},
      {first_panel<SpacePanel>, &FileScreen::space},
      {panel::free_runs, &FileScreen::second_page<SpacePanel>},
      {panel::creation, &FileScreen::creation},
      {panel::clear_opens, &FileScreen::clear_opens},
  };
  const auto handler =
      std::ranges::find_if(handlers, [&](const auto& row) { return header_.SDBPTBL == row.first; });
  if (handler == std::end(handlers)) return std::nullopt;

  // The handler is already chosen here, so it is free to change `SDBPTBL` to the panel that comes
  // next. Failures also arrive as message numbers and are shown like the others.
  header_.SDBMSGNO = (this->*handler->second)();
  header_.SDBCALEN = sizeof chosen_;
  header_.SDBCPOS = 0;
  // By reference, since the address of the characters is passed on: a copy of the string would be
  // gone after its turn of the loop.
  for (const std::string& text : insert_texts_) inserts_.push_back(Insert::text(text.c_str()));
  header_.SDBINSCNT = static_cast<std::uint16_t>(inserts_.size());
  return std::visit(
      [this](auto& data) {
        set_usual_flags(data.flags.bits);
        header_.SDBDDEF = data.name;
        header_.SDBPDLEN = sizeof data;
        return ScreenOutput{&header_, &data, &chosen_, inserts_.data()};
      },
      panel_);
}

// Replaces whatever `panel_` held, so references to the earlier panel data are dead afterwards. It
// also names the first panel of its kind as the next one; a handler that wants another must set
// `SDBPTBL` after this call.
template <class Panel>
Panel& FileScreen::fresh() {
  header_.SDBPTBL = first_panel<Panel>;
  return panel_.emplace<Panel>(panel_for<Panel>(chosen_));
}

// Like `fresh`, but with the operator's input laid over the new data, so what was typed is there
// to read and to show again.
template <class Panel>
Panel& FileScreen::keep() {
  Panel& data = fresh<Panel>();
  copy_bytes(writable_bytes_of(data), input_.panel());
  return data;
}

// ---- The main panel, and those that ask for the values of one request ----

MainPanel& FileScreen::back_to_main() {
  MainPanel& data = keep<MainPanel>();
  data.flags.set(PanelFlag::enter_stays_in_session);
  return data;
}

// The question panels share the main panel's data, so just the panel name and the flag change.
// `panel_` must hold a `MainPanel` already, or `std::get` throws.
MainPanel& FileScreen::ask_on(std::string_view panel) {
  auto& data = std::get<MainPanel>(panel_);
  header_.SDBPTBL = panel;
  data.flags.clear(PanelFlag::enter_stays_in_session);
  return data;
}

Result FileScreen::main_panel() {
  MainPanel& data = keep<MainPanel>();
  // Nothing carried means a first visit: the fields show the defaults of `chosen_`.
  if (input_.carried().empty()) show_chosen(data, chosen_);
  if (!has_command()) return rc::ok;
  if (escaped()) {
    header_.SDBBEEP = 1;
    return rc::ok;
  }
  // Tested before `chosen_` is replaced, so a blank name leaves the earlier choice alone.
  if (Text<8>(data.FILENAME.raw()).blank()) {
    header_.SDBCFLD = file_field;
    return rc::bad_file_name;
  }
  // Must come before the commands, since `send` takes the file and the node from here.
  chosen_ = chosen_on(data);

  const Text<8>& command = header_.SDBCMD;
  if (command == "%FLLOCKS") return show_locks();
  if (command == "%FLSTATS") return show_counters();
  if (command == "%FLSPACE") return show_space();
  if (command == "%FLCOPY") {
    ask_on(panel::copy_menu);
  } else if (command == "%FLCREAT") {
    ask_on(panel::creation).reserved_76 = "";
    // Values left from an earlier question would otherwise be offered again.
    data.SLOTS = data.LARGEST = data.USERVAL = 0;
  } else if (command == "%FLCLROP") {
    // Blanked so that an earlier Y cannot confirm this question.
    ask_on(panel::clear_opens).CONFIRM = "";
  } else {
    return unknown_command();
  }
  return rc::ok;
}

Result FileScreen::copy_menu() {
  back_to_main();
  if (escaped() || !has_command()) return rc::ok;
  if (header_.SDBCMD == "%COMPRSS") {
    return request({.function = Function::compress, .second_file = chosen_.file}, msg::file_compressed);
  }
  if (header_.SDBCMD == "%EXPAND") return ask_for_sizes();
  if (header_.SDBCMD != "%COPY") return unknown_command();
  ask_on(panel::copy_target).TARGET = "";
  return rc::ok;
}

// Offers the present sizes as the starting point for the new ones. If they cannot be fetched, the
// main panel that `copy_menu` has set up stays and shows the failure.
Result FileScreen::ask_for_sizes() {
  SpaceReport report;
  if (const Result failure = fetch(Function::report_space, writable_bytes_of(report))) return failure;
  MainPanel& data = ask_on(panel::expansion);
  data.SLOTS = report.head.slots;
  data.LARGEST = report.head.largest_record;
  return rc::ok;
}

// Escape leads back one step, to the copy menu. A blank target needs no test here: the server
// answers it with `rc::bad_file_name`.
Result FileScreen::copy_target() {
  const MainPanel& data = back_to_main();
  if (escaped()) {
    header_.SDBPTBL = panel::copy_menu;
    return rc::ok;
  }
  return request({.function = Function::copy, .second_file = data.TARGET}, rc::file_copied);
}

Result FileScreen::expansion() {
  const MainPanel& data = back_to_main();
  if (escaped()) {
    header_.SDBPTBL = panel::copy_menu;
    return rc::ok;
  }
  return request(
      {.function = Function::expand, .second_file = "", .slots = data.SLOTS, .largest_record = data.LARGEST},
      msg::file_expanded);
}

Result FileScreen::creation() {
  const MainPanel& data = back_to_main();
  if (escaped()) return rc::ok;
  // The operator types numbers from 1, the tables count from 0. Unsigned subtraction turns a typed
  // 0 into 4294967295, so the one comparison with the table size catches both 0 and a number that
  // is too high.
  const std::size_t organisation = data.ORGANIS - 1U, kind = data.KIND - 1U;
  std::string_view field_at_fault;
  Result result = msg::bad_file_organisation;
  if (organisation >= std::size(file_organisations)) {
    field_at_fault = organisation_field;
  } else if (kind >= std::size(file_kinds)) {
    field_at_fault = kind_field;
  } else {
    result = request({.function = Function::create,
                      .slots = data.SLOTS,
                      .largest_record = data.LARGEST,
                      .organisation = static_cast<std::uint16_t>(file_organisations[organisation].code),
                      .kind = FileKind(file_kinds[kind].code),
                      .fifth_value = data.USERVAL},
                     msg::file_created);
    // The server does not say which size it refused: with 0 slots the cursor goes to the slots,
    // otherwise to the record size.
    if (result == rc::bad_argument) field_at_fault = data.SLOTS == 0 ? slots_field : largest_record_field;
  }
  // On success the main panel from `back_to_main` remains; the other outcomes put the question
  // back.
  if (result == msg::file_created) return result;
  // What was typed stays, for the operator to mend.
  ask_on(panel::creation);
  if (!field_at_fault.empty()) header_.SDBCFLD = field_at_fault;
  return result;
}

Result FileScreen::clear_opens() {
  const MainPanel& data = back_to_main();
  // Anything but Y counts as a refusal and ends on the main panel without a message.
  if (escaped() || data.CONFIRM != "Y") return rc::ok;
  return request({.function = Function::clear_opens}, msg::file_opens_cleared);
}

// ---- The three lists ----

// What they have in common: printing, paging, and the way back.
template <class Panel>
Result FileScreen::list_input(Panel& data, std::string_view next_page) {
  if (header_.SDBCMD == "%PRINT") {
    const NodeSegment& node = *locate_segment<NodeSegment>();
    data.SPOOLRSN = node.default_spooler.view();
    data.PRNTRSNM = node.default_printer.view();
    header_.SDBPTBL = panel::print;
  } else if (escaped()) {
    return rc::no_previous_page;
  } else if (header_.SDBKEY != screen_key::enter) {
    // This destroys the panel that `data` refers to, so `data` must not be used after it, here or
    // in a caller.
    fresh<MainPanel>().flags.set(PanelFlag::enter_stays_in_session);
    header_.SDBCFLD = file_field;
  } else if (has_command()) {
    return unknown_command();
  } else {
    header_.SDBPTBL = next_page;
    // A list that names its own first panel as the next page has a single page, as the lock list
    // does.
    if (next_page == first_panel<Panel>) data.flags.set(PanelFlag::stack_once);
  }
  return rc::ok;
}

// `keep` names the first panel again, so the second page leads back to the first with the same
// data.
template <class Panel>
Result FileScreen::second_page() {
  keep<Panel>().flags.set(PanelFlag::stack_once, header_.SDBKEY == screen_key::enter);
  return rc::ok;
}

Result FileScreen::show_locks() {
  LockList list;
  std::uint16_t count = 0;
  if (const Result failure = fetch(Function::list_locks, writable_bytes_of(list), &count)) return failure;
  LockPanel& data = fresh<LockPanel>();
  clear_rows(data);
  // Must come before the check of the count, because the marker for a locked file is not a number
  // of entries. The first entry then names the holder, and the rows stay blank.
  if (count == FileLockEntry::whole_file) return say(rc::file_locked, {list.entries[0].holder.str()});
  if (count > INT16_MAX) return msg::bad_lock_count;
  // Bounded twice: by the locks returned and by the rows of the panel.
  for (std::size_t row = 0; row < count && row < lock_rows; ++row) set_row(data, row, &list.entries[row]);
  return count == 0 ? msg::no_file_locks : msg::file_locks_listed;
}

Result FileScreen::lock_list() {
  LockPanel& data = keep<LockPanel>();
  if (header_.SDBCMD == "%RELFILE")
    return request({.function = Function::release_file}, msg::file_lock_released);
  if (header_.SDBCMD == "%RELALLR") {
    if (const Result failure = request({.function = Function::release_all_records}, rc::ok)) return failure;
    clear_rows(data);
    return msg::record_locks_released;
  }
  if (header_.SDBCMD != "%RELAREC") return list_input(data, first_panel<LockPanel>);
  // Clears the number left from an earlier question.
  data.RECNUM = 0;
  header_.SDBPTBL = panel::lock_to_release;
  return rc::ok;
}

Result FileScreen::lock_to_release() {
  LockPanel& data = keep<LockPanel>();
  if (escaped()) return rc::ok;
  const std::uint16_t number = data.RECNUM;
  if (const Result failure =
          request({.function = Function::release_record, .record_number = number}, rc::ok)) {
    // `keep` has already chosen the list; a failed release goes back to the question with the
    // number still in its field.
    header_.SDBPTBL = panel::lock_to_release;
    return failure;
  }
  // Rows are found by their text, so the number must be formatted exactly as `set_row` does it.
  remove_row(data, std::ranges::find(data.RECNUMS, figure<5>(number)) - data.RECNUMS.begin());
  return say(msg::record_lock_released, {std::to_string(number)});
}

Result FileScreen::show_counters() {
  FileCounterReport report;
  if (const Result failure = fetch(Function::report_counters, writable_bytes_of(report))) return failure;
  CounterPanel& data = fresh<CounterPanel>();
  for (std::size_t i = 0; i < std::size(counter_fields); ++i)
    data.*counter_fields[i] = figure<5>(report.counters[i + 1]);
  return msg::file_counters_shown;
}

Result FileScreen::counters() {
  CounterPanel& data = keep<CounterPanel>();
  if (header_.SDBCMD != "%RESSTAT") return list_input(data, panel::more_counters);
  data.reserved_164[0] = ' ';  // once the question's answer, which no panel shows
  // Preset to the refusal, so that pressing Enter straight away resets nothing.
  data.RESET = reset_declined;
  header_.SDBPTBL = panel::counter_reset;
  return rc::ok;
}

Result FileScreen::counter_reset() {
  CounterPanel& data = keep<CounterPanel>();
  if (escaped() || data.RESET != reset_confirmed) return rc::ok;
  if (const Result failure = request({.function = Function::reset_counters}, rc::ok)) return failure;
  // Zeroed here instead of fetched again, and not until the server has agreed; after a failure the
  // old figures stay.
  for (const auto counter : counter_fields) data.*counter = figure<5>(0);
  return msg::file_counters_reset;
}

Result FileScreen::show_space() {
  SpaceReport report;
  std::uint16_t runs = 0;
  if (const Result failure = fetch(Function::report_space, writable_bytes_of(report), &runs)) return failure;
  const FileSpaceReport& head = report.head;
  SpacePanel& data = fresh<SpacePanel>();
  data.CREATED = local_time(head.created);
  data.LARGEST = figure<5>(head.largest_record);
  data.SLOTS = figure<5>(head.slots);
  data.INUSE = figure<5>(head.in_use);
  data.USEDBYTE = figure<10>(head.used_bytes);
  data.ALLBYTES = figure<10>(head.total_bytes);
  data.USERVAL = figure<5>(head.fifth_value);

  const FileProperty* organisation =
      find_property(file_organisations, &FileProperty::code, head.organisation.get());
  // The figures above are already in the panel and are shown with this message, but the free runs
  // are left out.
  if (!organisation) return msg::bad_file_organisation;
  data.ORGANIS[0] = organisation->letter;
  const FileProperty* kind = find_property(file_kinds, &FileProperty::code, head.kind.get());
  if (!kind) return msg::bad_file_kind;
  data.KIND[0] = kind->letter;
  // `runs` is the server's count, so the rows of the panel have to bound the loop as well. Runs
  // are numbered from 1: two runs fill rows 0 and 1 with the numbers 1 and 2.
  for (std::uint16_t row = 0; row < runs && row < free_run_rows; ++row) {
    data.RUNNUMS[row] = row + 1;
    data.RUNSIZES[row] = figure<10>(report.run_sizes[row]);
  }
  return msg::file_space_shown;
}

Result FileScreen::space() { return list_input(keep<SpacePanel>(), panel::free_runs); }

// `keep` also names the list as the next panel, so the operator returns to it after printing,
// after a failure and after Escape.
template <class Panel>
Result FileScreen::print_list() {
  Panel& data = keep<Panel>();
  show_chosen(data, chosen_);
  return escaped() ? rc::ok : print_report(self_, data);
}

Result FileScreen::print_panel() {
  // The three lists share one print panel, so its name does not tell which list is meant; the name
  // of the data does.
  const Text<8> data_name = header_.SDBDDEF;
  if (data_name == LockPanel::name) return print_list<LockPanel>();
  if (data_name == CounterPanel::name) return print_list<CounterPanel>();
  if (data_name == SpacePanel::name) return print_list<SpacePanel>();
  fresh<MainPanel>().flags.set(PanelFlag::enter_stays_in_session);
  return escaped() ? rc::ok : say(msg::nothing_to_print, {data_name.str()});
}

// ---- Messages and requests ----

Result FileScreen::unknown_command() {
  return say(rc::function_not_valid, {header_.SDBCMD.str(), std::string(resource_part(self_.name()))});
}

// The texts move into a member because `serve` points to them after the handler has returned.
Result FileScreen::say(Result message, std::vector<std::string> inserts) {
  insert_texts_ = std::move(inserts);
  return message;
}

// Takes its own copy, since `send` fills in the file and the answer is written into it. Callers
// with more to do on success pass `rc::ok` as `done` and choose their message later.
Result FileScreen::request(FileUtilityRequest request, Result done) const {
  const Result result = send(request);
  return result != rc::ok ? result : done;
}

// The size travels in 16 bits, so `buffer` must stay below 65536 bytes. Buffer and count are
// copied out even after a failure; look at the result before using them.
Result FileScreen::fetch(FileUtilityFunction function, ByteSpan buffer, std::uint16_t* entries) const {
  // In core memory, where it is aligned for the decoding of another node's answer.
  const auto block = allocate<std::byte>(buffer.size());
  if (!block) {
    self_.log(MessageType::file_utility, rc::no_memory);
    return rc::no_memory;
  }
  FileUtilityRequest request{
      .function = function, .buffer = block.get(), .buffer_size = static_cast<std::uint16_t>(buffer.size())};
  const Result result = send(request);
  copy_bytes(buffer, {block.get(), buffer.size()});
  if (entries) *entries = request.entries;
  return result;
}

Result FileScreen::send(FileUtilityRequest& request) const {
  // The name is cut at its first blank; without a blank, `find` gives `npos` and the whole of it
  // is kept. An empty name stands for this node.
  const std::string_view node = chosen_.node.view().substr(0, chosen_.node.view().find(' '));
  // Replaces whatever the request held, which is why the handlers leave `file` out.
  request.file = chosen_.file;
  Call call =
      self_.call(make_name(file_utility_server, node.empty() ? this_node_alias : node).view(), request_time);
  return QEL_FS_UTIL(&call, &request);
}

}  // namespace qel::queues
