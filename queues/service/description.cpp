#include "queues/service/description.h"

#include <algorithm>
#include <ctime>

#include "qel/nls.h"
#include "queues/files/queue_files.h"

namespace qel::queues {
namespace {

constexpr std::size_t alternate_key_count = keys_per_queue - 1;

struct OptionMapping {
  QueueOption option;
  DefinitionFlag flag;
  SetupField field;  // none: an option of plain queues only
};

// In the order in which a change compares them.
constexpr OptionMapping option_mappings[] = {
    {QueueOption::option_40, DefinitionFlag::option_40, SetupField::options_40_and_80},
    {QueueOption::option_80, DefinitionFlag::option_80, SetupField::options_40_and_80},
    {QueueOption::option_100, DefinitionFlag::option_100, SetupField::option_100},
    {QueueOption::primary_copy, DefinitionFlag::primary_copy, SetupField::primary_copy},
    {QueueOption::alternate_copy, DefinitionFlag::alternate_copy, SetupField::alternate_copy},
    {QueueOption::memory_copy, DefinitionFlag::memory_copy, SetupField::memory_copy},
    {QueueOption::resident, DefinitionFlag::resident, SetupField::resident},
    {QueueOption::option_10, DefinitionFlag::option_10, SetupField::none},
    {QueueOption::option_20, DefinitionFlag::option_20, SetupField::none},
};

SetupField name_field(std::size_t index) { return field_of_key(SetupField::alternate_key_name, index); }
SetupField length_field(std::size_t index) { return field_of_key(SetupField::alternate_key_length, index); }
SetupField offset_field(std::size_t index) { return field_of_key(SetupField::alternate_key_offset, index); }

bool has_usable_length(const KeyDescription& key) {
  return key.length >= 1 && key.length <= int{longest_key};
}
bool lies_within(const KeyDescription& key, std::int64_t size) { return key.offset <= size - key.length; }

Text<8> upper_cased(const Text<8>& name) {
  Text<8> upper(name.view());
  QEL_S2UP(upper.data(), upper.size());
  return upper;
}

void check_sizes_and_options(const SetupHead& head, Kind kind) {
  require(head.element_size >= 1 && head.element_size <= largest_element, rc::bad_element_size,
          SetupField::element_size);
  require(head.most_elements > 0, rc::bad_element_count, SetupField::most_elements);
  require(kind == Kind::keyed_queue || head.most_elements <= longest_plain_queue, rc::plain_queue_too_long,
          SetupField::most_elements);

  const Flags<QueueOption> options = head.options;
  require(options.has({QueueOption::memory_copy, QueueOption::primary_copy}), rc::no_copy_chosen,
          SetupField::primary_copy);
  require(!options.has(QueueOption::resident) || options.has(QueueOption::memory_copy),
          rc::resident_needs_memory, SetupField::resident);
  require(!options.has(QueueOption::alternate_copy) || options.has(QueueOption::primary_copy),
          rc::alternate_needs_primary, SetupField::primary_copy);
}

void check_key_names(std::span<const AlternateKeyDescription> keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::string name = keys[i].name.str();
    require(name.empty() || QEL_CHECK_STRING(check::no_embedded_blank, name.c_str(), -1) == 0,
            rc::bad_key_name, name_field(i));
  }
  for (std::size_t i = keys.size(); i-- > 0;) {
    const bool repeated = std::ranges::any_of(keys.subspan(i + 1),
                                              [&](const auto& later) { return later.name == keys[i].name; });
    require(keys[i].name.blank() || !repeated, rc::duplicate_key_name, name_field(i));
  }
}

void check_keys(const TableDescription& description) {
  const std::int32_t size = description.head.element_size;
  const KeyDescription& first = description.key;
  require(first.offset >= 0, rc::bad_key_offset, SetupField::key_offset);
  require(has_usable_length(first), rc::bad_key_length, SetupField::key_length);
  require(lies_within(first, size), rc::key_outside_element,
          size >= first.length ? SetupField::key_offset : SetupField::key_length);

  const std::span<const AlternateKeyDescription> keys = description.alternate_keys;
  check_key_names(keys);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto& [name, key] = keys[i];
    if (name.blank()) continue;
    if (i > 0) require(!keys[i - 1].name.blank(), rc::keys_not_contiguous, name_field(i - 1));
    require(key.offset >= 0, rc::bad_alternate_key_offset, offset_field(i));
    require(has_usable_length(key), rc::bad_alternate_key_length, length_field(i));
    require(lies_within(key, size), rc::alternate_key_outside_element, offset_field(i));
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto& [name, key] = keys[i];
    require(!name.blank() || (key.length <= 0 && key.offset <= 0), rc::keys_not_contiguous, name_field(i));
  }
}

// The whole attribute word is kept only for key 0 of a new queue.
std::uint16_t low_byte(std::uint16_t attribute) { return attribute & 0xFF; }

