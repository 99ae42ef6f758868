// The start: the texts of the labels file, the settings of node information, and the queues.
#include <algorithm>
#include <cstdio>

#include "alerts/qelnmr00/network_management.h"
#include "alerts/tables/messages.h"
#include "platform/messages/messages.h"
#include "qel/alerts/label.h"
#include "qel/common.h"
#include "qel/logging/label.h"
#include "qel/nls.h"
#include "qel/segments.h"
#include "runtime/kernel/directory.h"

namespace qel::alerts {
namespace {

// The level that on_start passes to _CHKVER before anything else; if the call does not return ok,
// the start ends there with wrong_core_level.
constexpr std::uint16_t core_level = 131;
constexpr std::uint16_t node_ending = 3;  // the node information's end cause while the node stops

// The longer word begins with the shorter one, which matters wherever an argument is matched by
// its beginning.
constexpr std::string_view product_word = "KESTRAL", workstation_product_word = "KESTRALPC";

// The text counts only when the result is ok; on a failure it is empty.
struct Fetched {
  Result result;
  std::string text;
};

// Reads one text of the labels file into a fixed buffer. A message too long for the buffer is
// still accepted, cut to 100 bytes; any other failure returns no text. Line ends are then stripped
// and the rest is cut to the room given: with room 8, "ABCDEFGHIJ" and a line end become
// "ABCDEFGH".
Fetched fetch(std::uint16_t number, std::size_t room) {
  constexpr std::size_t buffer_size = 100;
  char buffer[buffer_size];
  std::uint16_t length = 0;
  const Result result = DosGetMessage(nullptr, 0, buffer, buffer_size, number, message_file::labels, &length);
  if (result != rc::ok && result != dos_rc::message_too_long) return {result, {}};
  // The smaller of the two lengths keeps the copy inside the buffer, whatever length the call
  // reports.
  std::string text(buffer, std::min<std::size_t>(length, buffer_size));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.size() > room) text.resize(room);
  return {rc::ok, text};
}

// A program argument names a word when it begins with it.
bool begins_with(std::string_view argument, std::string_view word) {
  // An empty word must match nothing: the first zero characters of an argument equal it, so
  // without the test an empty label would match every argument. An argument shorter than the word
  // does not match either.
  return !word.empty() && argument.substr(0, word.size()) == word;
}

// The name's entry, when it has one of the kinds (after an alias).
constexpr Kind partner_kinds[] = {Kind::program, Kind::remote};
constexpr Kind table_kinds[] = {Kind::keyed_queue, Kind::remote};
// No remote kind here, unlike the tables: start_queue locks and starts the entry itself.
constexpr Kind queue_kinds[] = {Kind::message_queue};

// Returns null alike for a blank name, a name that is not found, an alias that leads to no entry
// and an entry of another kind, so callers need only one test.
DirectoryEntry* entry_of_kind(const RESNAME& name, std::span<const Kind> kinds) {
  DirectoryEntry* entry = nullptr;
  if (name.blank() ||
      QEL_SRCH_RD(TerminatedName::terminated(name.view()).data(), Search::own, &entry) != rc::ok)
    return nullptr;
  // The alias is followed before the kind is compared, so the kind that counts is that of the
  // entry it leads to.
  entry = kernel::follow_alias(entry, kernel::one_alias);
  if (!entry || std::ranges::find(kinds, entry->kind.get()) == kinds.end()) return nullptr;
  return entry;
}

}  // namespace

// Callers may leave out the origin and destination; this resource's own name then stands in for
// each before the base class logs the record.
void NetworkManagement::log(Operation operation, std::uint16_t message, LogDetails details) const {
  if (details.origin.empty()) details.origin = name();
  if (details.destination.empty()) details.destination = name();
  Resource::log(operation, message, details);
}

// Nothing can be logged yet, so the operator who ran it from a shell is told.
void NetworkManagement::on_not_opened(std::string_view /*name*/, Result failure, bool node_running) {
  std::fputs(node_running ? "Cannot initialize resource ACB\n" : "QEL not initialized\n", stdout);
  std::printf("Return code is %d\n", static_cast<int>(failure));
  std::fflush(stdout);
}

