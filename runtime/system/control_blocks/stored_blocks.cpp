/*
 * Carries out single commands on the configuration files by turning a kind and a name into a file
 * and a record key. Both reads and changes go through one lookup, which also checks the kind tag
 * and leaves in the record the key that matched. Changes rely on that key to rewrite or delete the
 * very record that was found. Passwords are taken out of what the read commands answer, and an
 * update without one therefore keeps the stored one.
 */
#include "runtime/system/control_blocks/stored_blocks.h"

#include "runtime/kernel/directory.h"
#include "runtime/system/configuration/configuration.h"
#include "runtime/system/configuration/definitions.h"

namespace qel::system {
namespace {

// The file names of the node tables stand in the RelaySegment, indexed from first_node_table: the
// code two above it takes table_files[2].
std::string_view default_file(const KindEntry& kind) {
  if (kind.kind_class == KindClass::segment) return segments_file;
  if (kind.kind_class != KindClass::node_table) return definitions_file;
  return locate_segment<RelaySegment>()->table_files[kind.code - kind_code::first_node_table].view();
}

// A segment's key depends on its code alone, and the name is ignored. A node table's name is a
// bare node, which make_name needs a resource part for; the "X" is dropped again by node_part.
RecordKey key_of(const KindEntry& kind, std::string_view name) {
  if (kind.kind_class == KindClass::segment) return segment_record(SegmentId(kind.code)).key;
  if (kind.kind_class == KindClass::node_table) return node_part(make_name("X", name));
  return canonical_name(name).view();
}

// A file that was made for another node may still say QELNODE.
Result find(const RecordStore& file, const KindEntry& kind, std::string_view name, StoredRecord& record) {
  record = {.key = key_of(kind, name)};
  Result result = file.read(record);
  // The second try replaces the key, so a caller that rewrites or removes the record afterwards
  // reaches the one stored under the alias.
  if (result == rc::key_not_found && kind.kind_class == KindClass::control_block && is_on_this_node(name)) {
    record.key = std::string(resource_part(name)) + "." + std::string(this_node_alias);
    result = file.read(record);
  }
  // One name can hold only one kind: a record with another tag is reported as such and not as
  // missing.
  return result == rc::ok && record.tag != kind.code ? rc::name_has_other_kind : result;
}

// An empty name starts from a blank record; any other name must itself be found, or its error is
// returned. The loop then steps over records of other kinds until one fits or read_next fails,
// which gives end_of_file at the end.
Result find_next(const RecordStore& file, const KindEntry& kind, std::string_view name,
                 StoredRecord& record) {
  Result result = name.empty() ? rc::ok : find(file, kind, name, record);
  while (result == rc::ok && (result = file.read_next(record)) == rc::ok && record.tag != kind.code) {
  }
  return result;
}

// The result points into record.data, so it is lost when the data is resized or moved.
NetworkNameDefinition* network_name_in(StoredRecord& record) {
  const bool is_one = Kind(record.tag) == Kind::network_name;
  return is_one ? record_in<NetworkNameDefinition>(std::as_writable_bytes(std::span(record.data))) : nullptr;
}

// For control blocks and node tables the name comes from the record and not from the command. A
// record longer than the kind's file size is accepted, but only its first file_size bytes are
// stored.
Result store(RecordStore& file, const ControlBlockCommand& command, const KindEntry& kind, ByteView bytes) {
  if (bytes.size() < kind.file_size) return rc::bad_argument;
  std::string name = command.name.str();
  if (kind.kind_class == KindClass::control_block) {
    const auto definition = Definition::from(bytes);
    if (!definition || definition->kind() != Kind(kind.code)) return rc::record_kind_differs;
    name = definition->name().view();
  } else if (kind.kind_class == KindClass::node_table) {
    name = record_in<NodeTableEntry>(bytes)->name.view();
  }
  StoredRecord old,
      record{0, key_of(kind, name), kind.code, std::string(as_text(bytes.first(kind.file_size)))};
  if (record.key.blank()) return rc::bad_argument;
  const Result found = find(file, kind, name, old);
  // A define needs key_not_found from the lookup. An existing record of the same kind gives
  // duplicate_key, and one of another kind keeps name_has_other_kind.
  if (command.command == UtilityCommand::define) {
    return found == rc::key_not_found ? file.add(record) : found == rc::ok ? rc::duplicate_key : found;
  }
  if (found != rc::ok) return found;
  // A read never gives the password, so a record that comes back without one keeps it.
  if (auto* fresh = network_name_in(record); fresh && fresh->password.blank() && network_name_in(old)) {
    fresh->password = network_name_in(old)->password;
  }
  // The record stays under the key it was found with, which may be the alias form.
  record.key = old.key;
  return file.rewrite(record);
}

}  // namespace

Result serve_file_command(const ControlBlockCommand& command, const KindEntry& kind, ByteView record,
                          std::string& answer) {
  RecordStore file;
  if (const Result failure = file.open(command.file.blank() ? default_file(kind) : command.file.view()))
    return failure;
  const std::string_view name = command.name.view();
  StoredRecord found;
  switch (command.command) {
    case UtilityCommand::define:
    case UtilityCommand::update:
      return store(file, command, kind, record);
    case UtilityCommand::remove: {
      if (kind.kind_class == KindClass::segment) return rc::cannot_delete_segment;
      Result result = find(file, kind, name, found);
      if (result == rc::ok) result = file.remove(found);
      // Only a control block can have a directory entry to mark. The entry itself stays, but a
      // queue with this mark is passed over when the node starts its automatic resources.
      DirectoryEntry* entry = result == rc::ok && kind.kind_class == KindClass::control_block
                                  ? kernel::find_entry(name)
                                  : nullptr;
      if (entry) entry->status.set(Status::definition_removed);
      return result;
    }
    case UtilityCommand::read:
    case UtilityCommand::read_next: {
      const bool next = command.command == UtilityCommand::read_next;
      if (const Result failure = next ? find_next(file, kind, name, found) : find(file, kind, name, found))
        return failure;
      // The resize comes before the password is cleared, because the pointer used for that leads
      // into this buffer. A shorter stored record is filled up with zeros.
      found.data.resize(kind.file_size);
      if (auto* partner = network_name_in(found)) partner->password = {};
      answer = std::move(found.data);
      return rc::ok;
    }
    default:
      return rc::source_not_allowed;
  }
}

// Looks only in definitions_file and, unlike the read commands, leaves the password in the result.
// The output is also overwritten when the lookup fails, so only the returned result tells whether
// it can be used.
Result read_stored_definition(std::string_view name, Kind kind, std::string& definition) {
  const KindEntry* entry = layout_of(kind) ? find_kind(static_cast<std::uint16_t>(kind)) : nullptr;
  if (!entry) return rc::kind_not_for_command;
  RecordStore file;
  StoredRecord record;
  Result result = file.open(definitions_file);
  if (result == rc::ok) result = find(file, *entry, name, record);
  definition = std::move(record.data);
  return result;
}

}  // namespace qel::system