void define_key(QueueDefinition& queue, std::size_t number, const Text<8>& name, const KeyDescription& key) {
  const auto length = static_cast<std::uint16_t>(key.length);
  queue.keys[number] = {name.view(), length, static_cast<std::uint16_t>(key.offset),
                        number == 0 ? key.attribute.get() : low_byte(key.attribute), key.text};
  queue.entries_per_block[number] = static_cast<std::uint16_t>(IndexBlock::capacity(length));
}

KeyDescription description_of(const KeyDefinition& key) {
  return {static_cast<std::int16_t>(key.length), key.offset.get(), key.attribute, key.text};
}

Text<32> stored_directory(const Text<32>& directory) { return directory.blank() ? Text<32>() : directory; }

DefinitionTime now() {
  const std::time_t seconds = std::time(nullptr);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto word = [](int value) { return static_cast<std::uint16_t>(value); };
  return {word(local.tm_mon),  word(local.tm_mday), word(local.tm_year),
          word(local.tm_hour), word(local.tm_min),  word(local.tm_sec)};
}

}  // namespace

Text<8> checked_file_name(const TableDescription& description) {
  const std::string name = description.head.file_name.str();
  // With a separator in it the name would choose the directory too.
  require(!name.empty() && name.find_first_of(".:/") == std::string::npos &&
              !QEL_CHR(name.c_str(), '\\', nullptr) && QEL_VAFN(name.c_str(), -1) != 0,
          rc::bad_file_name, SetupField::file_name);
  return upper_cased(name);
}

QueueDefinition make_definition(const TableDescription& description, const RESNAME& name, Kind kind) {
  const SetupHead& head = description.head;
  const bool keyed = kind == Kind::keyed_queue;
  check_sizes_and_options(head, kind);
  if (keyed) check_keys(description);

  QueueDefinition queue{.name = name,
                        .most_elements = static_cast<std::uint32_t>(head.most_elements),
                        .element_size = static_cast<std::uint16_t>(head.element_size),
                        .defined = now(),
                        .primary_directory = stored_directory(description.tail.primary_directory),
                        .alternate_directory = stored_directory(description.tail.alternate_directory)};
  queue.flags.set(DefinitionFlag::plain, !keyed);
  for (const auto& [option, flag, field] : option_mappings) {
    queue.flags.set(flag, head.options.has(option) && (!keyed || field != SetupField::none));
  }
  queue.keys[0].name = checked_file_name(description);
  if (keyed) {
    define_key(queue, 0, queue.file_name(), description.key);
    for (std::size_t i = 0; i < alternate_key_count; ++i) {
      const auto& [key_name, key] = description.alternate_keys[i];
      if (!key_name.blank()) define_key(queue, i + 1, key_name, key);
    }
  }
  require(links_fit(queue), rc::bad_element_count, SetupField::most_elements);
  return queue;
}

void apply_change(QueueDefinition& queue, const TableDescription& description) {
  const auto unchanged = [](bool same, SetupField field) { require(same, rc::change_refused, field); };
  const TableDescription stored = description_of(queue);
  const SetupHead& head = description.head;

  unchanged(upper_cased(head.file_name) == stored.head.file_name, SetupField::file_name);
  unchanged(head.element_size == stored.head.element_size, SetupField::element_size);
  unchanged(head.most_elements == stored.head.most_elements, SetupField::most_elements);
  for (const auto& [option, flag, field] : option_mappings) {
    if (field != SetupField::none) unchanged(head.options.has(option) == queue.flags.has(flag), field);
  }
  unchanged(description.tail.primary_directory == queue.primary_directory, SetupField::primary_directory);
  unchanged(description.tail.alternate_directory == queue.alternate_directory,
            SetupField::alternate_directory);
  unchanged(description.key.length == stored.key.length, SetupField::key_length);
  unchanged(description.key.offset == stored.key.offset, SetupField::key_offset);
  for (std::size_t i = 0; i < alternate_key_count; ++i) {
    const AlternateKeyDescription &asked = description.alternate_keys[i], &kept = stored.alternate_keys[i];
    unchanged(asked.name == kept.name, name_field(i));
    unchanged(asked.key.length == kept.key.length, length_field(i));
    unchanged(asked.key.offset == kept.key.offset, offset_field(i));
  }

  for (std::size_t number = 0; number < keys_per_queue; ++number) {
    const KeyDescription& key = number == 0 ? description.key : description.alternate_keys[number - 1].key;
    queue.keys[number].attribute = low_byte(key.attribute);
    queue.keys[number].text = key.text;
  }
}

TableDescription description_of(const QueueDefinition& queue) {
  TableDescription description{.head = {.name = queue.name,
                                        .file_name = queue.file_name(),
                                        .most_elements = static_cast<std::int32_t>(queue.most_elements),
                                        .element_size = queue.element_size.get()},
                               .key = description_of(queue.keys[0]),
                               .tail = {queue.primary_directory, queue.alternate_directory}};
  for (const auto& [option, flag, field] : option_mappings)
    description.head.options.set(option, queue.flags.has(flag));
  for (std::size_t number = 1; number < queue.key_count(); ++number) {
    description.alternate_keys[number - 1] = {queue.keys[number].name, description_of(queue.keys[number])};
  }
  return description;
}

}  // namespace qel::queues
