#include "platform/dialog/dialog_manager.h"

#include <cstdlib>

#include "platform/dialog/libraries.h"
#include "platform/dialog/reader.h"
#include "platform/files/paths.h"

namespace qel::dialog {
namespace {

struct Request {
  explicit Request(std::string_view bytes) {
    const bool variable_service = bytes.starts_with('V') || bytes.starts_with('v');
    if (const std::size_t mark = bytes.find(tail_mark); variable_service && mark != bytes.npos) {
      tail = text_bytes(bytes.substr(mark + tail_mark.size()));
      bytes = bytes.substr(0, mark);
    }
    const std::string text = platform::upper_case(significant(bytes));
    for (std::size_t at = 0; (at = text.find_first_not_of(' ', at)) != text.npos; at += words.back().size()) {
      words.push_back(text.substr(at, text.find(' ', at) - at));
    }
  }

  std::string operator[](std::size_t index) const { return index < words.size() ? words[index] : ""; }
  int number(std::size_t index) const { return std::max(to_number((*this)[index]).value_or(0), 0); }

  std::vector<std::string> words;
  ByteView tail;
};

std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

class Manager {
 public:
  std::uint16_t serve(const Request& request) {
    struct Service {
      std::string_view verb;
      std::string_view object;  // empty: any
      std::uint16_t (*serve)(Manager&, const Request&);
    };
    using M = Manager&;
    using R = const Request&;
    static constexpr Service services[] = {
        {"LIBRARY", "G", [](M m, R r) { return m.libraries_.add(r[2]); }},
        {"LIBRARY", "D", [](M m, R r) { return m.libraries_.drop(r[2]); }},
        {"LIBRARY", "L", [](M m, R r) { return m.libraries_.load_panel(r[2]); }},
        {"PANWRT", "", [](M m, R r) { return m.write_panel(r[1]); }},
        {"PANREAD", "", [](M m, R) { return m.read_panel(); }},
        {"PANDEL", "", [](M m, R r) { return m.remove_panel(r[1] == "-S"); }},
        {"CONTROL", "CLEAR", [](M m, R) { return m.clear(); }},
        {"CONTROL", "ALARM", [](M m, R) { return m.beep(); }},
        {"CONTROL", "CURSOR", [](M m, R r) { return m.place_cursor(r[2], r.number(3), r.number(4)); }},
        {"CONTROL", "FIELD", [](M m, R r) { return m.mark_field(r[2], r[3]); }},
        {"CONTROL", "STACK", [](M m, R) { return m.stack_keys(); }},
        {"VDEFINE", "", [](M m, R r) { return m.define(r); }},
        {"VDEFARR", "", [](M m, R r) { return m.define_array(r); }},
        {"VDELETE", "", [](M m, R r) { return m.variables_.remove(r[1]) ? code::ok : code::not_found; }},
        {"VOBTAIN", "", [](M m, R r) { return m.obtain(r); }},
        {"VUPDATE", "", [](M m, R r) { return m.update(r); }},
    };
    for (const Service& service : services) {
      if (service.verb == request[0] && (service.object.empty() || service.object == request[1])) {
        return service.serve(*this, request);
      }
    }
    return code::bad_request;
  }

  bool hung_up() { return terminal_ && terminal_->hung_up(); }

 private:
  std::uint16_t write_panel(const std::string& name) {
    if (!libraries_.find(name)) libraries_.load_panel(name + ".PAN");
    const Panel* panel = libraries_.find(name);
    if (!panel) return code::not_found;
    if (!terminal_)
      terminal_.emplace(configuration_, parse_profile(profile_variable, environment(profile_variable)));
    form_.emplace(*panel, variables_);
    show_at_rest();
    return code::ok;
  }

  std::uint16_t read_panel() {
    if (!form_) return code::no_panel;
    Reader reader(*form_, variables_, surroundings_, *terminal_, wake_up_);
    if (std::exchange(keys_stacked_, false)) reader.stack_keys();
    const std::uint16_t result = reader.read();
    show_at_rest();
    return result;
  }

  // Without a cursor, which shows that the panel takes keys.
  void show_at_rest() {
    Canvas canvas = paint(*form_, variables_, surroundings_);
    canvas.cursor.reset();
    terminal_->show(canvas);
    if (form_->panel().frame != Frame::popup) surroundings_.backdrop = canvas;
  }

