// The library verify utility (QELLMRU3): the operator names a member, and the library controller answers
// with the levels that the member's central record and its definition hold.
#include <cstring>

#pragma once

#include "distribution/library/utility.h"
#include "qel/distribution/msg.h"

namespace qel::distribution {
namespace verify_utility {

// The request as it leaves: one byte more than the record, as its receivers have always been sent it.
constexpr std::size_t sent_length = sizeof(VerifyRequest) + 1;

class Verifier : public LibraryUtility {
 public:
  Verifier() : LibraryUtility("QELLMRU3.QELNODE", TraceId::LU3VERM) {}

 private:
  void on_command(ScreenEntry& entry) override {
    ScreenData* screen = held_screen(entry);
    if (!screen) return;
    if (is_command(screen->header.SDBCMD, "%VERLMVR")) return LU3VERI(entry);
    answer(entry, msg::unknown_function);
  }

  void LU3VERI(ScreenEntry& entry) {
    const Traced traced(context_, TraceId::LU3VERI);
    const LibraryPanel& panel = panel_of(*held_screen(entry));
    std::vector<std::byte>& buffer = request_buffer(entry);
    fill_header(buffer, code::verify, "RVER", sizeof(VerifyRequest));
    auto& request = record_in<VerifyRequest>(buffer);
    request.long_member = panel.LONGNAME.raw();
    request.member = panel.MEMBER.raw();
    // Node, member and kind of the panel, whole: the controller writes its answer over what runs past the
    // node's field.
    std::memcpy(request.node.data(), panel.NODE.data(), Node9::size() + MemberName::size() + 1);
    TSEND(context_, target(), ByteSpan(buffer).first(sent_length), false, once);
    if (!context_.failed()) return;  // the answer comes as a message
    context_.clear_failure();
    answer(entry, msg::utility_request_not_sent);
  }

  void end_answer_fields(ByteSpan answer) override {
    auto& verify = *reinterpret_cast<VerifyRequest*>(answer.data());
    verify.header.reply_to[ResourceName::size() - 1] = ' ';
    verify.node[Node9::size() - 1] = ' ';
  }

  void on_answer(ScreenEntry& entry) override {
    const Traced traced(context_, TraceId::LU3VERP);
    ScreenData* screen = held_screen(entry);
    if (!screen) return;
    const auto& answered = record_in<VerifyRequest>(entry.request);
    LibraryPanel& panel = panel_of(*screen);
    Node9 node = answered.node;
    for (std::size_t i = 0; i < Node9::size(); ++i) {
      if (node[i] == '\0') node[i] = ' ';
    }
    panel.NODE = node.raw();
    panel.MEMBER = answered.member.raw();
    panel.LONGNAME = answered.long_member.raw();
    panel.LEVEL1 = answered.central_level_1.raw();
    panel.LEVEL2 = answered.central_level_2.raw();
    panel.LEVEL3 = answered.central_level_3.raw();
    // The definition's levels, in the places that the table utility gives the date and time.
    panel.DLEVEL1 = answered.definition_level_1.raw();
    panel.DATE = answered.definition_level_2.raw();
    panel.TIME = answered.definition_level_3.raw();
    answer(entry, static_cast<Result>(answered.header.result.get()));
  }
};

}  // namespace verify_utility

using verify_utility::Verifier;

}  // namespace qel::distribution