// Runs before the arguments and start words are looked at, since both are compared with the words
// stored here. The first text that cannot be read is logged with its result and ends the start.
Result NetworkManagement::read_texts() {
  struct Wanted {
    std::uint16_t number;
    std::size_t room;
    std::string* into;
  };
  // Takes the three product parts, whose text is not kept; a failure to read one of them still
  // fails the start.
  std::string ignored;
  const Wanted wanted[] = {
      // The product's name in alert requests, which the base logger sends too.
      {logging::label::product_name, 30, &settings_.product_name},
      {label::host_word, 50, &settings_.host_word},
      {label::workstation_word, 50, &settings_.workstation_word},
      {label::hierarchy_name, 8, &settings_.hierarchy_name},
      {label::product_part_1, 8, &ignored},
      {label::product_part_2, 8, &ignored},
      {label::product_part_3, 8, &ignored},
  };
  for (const Wanted& text : wanted) {
    const Fetched fetched = fetch(text.number, text.room);
    if (fetched.result != rc::ok) {
      log(op::none, logging::msg::no_product_name,
          {.number = fetched.result, .inserts = {message_file::labels}});
      return fetched.result;
    }
    *text.into = fetched.text;
  }
  const Fetched digits = fetch(label::digits, 100);
  if (digits.result != rc::ok) {
    log(op::none, logging::msg::no_product_name,
        {.number = digits.result, .inserts = {message_file::labels}});
    return digits.result;
  }
  settings_.digits = DigitSet(digits.text);
  return rc::ok;
}

// Start words must match whole, unlike program arguments, which need only begin with a word. The
// flags are only set here, never cleared, so they add to what the arguments chose, and both may
// end up set. A start text that could not be received is logged and the start goes on without it.
void NetworkManagement::take_destination_words(const Start& start) {
  if (start.text_result != rc::ok) {
    log(MessageType::start, msg::call_failed, {.number = start.text_result});
    return;
  }
  // A copy, because the call below takes a writable buffer and the start itself is const.
  std::string words(start.text);
  if (!words.empty()) QEL_BCVT(words.data(), static_cast<std::uint16_t>(words.size()));
  for (std::size_t at = 0; at < words.size();) {
    // After the last word find returns npos, so the length of the text is used instead. In "LOCAL
    // XHOST HOSTS" the words lie at 0 to 5, 6 to 11 and 12 to 17; then the position becomes 18 and
    // the loop ends. Two spaces in a row give an empty word, which is skipped.
    const std::size_t end = std::min(words.find(' ', at), words.size());
    const std::string_view word = std::string_view(words).substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    if (word == settings_.workstation_word) {
      workstation_flag_ = true;
    } else if (word == settings_.host_word) {
      host_flag_ = true;
    } else if (word == workstation_product_word) {
      workstation_flag_ = true;
    } else if (word == product_word) {
      host_flag_ = true;
    }
  }
}

Result NetworkManagement::read_settings() {
  if (!locate_segment<NetworkManagementSegment>()) {
    log(op::none, logging::msg::no_settings, {.inserts = {logging::insert::network_settings}});
    return logging::msg::no_settings;
  }
  const NodeSegment* node = locate_segment<NodeSegment>();
  if (!node) {
    log(op::none, logging::msg::no_settings, {.inserts = {insert::system_settings}});
    return logging::msg::no_settings;
  }
  // Ok here does not mean that settings were read: on_start must test node_ending_ before it uses
  // any of them.
  if (node->end_cause == node_ending) {
    node_ending_ = true;
    return rc::ok;
  }
  NetworkManagementSegment* segment = locate_segment<NetworkManagementSegment>();
  // The settings are copied together under the segment's lock; the rest of the start works on the
  // copies and not on the segment.
  std::scoped_lock lock(segment->head.lock);
  settings_.retry_limit = segment->retry_limit;
  settings_.retry_delay = segment->retry_delay;
  settings_.partner_names = {segment->destinations[0], segment->destinations[1]};
  settings_.filter_table = segment->filter_table;
  settings_.definition_table = segment->definition_table;
  settings_.request_queue = segment->request_queue;
  settings_.held_queue = segment->held_queue;
  return rc::ok;
}

