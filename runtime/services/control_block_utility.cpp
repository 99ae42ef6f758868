/*
 * Turns a caller's utility request into a control block message, waits for the answer and writes
 * the results back into the same request. The message carries a fixed command, with the caller's
 * record behind it for the commands that send one. The parameter block supplies the timeout and
 * takes back the sequence number, the result and the reason.
 */
#include "qel/control_block_utility.h"

#include "qel/messaging.h"

namespace qel {
namespace {

bool sends_record(UtilityCommand command) {
  using enum UtilityCommand;
  return command == define || command == update || command == supply || command == start ||
         command == redefine;
}

}  // namespace

Result QEL_UTIL(ParameterBlock* block, UtilityRequest* request) noexcept {
  if (!request) return conclude(*block, rc::bad_argument);
  // A null record gives an empty span, whatever record_size says.
  const ByteSpan record(static_cast<std::byte*>(request->record.get()),
                        request->record ? request->record_size.get() : 0);
  const std::size_t sent = sends_record(request->command) ? record.size() : 0;
  Message message;
  const Result built =
      build_message(*block, MessageType::control_block_utility, sizeof(ControlBlockCommand) + sent, message);
  if (built != rc::ok) return conclude(*block, built);

  // The file name may fill its field without a terminator, so the scan stops at the field's size.
  const char* const file = request->file;
  *message->body<ControlBlockCommand>() = {
      .kind = request->kind,
      .command = request->command,
      .source = request->source,
      .filter = request->filter,
      .file = std::string_view(file, file ? strnlen(file, decltype(ControlBlockCommand::file)::size()) : 0),
      .name = name_at(request->name),
      .printer = name_at(request->printer),
      .option = request->option,
      .requester = name_at(request->requester),
      .spooler = name_at(request->spooler),
      .from_report_task = request->from_report_task,
      .report_task = request->report_task};
  copy_bytes(message->data().subspan(sizeof(ControlBlockCommand)), record);

  // Our internal form of these records is their transfer form, so no partner needs them converted.
  ParameterBlock waiting{.timeout = block->timeout == no_wait ? forever : block->timeout.get()};
  Message answer;
  const Result result = transact(waiting, std::move(message), nullptr, &answer);
  // The exchange ran on a block of its own, in which no_wait becomes forever, so that the caller's
  // timeout stays as it was. The sequence number therefore has to be carried back by hand.
  block->sequence = waiting.sequence;
  if (const auto* body = answer ? answer->body<ControlBlockCommand>() : nullptr) {
    // These two are copied back even when the result is a failure, as long as the answer has a
    // body.
    request->from_report_task = body->from_report_task;
    request->report_task = body->report_task;
    const bool reads =
        request->command == UtilityCommand::read || request->command == UtilityCommand::read_next;
    if (reads && result == rc::ok) copy_bytes(record, answer->data().subspan(sizeof *body));
  }
  return conclude(*block, result, waiting.reason);
}

}  // namespace qel
