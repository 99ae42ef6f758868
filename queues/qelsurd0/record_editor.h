// The commands of a maintenance screen, on one queue. The queue stays open between commands, and what a
// command has read stays held, or locked, until the next command or the editor's end.
#pragma once

#include "qel/queues.h"
#include "queues/qelsurd0/definitions.h"

namespace qel::queues {

Result describe_queue(const Resource& caller, const RESNAME& queue, QueueDefinition& definition);

class RecordEditor {
 public:
  RecordEditor(const Resource& utility, Fields fields)
      : utility_(utility), fields_(std::move(fields)), record_layout_(record_template(fields_)) {}

  // Reads fill `record`, and move `choice` on to what they have found.
  Result carry_out(Command command, RecordChoice& choice, ByteSpan record);

  // As of the last command.
  bool keyed() const { return definition_.keyed(); }

 private:
  Result open(const RESNAME& name);
  void use_key(std::size_t key);

  Result on_keyed_queue(Command command, RecordChoice& choice, ByteSpan record);
  Result change(std::size_t key, ByteView value, ByteView record);
  Result hold(ByteView primary_key);

  Result on_plain_queue(Command command, RecordChoice& choice, ByteSpan record);
  Result read_entry(std::uint32_t number, ByteSpan record);
  Result lock();

  const Resource& utility_;
  Fields fields_;
  Template record_layout_;
  std::optional<Template> key_layout_;
  TemplateOptions record_options_, key_options_;

  QueueDefinition definition_;
  std::optional<OpenQueue> queue_;
  bool holding_ = false;                   // a record of a keyed queue, or the lock of a plain one
  std::optional<RecordChoice> last_read_;  // from where %GETNEXT goes on
  std::uint32_t last_entry_ = 0;
};

}  // namespace qel::queues
