// The library move utility (QELLMRU2): the operator asks the distribution requester to bring a member up to
// date (%MOVUPDT) or to pass a waiting update (%MOVPASS). The screen is answered at once with the request's
// number; each answer that comes back for it is raised as an alert in the operator's session.
#include <ctime>

#pragma once

#include "distribution/library/utility.h"
#include "qel/distribution/msg.h"

namespace qel::distribution {
namespace move_utility {

constexpr std::size_t text_room = 100;
constexpr std::size_t alert_room = 1024;

// The text that tells what an answer's function is.
inline Result function_text(const Text<4>& function) {
  constexpr std::pair<std::string_view, Result> texts[] = {
      {"UCOM", msg::update_complete_text}, {"TCOM", msg::transfer_complete_text},
      {"UACK", msg::update_accepted_text}, {"TACK", msg::transfer_ended_text},
      {"PREQ", msg::pass_request_text},    {"PACK", msg::pass_answer_text},
      {"UPDT", msg::update_request_text},  {"LMUT", msg::move_request_text}};
  for (const auto& [code, text] : texts) {
    if (is_command(Text<8>(function.raw()), code)) return text;
  }
  return msg::unknown_answer_text;
}

// The local time as "Tue Dec 29 10:04:05 2026".
inline std::string local_time() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32] = {};
  std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local);
  return text;
}

class Mover : public LibraryUtility {
 public:
  Mover() : LibraryUtility("QELLMRU2.QELNODE", TraceId::LU2MOVM) {}

 private:
  EntryList& answer_list() override { return requests_; }

  void on_command(ScreenEntry& entry) override {
    ScreenData* screen = held_screen(entry);
    if (!screen) return;
    const Text<8>& word = screen->header.SDBCMD;
    if (is_command(word, "%MOVUPDT") || is_command(word, "%MOVPASS")) return LU2MOVI(entry);
    answer(entry, msg::unknown_function);
  }

  void LU2MOVI(ScreenEntry& entry) {
    const Traced traced(context_, TraceId::LU2MOVI);
    ScreenData& screen = *held_screen(entry);
    const LibraryPanel& panel = panel_of(screen);
    const bool update = is_command(screen.header.SDBCMD, "%MOVUPDT");
    std::vector<std::byte>& buffer = request_buffer(entry);
    fill_header(buffer, code::move, update ? "UPDT" : "PREQ", sizeof(MoveRequest));
    auto& request = record_in<MoveRequest>(buffer);
    request.member = panel.MEMBER.raw();
    ResourceBlock destination = target();
    if (update) {
      request.file = panel.FILE.raw();
      request.level_1 = panel.LEVEL1.raw();
      request.level_2 = panel.LEVEL2.raw();
      request.level_3 = panel.LEVEL3.raw();
    } else {
      request.update_number = static_cast<std::int16_t>(panel.UPDNUM.get());
      destination.set(panel.NOTIFY.view());
    }
    TSEND(context_, destination, ByteSpan(buffer).first(sizeof(MoveRequest)), false, once);
    const bool sent = !context_.failed();
    context_.clear_failure();
    const std::string number =
        std::to_string(static_cast<std::uint16_t>(request.header.request_number.get()));
    if (sent) {
      // The request goes on in an entry of its own, which names the session; the session keeps its place.
      requests_.push_front({.session = entry.session, .request = std::move(entry.request)});
      entry.request.clear();
    }
    const Insert inserts[] = {Insert::text(number.c_str())};
    answer(entry, sent ? msg::request_sent : msg::utility_request_not_sent, inserts);
  }

  void end_answer_fields(ByteSpan answer) override {
    auto& move = *reinterpret_cast<MoveRequest*>(answer.data());
    move.header.reply_to[ResourceName::size() - 1] = ' ';
    move.file[FileField::size() - 1] = ' ';
  }

  void on_answer(ScreenEntry& entry) override { LU2MOVP(entry, 0); }

  // Raises the answer in the session's alerts; PACK and TCOM end the request.
  void LU2MOVP(ScreenEntry& entry, Result result_message) {
    const Traced traced(context_, TraceId::LU2MOVP);
    const auto& answer = record_in<MoveRequest>(entry.request);
    const Result result = result_message ? result_message : static_cast<Result>(answer.header.result.get());
    std::vector<std::string> inserts;
    inserts.push_back(local_time() + " " +
                      std::string(answer.header.reply_to.view().substr(0, RESNAME::size())));
    inserts.emplace_back(answer.header.code.view());
    inserts.push_back(std::to_string(static_cast<std::uint16_t>(answer.header.request_number.get())));
    inserts.push_back(DGETMSG(context_, function_text(answer.header.function), {}, text_room, once));
    LMALRT(context_);
    inserts.emplace_back(answer.member.view());
    inserts.push_back(DGETMSG(context_, result, {}, text_room, once));
    LMALRT(context_);
    const std::string text = DGETMSG(context_, msg::move_answer, inserts, alert_room, once);
    context_.clear_failure();
    TextAlert alert(CLM_MSGID("CLM", msg::move_answer, '\0').raw(), text);
    ResourceBlock session;
    session.set(entry.session);
    TALERT(context_, session, alert.block, persistently);
    LMALRT(context_);
    if (is_command(Text<8>(answer.header.function.raw()), "PACK") ||
        is_command(Text<8>(answer.header.function.raw()), "TCOM")) {
      std::erase_if(requests_, [&](const ScreenEntry& request) { return &request == &entry; });
    }
  }

  EntryList requests_;
};

}  // namespace move_utility

using move_utility::Mover;

}  // namespace qel::distribution
