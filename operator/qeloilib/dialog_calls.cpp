#include "operator/qeloilib/dialog_calls.h"

#include "platform/files/paths.h"

namespace qel::oi {
namespace {

using dialog::ParameterArea;

DialogCode call(std::string_view request, bool array = false) {
  ParameterArea area{.option = dialog::standard_option};
  const std::span<char> buffer = array ? std::span<char>(area.array_request) : std::span<char>(area.request);
  if (request.empty() || request.size() > buffer.size()) return dialog_code::bad_request;
  area.request_length = request.copy(buffer.data(), request.size());
  area.request_offset = buffer.data() - reinterpret_cast<char*>(&area);
  dialog::TRVPSRV(&area, &area.return_code, &area.option);
  return area.return_code;
}

template <class Tail>
std::string with_tail(std::string text, const Tail& tail) {
  return text.append(dialog::tail_mark).append(as_text(bytes_of(tail)));
}

}  // namespace

DialogCode dialog_request(std::string_view text) {
  const DialogCode code = call(text);
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  if (code == dialog_code::field_refused && text.starts_with("CONTROL FIELD ")) return dialog_code::damaged;
  const bool read = text.starts_with("PANREAD ") || text.starts_with("DISPLAY ");
  return read && code == dialog_code::read_abandoned ? dialog_code::read_cancelled : code;
}

DialogCode ORMLSEMA4(std::string_view service, ByteSpan data) {
  const std::string text = platform::upper_case(service);
  U16 length = static_cast<std::uint16_t>(data.size());
  return call(text.starts_with("VOBTAIN") || text.starts_with("VUPDATE")
                  ? with_tail(text, dialog::ValueTail{&length, data.data()})
                  : with_tail(text, dialog::DefineTail{length, data.data()}));
}

DialogCode define_array(std::string_view variable, const dialog::ArrayTail& array) {
  return call(with_tail(std::string(dialog::array_request_word).append(variable), array), true);
}

}  // namespace qel::oi
