/*
 * Turns a log entry into an alert request and sends it to the first destination that accepts it.
 * forward_as_alert asks destinations_for which of the two configured names can be used for the
 * entry's class, then has fill lay out one request that serves for each attempt. The settings lie
 * in a shared segment and are read under its lock. Failures are logged and go no further, since
 * the caller gets no result.
 */
#include "logging/qelblr00/alert_forwarding.h"

#include <ctime>
#include <mutex>

#include "platform/messages/messages.h"
#include "qel/alert_request.h"
#include "qel/logging/insert.h"
#include "qel/logging/label.h"
#include "qel/logging/msg.h"
#include "runtime/kernel/directory.h"

namespace qel::logging {
namespace {

constexpr std::string_view program_number = "7302845", version = "010200";
constexpr std::uint8_t product_class = 4;
constexpr std::uint16_t alert_priority = 12;

// A name that starts with a blank is turned down before the directory is searched. An alias is
// followed one step, and what it leads to must be a program or a remote entry.
bool can_take_alerts(const RESNAME& name) {
  DirectoryEntry* entry = nullptr;
  if (name[0] == ' ' || name.blank() || QEL_SRCH_RD(name.data(), Search::own, &entry) != rc::ok) return false;
  entry = kernel::follow_alias(entry, kernel::one_alias);
  return entry && (entry->kind == Kind::program || entry->kind == Kind::remote);
}

std::vector<RESNAME> destinations_for(const Resource& logger, char log_class) {
  auto* segment = locate_segment<NetworkManagementSegment>();
  if (!segment) {
    logger.log(op::none, msg::no_settings,
               {.number = rc::no_such_segment, .inserts = {insert::network_settings}});
    return {};
  }
  // The level and both names are copied, so that the lock is free again before the directory is
  // searched or anything is logged.
  Locked lock(segment->head.lock);
  const char level =
      segment->forwarding_level == ' ' ? letter_of(LogClass::information) : segment->forwarding_level;
  const RESNAME first = segment->destinations[0], second = segment->destinations[1];
  lock.unlock();

  if (!admits(level, letter_of(LogClass::error)) && level != nothing_admitted)
    logger.log(op::none, msg::bad_setting, {.inserts = {insert::forwarding_level, insert::network_settings}});
  if (!admits(level, log_class)) return {};
  std::vector<RESNAME> usable;
  for (const RESNAME* name : {&first, &second}) {
    if (can_take_alerts(*name)) {
      // An unusable first destination is reported even if it is blank, whereas a blank second one
      // is passed over in silence.
      usable.push_back(*name);
    } else if (name == &first || (!name->blank() && (*name)[0] != ' ')) {
      logger.log(op::none, msg::unusable_destination, {.inserts = {name->str()}});
    }
  }
  return usable;
}

AlertMoment now() {
  const std::time_t seconds = std::time(nullptr);
  tm local{};
  localtime_r(&seconds, &local);
  // tm_year counts from 1900 and is handed on like that; tm_mon counts from 0 and becomes 1 to 12.
  return {local.tm_year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

// Returns the length to be sent, which ends with the zero byte behind the texts.
std::size_t fill(AlertRequest& request, const Entry& entry, std::string_view product_name) {
  const auto name = [](const RESNAME& given) {
    return TerminatedName::terminated(canonical_name(given.view()).raw());
  };
  request = {.alert_number = entry.message,
             .second_number = entry.number,
             .common_name_length = std::min(product_name.size(), request.common_name.size()),
             .common_name = product_name,
             .program_number = program_number,
             .version = version,
             .product_class = product_class,
             .moment = now(),
             .names = {name(entry.destination), name(entry.origin), name(entry.resource)}};
  // Derived from the moment, so it has to follow the assignment above.
  request.check_byte = check_byte_of(request.moment);
  std::size_t used = 0;
  for (const EntryInsert& insert : entry.inserts) {
    // The copy stops one byte short of the area's end to leave room for the final zero byte; a
    // text that does not fit is cut, if need be to length 0. "tank" and "forwarding level" get
    // offsets 0 and 4, used ends at 20, and 21 bytes of the area are sent.
    const std::size_t length =
        insert.text.copy(request.text_area.data() + used, request.text_area.size() - 1 - used);
    request.texts[request.text_count] = {length, insert.message.value_or(0), used};
    ++request.text_count;
    used += length;
  }
  return offsetof(AlertRequest, text_area) + used + 1;
}

}  // namespace

void forward_as_alert(const Resource& logger, const Entry& entry) {
  // Checked before the destinations are looked at, so an entry with one of these messages cannot
  // cause a complaint about them.
  if (msg::own_messages.contains(entry.message)) return;
  const std::vector<RESNAME> destinations = destinations_for(logger, entry.log_class);
  if (destinations.empty()) return;
  const auto product_name = platform::message_text(message_file::labels, label::product_name);
  if (!product_name) {
    return logger.log(op::none, msg::no_product_name,
                      {.number = dos_rc::no_such_message, .inserts = {message_file::labels}});
  }

  AlertRequest request;
  const SendBlock send{fill(request, entry, *product_name), &request};
  const Template layout = NM_ALERT_TMPL(send.length);
  for (const RESNAME& destination : destinations) {
    TemplateOptions options = layout.options(true);
    options.aligned = 1;
    Call block = logger.call(destination.view());
    block.priority = alert_priority;
    block.work_area = &options;
    const Result result = QEL_SEND(&block, &send);
    // The second destination is a fallback: it is tried only if the first one failed or was
    // unusable.
    if (result == rc::ok) return;
    logger.log(MessageType::data, msg::send_failed, {.destination = destination.view(), .number = result});
  }
}

}  // namespace qel::logging
