/*
 * Sends finished records to the printer, the remote logger and the central logger. Each of the
 * three has a Health that remembers whether it last failed, so that trouble is reported when it
 * begins and when it ends, not for each record. Nothing is copied before node_has_started, which
 * also resets the three states.
 */
#include "logging/qelblr00/outlets.h"

#include <utility>

#include "logging/log_file/log_file.h"
#include "qel/printing.h"

namespace qel::logging {
namespace {

constexpr Timeout shortest_wait = 1;

}  // namespace

void Outlets::Health::note(Result result, const RESNAME& target, const Reporter& tell) {
  // exchange() stores the new state and yields the old one. The results ok, failed, failed, ok
  // give two reports, at the second and at the last.
  if (std::exchange(failing, result != rc::ok) == (result != rc::ok)) return;
  tell(failing ? failure_report : recovery_report, target.str(), LogClass::warning, result);
}

void Outlets::node_has_started() {
  copying_ = true;
  // A failure that outlasts the node's start is thus reported afresh.
  printer_.failing = remote_.failing = central_.failing = false;
}

void Outlets::print(const LogRecord& record, const Reporter& tell) {
  const LoggerSegment& settings = *locate_segment<LoggerSegment>();
  if (!settings.head.flags.has(LoggerFlag::printing) || !admits(settings.print_level, record.log_class))
    return;
  const RESNAME printer = settings.printer;
  const std::string text = printed_lines(record, {"\n\0", 2});
  Call block = logger_.call(printer.view(), shortest_wait);
  block.answer_wanted = 0;
  const PrintBlock print{PrintState::whole_job, static_cast<std::uint32_t>(text.size()), text.data()};
  const Result result = QEL_PRINT(&block, &print);
  // No answer is wanted and the wait is the shortest, so running out of time counts as success and
  // not as a failing printer.
  const bool queued = result == rc::timed_out || result == rc::sent_without_waiting;
  printer_.note(queued ? rc::ok : result, printer, tell);
}

void Outlets::copy(const LogRecord& record, bool central, const Reporter& tell) {
  if (!copying_) return;
  const RESNAME remote = locate_segment<LoggerSegment>()->remote_logger;
  // A copy to itself would only write the record twice.
  if (!remote.blank() && !same_name(remote.view(), logger_.name()))
    remote_.note(send(record, remote), remote, tell);

  // The central copy goes to the logger on the remote logger's node or, if none is set, on the top
  // node.
  const NodeName node =
      remote.blank() ? locate_segment<NodeSegment>()->top_node : NodeName(node_part(remote));
  if (!central || node.blank()) return;
  const RESNAME target = make_name(resource_part(system_name::logger), node.view());
  // Avoids a second copy where the target is this logger or the remote one already served.
  if (same_name(target.view(), logger_.name()) || same_name(target.view(), remote.view())) return;
  central_.note(send(record, target), target, tell);
}

Result Outlets::send(const LogRecord& record, const RESNAME& target) const {
  Call block = logger_.call(target.view(), shortest_wait);
  block.answer_wanted = 0;
  return QEL_SNDLOG(&block, &record);
}

}  // namespace qel::logging