// An unusable partner is logged and left null, but does not fail the start; an unusable table or
// queue does. The loops go on after a bad name, so one start logs all of them.
Result NetworkManagement::check_names() {
  const auto unusable = [&](const RESNAME& name) {
    const std::string shown = name.str();
    log(op::none, logging::msg::unusable_destination, {.destination = shown, .inserts = {shown}});
  };
  for (std::size_t index = 0; index < settings_.partners.size(); ++index) {
    const RESNAME& name = settings_.partner_names[index];
    // The second partner is optional; a blank first one is logged as unusable.
    if (index == 1 && name.blank()) continue;
    settings_.partners[index] = entry_of_kind(name, partner_kinds);
    if (!settings_.partners[index]) unusable(name);
    // This resource itself is no partner: what it cannot forward, it holds.
    if (settings_.partners[index] == &entry()) settings_.partners[index] = nullptr;
  }
  bool usable = true;
  const std::pair<const RESNAME*, std::span<const Kind>> queues[] = {
      {&settings_.filter_table, table_kinds},
      {&settings_.definition_table, table_kinds},
      {&settings_.request_queue, queue_kinds},
      {&settings_.held_queue, queue_kinds},
  };
  for (const auto& [name, kinds] : queues) {
    if (!entry_of_kind(*name, kinds)) {
      unusable(*name);
      usable = false;
    }
  }
  return usable ? rc::ok : logging::msg::unusable_destination;
}

// A message queue runs while the node does as a rule; one that does not is started here.
Result NetworkManagement::start_queue(const RESNAME& queue) {
  // The entry is looked up afresh, as check_names keeps none for the queues. Which setting
  // receives it is decided by the address of the name, so the caller must pass the member of
  // settings_ itself; a copy of the request queue's name would be stored as the held queue.
  DirectoryEntry* entry = entry_of_kind(queue, queue_kinds);
  if (!entry) {
    const std::string shown = queue.str();
    log(operation::search_directory, rc::not_in_directory, {.destination = shown});
    return rc::not_in_directory;
  }
  (&queue == &settings_.request_queue ? settings_.request_entry : settings_.held_entry) = entry;
  if (entry->started()) return rc::ok;
  std::scoped_lock lock(entry->lock);
  const Result started = QEL_START_CB(entry, nullptr);
  // A refused start is no failure here: the entry is marked as started in that case too.
  if (started != rc::ok && started != rc::start_refused) {
    const std::string shown = queue.str();
    log(MessageType::start, msg::call_failed, {.destination = shown, .number = started});
    return msg::call_failed;
  }
  entry->status.set(Status::started);
  return rc::ok;
}

Result NetworkManagement::on_start(const Start& start) {
  if (_CHKVER(core_level) != rc::ok) {
    log(op::none, msg::wrong_core_level);
    return msg::wrong_core_level;
  }
  // The texts come first because the argument and start words below are compared with them.
  if (const Result failure = read_texts()) return failure;
  for (const std::string& argument : arguments_) {
    // The workstation words are tested first. The longer product word also begins with the
    // shorter, so in the other order it would choose the host.
    if (begins_with(argument, settings_.workstation_word) ||
        begins_with(argument, workstation_product_word)) {
      workstation_flag_ = true;
    } else if (begins_with(argument, settings_.host_word) || begins_with(argument, product_word)) {
      host_flag_ = true;
    }
  }
  take_destination_words(start);
  if (const Result failure = read_settings()) return failure;
  // While the node ends, the start succeeds without names checked or queues started, and the queue
  // entries stay unset.
  if (node_ending_) return rc::ok;
  if (const Result failure = check_names()) return failure;
  for (const RESNAME* queue : {&settings_.request_queue, &settings_.held_queue}) {
    if (const Result failure = start_queue(*queue)) return failure;
  }
  return rc::ok;
}

}  // namespace qel::alerts
