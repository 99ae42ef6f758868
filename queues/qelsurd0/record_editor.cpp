/*
 * Carries out an operator's commands on the records of a queue, keyed or plain, over a handle that
 * stays open between commands. Each command fetches the definition anew, opens the queue if there
 * is no good handle, and then takes the path for the kind of queue. What one command leaves behind
 * matters to the next: a held record or a locked queue, and the place of the last read, from which
 * Next goes on.
 */
#include "queues/qelsurd0/record_editor.h"

#include <charconv>

#include "qel/queue_setup.h"

namespace qel::queues {
namespace {

// The first characters of the key field, where it holds the number of an entry.
using NumberField = Text<5>;

// 0 unless the field begins with digits that a blank, a zero byte or its end follows.
std::uint32_t number_in(const NumberField& field) {
  const std::string_view digits = field.view().substr(0, field.view().find(' '));
  std::uint32_t number = 0;
  // Five digits cannot overflow the number. "12" gives 12, while "12x" stops early and gives 0.
  const char* end = std::from_chars(digits.data(), digits.data() + digits.size(), number).ptr;
  return end == digits.data() + digits.size() ? number : 0;
}

std::optional<std::size_t> key_named(const QueueDefinition& queue, const Text<8>& name) {
  if (name.blank()) return 0;
  // Begins at 1 because key 0 is chosen by a blank name alone.
  for (std::size_t key = 1; key < queue.key_count(); ++key) {
    if (queue.keys[key].name == name) return key;
  }
  return std::nullopt;
}

}  // namespace

Result describe_queue(const Resource& caller, const RESNAME& queue, QueueDefinition& definition) {
  Call call = caller.call(queue.view());
  QueueInformation information;
  const Result result = QEL_TQ_INFO(&call, &information);
  if (result == rc::ok) definition = information.definition;
  return result == rc::unknown_caller ? rc::queue_not_defined : result;
}

Result RecordEditor::carry_out(Command command, RecordChoice& choice, ByteSpan record) {
  if (const Result failure = describe_queue(utility_, choice.queue, definition_)) return failure;
  if (const Result failure = open(choice.queue)) return failure;
  const Result result =
      keyed() ? on_keyed_queue(command, choice, record) : on_plain_queue(command, choice, record);
  // An administrator has closed the handle, or the server has started again: the next command opens anew.
  if (handle_lost(result)) queue_.reset();
  return result;
}

Result RecordEditor::open(const RESNAME& name) {
  // A good handle is kept whatever the name, so the name counts only when a new one is opened.
  if (queue_ && queue_->result() == rc::ok) return rc::ok;
  queue_.emplace(utility_.name(), name.view());
  // The hold and the reading place belonged to the old handle and mean nothing to the new one.
  holding_ = false;
  last_read_.reset();
  record_options_ = record_layout_.options();
  // The call keeps the address of this member. Changing the options in place, as use_key does,
  // therefore reaches later calls.
  queue_->call().work_area = &record_options_;
  return queue_->result();
}

void RecordEditor::use_key(std::size_t key) {
  key_layout_ = key_template(fields_, definition_.keys[key]);
  // A key at whose offset no field begins gets empty options, not those of the key used before.
  key_options_ = key_layout_ ? key_layout_->options() : TemplateOptions();
  record_options_.second = &key_options_;
}

Result RecordEditor::on_keyed_queue(Command command, RecordChoice& choice, ByteSpan record) {
  // Gives up the record that an earlier command held, before this one takes its own.
  if (std::exchange(holding_, false)) queue_->release();
  use_key(0);
  if (command == Command::add) return queue_->add(record);
  // Several records can share an alternate key, so it cannot tell which of them to erase.
  if (command == Command::erase && !choice.key_name.blank()) return msg::erase_needs_primary_key;

  const std::optional<std::size_t> key = key_named(definition_, choice.key_name);
  if (!key) return rc::no_such_index;
  // A key longer than the screen's field is cut to what the field holds.
  const ByteSpan value =
      writable_bytes_of(choice.key).first(std::min<std::size_t>(definition_.keys[*key].length, longest_key));
  if (command == Command::change) return change(*key, value, record);
  if (command == Command::erase) {
    if (const Result failure = hold(value)) return failure;
    return queue_->remove(value);
  }

  use_key(*key);
  if (command == Command::inquire) {
    // Forgets the place, so a Next after this starts again from the key on the screen.
    last_read_.reset();
    // The record stays held while the operator looks at it, until the next command on this queue.
    const Result result = queue_->read(value, record, {.index = choice.key_name.view(), .hold = true});
    holding_ = result == rc::ok;
    return result;
  }
  const Result result =
      queue_->read_next(value, record, last_read_ != choice, {.index = choice.key_name.view()});
  if (result == rc::ok) last_read_ = choice;
  return result;
}

Result RecordEditor::change(std::size_t key, ByteView value, ByteView record) {
  // Several records can have one value of an alternate key, so it does not tell which is on the screen.
  if (key != 0) {
    const KeyDefinition& primary = definition_.keys[0];
    // The record must reach to the end of its primary key: offset 10 and length 8 need 18 bytes.
    if (record.size() < std::size_t{primary.offset} + primary.length) return rc::bad_argument;
    value = record.subspan(primary.offset, primary.length);
  }
  if (const Result failure = hold(value)) return failure;
  return queue_->write(record);
}

Result RecordEditor::hold(ByteView primary_key) {
  // The stored element goes into a scratch buffer, so it does not overwrite what the operator
  // typed.
  std::vector<std::byte> scratch(definition_.element_size);
  const Result result = queue_->read_for_update(primary_key, scratch);
  holding_ = result == rc::ok;
  return result;
}

Result RecordEditor::on_plain_queue(Command command, RecordChoice& choice, ByteSpan record) {
  if (command == Command::add) return queue_->append(record);
  if (command == Command::change) return msg::entries_cannot_change;

  NumberField& field = *record_in<NumberField>(writable_bytes_of(choice.key));
  std::uint32_t number = number_in(field);
  // After entry 3 was shown, an unchanged "3" means entry 4, but a typed "7" means entry 7 itself.
  // A blank field means entry 1.
  if (command == Command::next && (field.blank() || (number != 0 && number == last_entry_))) ++number;
  if (number == 0 || number > definition_.most_elements) return msg::bad_entry_number;

  if (const Result failure = lock()) return failure;
  if (command == Command::erase) return queue_->remove_entry(number);
  const Result result = read_entry(number, record);
  // With three entries, Next after the third fails on 4 and puts "3" back.
  if (command == Command::next) field = std::to_string(result == rc::ok ? number : number - 1);
  return result;
}

Result RecordEditor::read_entry(std::uint32_t number, ByteSpan record) {
  // The entries on the way must not show when the one that is wanted is not there.
  std::vector<std::byte> entry(record.begin(), record.end());
  // Entries can only be read in order, so entry 3 takes three reads, the first of which starts at
  // the front.
  for (std::uint32_t passed = 0; passed < number; ++passed) {
    if (const Result failure = queue_->next_entry(entry, passed == 0)) {
      queue_->unlock();
      holding_ = false;
      return failure;
    }
  }
  copy_bytes(record, entry);
  last_entry_ = number;
  return rc::ok;
}

// The lock outlasts the command, so entry numbers keep their meaning from one screen to the next.
// Taking it again while it is held does nothing.
Result RecordEditor::lock() {
  const Result result = holding_ ? rc::ok : queue_->lock();
  holding_ = result == rc::ok;
  return result;
}

}  // namespace qel::queues