  // The image stays until the next panel replaces it, which spares the operator a flicker.
  std::uint16_t remove_panel(bool with_image) {
    form_.reset();
    if (with_image) surroundings_.backdrop = {};
    return code::ok;
  }

  std::uint16_t clear() {
    surroundings_.backdrop = {};
    if (terminal_) terminal_->show({});
    return code::ok;
  }

  std::uint16_t beep() {
    if (terminal_) terminal_->beep();
    return code::ok;
  }

  std::uint16_t place_cursor(const std::string& field, int position, int row) {
    if (form_) form_->place_cursor(field, position, row);
    return code::ok;
  }

  std::uint16_t mark_field(const std::string& field, const std::string& attribute) {
    if (field != alert_field || !form_ || form_->panel().frame != Frame::full) return code::no_such_field;
    surroundings_.alert = attribute == alert_shown;
    return code::ok;
  }

  std::uint16_t stack_keys() {
    keys_stacked_ = true;
    return code::ok;
  }

  std::uint16_t bind(const Request& request, void* data, Variable variable) {
    variable.data = static_cast<char*>(data);
    variable.integer = request[2] == "I";
    const bool sound = variable.integer ? variable.length == 2 || variable.length == 4 : request[2] == "C";
    if (!sound || !data || variable.length == 0 || variable.count == 0) return code::not_found;
    variables_.define(request[1], variable);
    return code::ok;
  }

  std::uint16_t define(const Request& request) {
    const auto* tail = record_in<DefineTail>(request.tail);
    return tail ? bind(request, tail->data, {.length = tail->length}) : code::bad_request;
  }

  std::uint16_t define_array(const Request& request) {
    const auto* tail = record_in<ArrayTail>(request.tail);
    if (!tail) return code::bad_request;
    return bind(request, tail->data,
                {.length = tail->element_length,
                 .count = tail->element_count,
                 .first_element = tail->vertical_index,
                 .first_column = tail->horizontal_index});
  }

  static std::optional<ByteSpan> buffer_of(const Request& request) {
    const auto* tail = record_in<ValueTail>(request.tail);
    if (!tail || !tail->length.get() || !tail->data.get()) return std::nullopt;
    return ByteSpan(static_cast<std::byte*>(tail->data.get()), *tail->length.get());
  }

  std::uint16_t obtain(const Request& request) {
    const std::optional<ByteSpan> buffer = buffer_of(request);
    if (!buffer) return code::bad_request;
    const std::string value = request[1] == "ZTMS" ? wake_up_.name() : pool_[request[1]];
    if (value.empty()) return code::not_found;
    std::ranges::fill(*buffer, std::byte{0});
    const std::size_t length = copy_bytes(*buffer, text_bytes(value));
    *record_in<ValueTail>(request.tail)->length.get() = static_cast<std::uint16_t>(length);
    return code::ok;
  }

  std::uint16_t update(const Request& request) {
    const std::optional<ByteSpan> buffer = buffer_of(request);
    if (!buffer) return code::bad_request;
    pool_[request[1]] = as_text(*buffer);
    surroundings_.panel_name = pool_["%SHOWID"] == "1";
    return code::ok;
  }

  Configuration configuration_ =
      parse_configuration(configuration_variable, environment(configuration_variable));
  Libraries libraries_;
  Variables variables_{configuration_.code_page};
  std::map<std::string, std::string> pool_{{"SCROLL", "PAGE"}};
  WakeUp wake_up_;
  std::optional<Terminal> terminal_;
  std::optional<Form> form_;
  Surroundings surroundings_;
  bool keys_stacked_ = false;
};

// Its destructor gives the terminal back.
Manager& manager() {
  static Manager instance;
  return instance;
}

std::uint16_t serve(const ParameterArea& area) noexcept try {
  const std::string_view whole = as_text(bytes_of(area));
  if (area.request_offset + area.request_length > std::ssize(whole)) return code::bad_request;
  return manager().serve(Request(whole.substr(area.request_offset, area.request_length)));
} catch (const std::exception&) {
  return code::severe;
}

}  // namespace

void TRVPSRV(ParameterArea* area, U16* return_code, U16*) noexcept { *return_code = serve(*area); }

bool terminal_hung_up() noexcept try { return manager().hung_up(); } catch (const std::exception&) {
  return true;
}

}  // namespace qel::dialog
