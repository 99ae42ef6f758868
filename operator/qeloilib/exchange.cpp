#include "operator/qeloilib/exchange.h"

#include "operator/qeloilib/reporting.h"
#include "operator/qeloilib/texts.h"

namespace qel::oi {
namespace {

// What a utility sets and gets back with the next input.
constexpr Flags<PanelFlag> echoed_flags{PanelFlag::tell_of_leaving,
                                        PanelFlag::may_not_leave,
                                        PanelFlag::clear_screen,
                                        PanelFlag::remove_panel,
                                        PanelFlag::enter_stays_in_session,
                                        PanelFlag::display_only,
                                        PanelFlag::no_stacking,
                                        PanelFlag::stack_once};

void RTNFLAGS(SessionContext& context) {
  Flags<PanelFlag>* word = context.data.control_word();
  if (!word) return;
  word->merge(context.conversation.flags, echoed_flags);
  word->set(PanelFlag::alerts_waiting, context.block.flags.has(SessionFlag::alerts_waiting));
  word->set(PanelFlag::first_input, context.conversation.first_input);
  word->set(PanelFlag::changed, context.data_changed);
}

ScreenHeader input_header(SessionContext& context) {
  Cursor& cursor = context.variables.cursor;
  const FieldEntry* field = context.data.OIF801(cursor.field);
  if (cursor.row > 0 && field && !field->has_display_text())
    cursor.position = cursor.position % field->element_length;
  return {.SDBFUNC = context.conversation.function,
          .SDBVIEW = context.variables.view,
          .SDBPTBL = context.panel_table.name,
          .SDBDDEF = context.data.name,
          .SDBKEY = context.key,
          .SDBCMD = context.variables.command.raw(),
          .SDBCFLD = cursor.field,
          .SDBCROW = cursor.row,
          .SDBCPOS = cursor.position,
          .SDBREFR = context.variables.refresh_seconds,
          .SDBBEEP = context.beeps,
          .SDBUOPT = context.view.user_options,
          .SDBPDLEN = static_cast<std::uint32_t>(context.conversation.panel_length),
          .SDBCALEN = static_cast<std::uint32_t>(context.conversation.carried.size()),
          .SDBUSER = context.variables.user.str() + std::string(sizeof ScreenHeader::SDBUSER, '\0')};
}

// Takes a word off the front.
std::optional<std::uint16_t> OIF903(std::string_view& rest) {
  const U16* word = record_in<U16>(text_bytes(rest));
  if (!word) return std::nullopt;
  rest.remove_prefix(sizeof *word);
  return *word;
}

// Takes a zero-ended text off the front.
std::string OIF904(std::string_view& rest) {
  const std::string text(rest.substr(0, rest.find('\0')));
  rest.remove_prefix(std::min(text.size() + 1, rest.size()));
  return text;
}

struct MessageFiles {
  std::string texts;
  std::string inserts;
};

std::optional<MessageFiles> OIF910(const Answer& answer) {
  if (std::string file = answer.header.SDBMSGF.str(); !file.empty()) {
    if (file.find('.') == file.npos) file += ".MSG";
    return MessageFiles{file, file};
  }
  const LoggerSegment* logger = locate_segment<LoggerSegment>();
  if (!logger || !answer.sender.view().starts_with("QEL")) return std::nullopt;
  return MessageFiles{logger->message_file.str(), logger->insert_file.str()};
}

}  // namespace

Result SENDMSG(SessionContext& context, OpenInput* open) {
  const std::optional<Template> layout = context.data.layout();
  if (!layout) {
    log(context, MessageType::screen_input, msg::bad_field_type, {});
    return msg::bad_field_type;
  }
  RTNFLAGS(context);
  std::string screen(as_text(bytes_of(input_header(context))));
  screen.append(context.data.values.data(),
                std::min(context.conversation.panel_length, context.data.values.size()));
  screen.resize(sizeof(ScreenHeader) + context.conversation.panel_length);
  screen += context.conversation.carried;
  WRITELOG(context, screen);

  OpenInput unanswered(context);
  OpenInput& input = open ? *open : unanswered;
  TemplateOptions options = layout->options(true);
  input.block.answer_wanted = open != nullptr;
  input.block.work_area = context.data.fields.empty() ? nullptr : &options;
  const Result result =
      QEL_SCRNIN(&input.block, record_in<ScreenHeader>(text_bytes(screen)), screen.size(), &input.answer);
  input.block.work_area = nullptr;
  if (result == rc::ok || result == rc::sent_without_waiting) return rc::ok;
  // When the node stops, the utilities go before the sessions and need not be told that those leave.
  if (open || (result != rc::not_running && result != rc::core_not_running)) {
    log(context, MessageType::screen_input, msg::input_not_sent,
        {context.view.destination.str(), decimal(result)});
  }
  return result;
}

std::optional<Answer> take_apart(MessageHeader& message) {
  ScreenData* data = screen_data(message);
  if (!data || data->panel().size() != data->header.SDBPDLEN ||
      data->carried().size() != data->header.SDBCALEN) {
    return std::nullopt;
  }
  Answer answer{data->header, message.MSGSRC, std::string(as_text(data->panel())),
                std::string(as_text(data->carried()))};
  ScreenHeader& header = answer.header;
  for (Name* name : {&header.SDBVIEW, &header.SDBPTBL, &header.SDBDDEF, &header.SDBCFLD, &header.SDBMSGF}) {
    NULL2BLANK(*name);
  }

  std::string_view rest = as_text(data->inserts());
  for (unsigned left = header.SDBINSCNT; left > 0; --left) {
    const std::optional<std::uint16_t> type = OIF903(rest);
    if (!type) return std::nullopt;
    if (InsertType(*type) == InsertType::text) answer.inserts.emplace_back(OIF904(rest));
    if (InsertType(*type) != InsertType::message) continue;
    const std::optional<std::uint16_t> number = OIF903(rest);
    if (!number) return std::nullopt;
    answer.inserts.emplace_back(*number);
  }
  return answer;
}

void GETFLAGS(SessionContext& context) {
  Conversation& conversation = context.conversation;
  const Flags<PanelFlag>* word = context.data.control_word();
  if (word && conversation.answer && !conversation.answer->panel.empty()) {
    conversation.flags = *word;
  } else {
    conversation.flags = PanelFlag::enter_stays_in_session;
    conversation.flags.set(PanelFlag::remove_panel, context.panel_to_show != context.panel_on_screen);
  }
}

std::string OIF900(SessionContext& context, const Answer& answer) {
  const Result number = answer.header.SDBMSGNO;
  if (number == 0) {
    const auto* text = answer.inserts.empty() ? nullptr : std::get_if<std::string>(&answer.inserts.front());
    if (text) trace_if_on(context, Note::text_as_message);
    return text ? *text : "";
  }
  trace_if_on(context, Note::numbered_message, {decimal(number), decimal(answer.inserts.size())});
  const std::optional<MessageFiles> files = OIF910(answer);
  return files ? message_text(context, number, answer.inserts, files->texts, files->inserts)
               : message_text(context, msg::no_message_file, {decimal(number)});
}

}  // namespace qel::oi
