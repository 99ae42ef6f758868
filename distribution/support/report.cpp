// LMALRT: a failure, prepared where it happened, becomes one alert or, failing that, one base-log entry.
#include <algorithm>
#include <cstring>

#include "distribution/support/calls.h"
#include "distribution/support/request_blocks.h"
#include "qel/core.h"
#include "qel/distribution/msg.h"
#include "qel/segments.h"

namespace qel::distribution {
namespace {

constexpr std::string_view message_file = "CLM.MSG";

struct AlertData {
  AlertBlock block;
  std::array<AlertInsert, most_report_inserts> inserts;
};

void clear_insert_values(PendingReport& report) {
  for (auto& value : report.values) value = {};
}

// The number that the base logger shows with the entry.
std::uint16_t number_shown(const PendingReport& report, const Text<8>& identifier) {
  auto number_at = [&](std::size_t insert) {
    std::uint16_t value = 0;
    std::memcpy(&value, report.values[insert].data(), sizeof value);
    return value;
  };
  if (report.kind == ReportKind::call_failed) return number_at(0);
  if (report.kind == ReportKind::message_not_sent) return number_at(5);
  std::uint16_t digits = 0;
  for (std::size_t i = 3; i < 7; ++i)
    digits = static_cast<std::uint16_t>(digits * 10 + (identifier[i] - '0'));
  return digits;
}

void log_instead(Context& context, const std::string& path, const Text<8>& identifier) {
  const PendingReport& report = context.report;
  const char* concerned = context.own.text.data();
  if (report.kind == ReportKind::call_failed) concerned = report.values[2].data();
  if (report.kind == ReportKind::message_not_sent) concerned = report.values[1].data();
  std::string directory;
  if (const NodeSegment* node = locate_segment<NodeSegment>()) directory = node->directory.str();
  BaseLogRequest request{};
  request.resource = context.own.text.data();
  request.origin = context.own.text.data();
  request.destination = concerned;
  request.log_class = LogClass::error;
  request.message = msg::alert_not_raised;
  request.number = number_shown(report, identifier);
  request.insert_count = 1;
  const std::string file(message_file);
  request.message_file = {file.c_str(), directory.c_str()};
  request.operation_file = {file.c_str(), directory.c_str()};
  request.insert_file = {"", ""};
  request.inserts[0] = Insert::text(path.c_str());
  ResourceBlock logger_block;
  logger_block.set(system_name::logger);
  context.block.target = &logger_block;
  QEL_BASELOG(&context.block, &request);
  context.block.target = &context.own;
}

}  // namespace

void LMALRT(Context& context) {
  const Traced traced(context, TraceId::LMALRT);
  PendingReport& report = context.report;
  if (!context.failed()) {
    clear_insert_values(report);
    return;
  }
  if (context.saved_trace.depth == 0) context.save_trace();
  // A failure without a report of its own is reported by its result, as one whose result is its number.
  if (report.kind == ReportKind::none) {
    report.kind = ReportKind::result;
    report.insert_count = 1;
  }
  const std::string path = call_path(context.saved_trace);
  const Text<8> identifier = CLM_MSGID(
      "CLM", report.kind == ReportKind::result ? context.result : static_cast<unsigned>(report.kind));

  AlertData alert{};
  alert.block.identifier = identifier;
  const std::size_t count = std::clamp<std::size_t>(report.insert_count, 1, most_report_inserts);
  alert.block.insert_count = static_cast<std::uint16_t>(count);
  for (std::size_t i = 0; i + 1 < count; ++i) {
    alert.inserts[i].value = report.values[i].data();
    alert.inserts[i].form = {report.types[i], report.lengths[i]};
  }
  alert.inserts[count - 1].value = path.c_str();
  alert.inserts[count - 1].form = {"az", static_cast<std::uint16_t>(path.size() + 1)};

  context.result = rc::ok;
  ResourceBlock destination;
  destination.set(alert_destination);
  TALERT(context, destination, alert.block, once);
  if (context.failed()) log_instead(context, path, identifier);

  context.clear_failure();
  clear_insert_values(report);
}

}  // namespace qel::distribution
