// Panel actions: setting and querying the values of a panel's controls, closing it and switching its
// state bits.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "qel/class_extensions.h"
#include "qel/ui/msg.h"
#include "ui/qeluilib/actions.h"

namespace qel::ui {
namespace {

constexpr std::size_t reply_to = 6;
constexpr std::uint16_t close = 4, first_state_action = 5, no_action = 11, last_action = 11;
constexpr std::uint16_t query_mask = 254;
constexpr MessageNumber set_bytes = 4128, query_bytes = 4129, set_wide = 4137, query_wide = 4138,
                        query_second_text = 4140, set_second_text = 4141, query_word = 4143, set_word = 4144,
                        reset = 4163;

// The value kinds.
enum class Kind : std::uint16_t {
  state = 1,
  text = 2,
  bytes = 3,
  picture = 4,
  values = 5,
  children = 6,
  word = 7,
  none = 8,
  second_text = 9,
  wide = 10,
  reset = 11,
};
constexpr std::size_t bytes_size = 10, wide_size = 18;

struct ValuePart {
  U16 control;
  U16 items[2];
  Field<Kind> kind;
  U16 word;
  U16 count;
  U16 capacity;
  U16 reserved;
};
static_assert(sizeof(ValuePart) == 16);

struct StateAction {
  std::uint16_t mask, value;
};
constexpr StateAction state_actions[] = {{128, 128}, {128, 0}, {64, 64}, {64, 0}, {16, 16}, {16, 0}};

}  // namespace

std::optional<TextItem> text_item(ByteView value) {
  constexpr std::size_t longest = 16'000;
  if (value.size() < sizeof(U16) + 1) return std::nullopt;
  TextItem item;
  std::memcpy(&item.id, value.data(), sizeof item.id);
  const char* text = reinterpret_cast<const char*>(value.data() + sizeof(U16));
  const std::size_t room = std::min(value.size() - sizeof(U16), longest);
  if (!std::memchr(text, '\0', room)) return std::nullopt;
  item.text = text;
  return item;
}

namespace {

class Action {
 public:
  Action(Request& request, const PanelActionRequest& head) : request_(request), head_(head) {}

  void set(const ValuePart& part, ByteView value);
  void query(const ValuePart& part);

 private:
  std::uint32_t to_control(const ValuePart& part, MessageNumber message, MessageParameter second) const {
    return send_to(head_.handle, head_.panel, part.control, message,
                   make_parameter(part.items[0], part.items[1]), second);
  }
  Result set_text(const ValuePart& part, const TextItem& item);
  Result set_picture(const ValuePart& part, ByteView value);
  // The children of the control or item, each with its type; false when the answer has been given.
  bool children(const ValuePart& part, std::uint16_t type, std::vector<std::byte>& value,
                std::uint16_t& count);

  Request& request_;
  const PanelActionRequest& head_;
};

Result Action::set_text(const ValuePart& part, const TextItem& item) {
  UiServer& server = UiServer::instance();
  server.text.fill('\0');
  std::strncpy(server.text.data(), item.text, server.text.size() - 1);
  TextRequest text{.text = const_cast<char*>(item.text), .number = item.id};
  if (item.id == 0) {
    std::array<char, 16'000> current{};
    TextRequest before{.text = current.data()};
    if (const ToolkitCode code =
            code_of(to_control(part, extension_message::query_text, Far<TextRequest>(&before).value())))
      return UiServer::mapped(code);
  } else if (item.text[0] == '\0') {
    if (const ToolkitCode code = PyxQueryText(head_.handle, item.id, 0, 0, 0, 0, 0, 0, 0, server.text.data(),
                                              static_cast<std::uint16_t>(server.text.size())))
      return UiServer::mapped(code);
    text.text = server.text.data();
  }
  return UiServer::mapped(
      code_of(to_control(part, extension_message::set_text, Far<TextRequest>(&text).value())));
}

// A picture file's name split as a name record takes it: the directory before the last "\", the name part
// up to the first "." after it, the extension behind that; each within its field, else empty.
struct SplitName {
  std::string directory, name, extension;
};
std::optional<SplitName> split_picture_name(std::string_view file) {
  constexpr std::size_t longest_directory = 32, longest_name = 8, longest_extension = 3;
  SplitName split;
  const std::size_t slash = file.rfind('\\');
  if (slash != std::string_view::npos) {
    split.directory = file.substr(0, slash);
    file.remove_prefix(slash + 1);
  }
  if (const std::size_t dot = file.find('.'); dot != std::string_view::npos) {
    split.name = file.substr(0, dot);
    split.extension = file.substr(dot + 1);
  }
  if (split.directory.size() > longest_directory || split.name.size() > longest_name ||
      split.extension.size() > longest_extension)
    return std::nullopt;
  return split;
}

Result Action::set_picture(const ValuePart& part, ByteView value) {
  constexpr std::size_t file_width = 33, fetched_name = 256;
  struct PictureValue {
    U16 number;
    U16 kind;
    Text<file_width> file;
  };
  PictureValue picture;
  if (value.size() < sizeof picture) return msg::request_failed;
  std::memcpy(&picture, value.data(), sizeof picture);
  if (!std::memchr(picture.file.data(), '\0', file_width)) return msg::request_failed;
  std::optional<SplitName> split;
  if (picture.kind == picture_kind::graphics) {
    std::array<char, fetched_name> fetched{};
    std::string_view file(picture.file.data());
    if (file.empty()) {
      if (const ToolkitCode code = PyxQueryText(head_.handle, picture.number, 0, 0, 0, 0, 0, 0, 0,
                                                fetched.data(), static_cast<std::uint16_t>(fetched.size())))
        return UiServer::mapped(code);
      file = fetched.data();
    }
    split = split_picture_name(file);
    if (!split) return msg::request_failed;
  }
  const PictureName name = split ? PictureName{.name = split->name.c_str(),
                                               .extension = split->extension.c_str(),
                                               .directory = split->directory.c_str()}
                                 : PictureName{};
  U32 handle = 0;
  if (const ToolkitCode code =
          PyxLoadPicture(head_.handle, picture.number, split ? &name : nullptr, picture.kind, 0, 0, &handle))
    return UiServer::mapped(code);
  PictureRequest request{.number = picture.number, .kind = picture.kind, .handle = &handle};
  return UiServer::mapped(
      code_of(to_control(part, extension_message::set_picture, Far<PictureRequest>(&request).value())));
}

bool Action::children(const ValuePart& part, std::uint16_t type, std::vector<std::byte>& value,
                      std::uint16_t& count) {
  const std::uint32_t sized = to_control(part, toolkit_message::children, 0);
  std::vector<U16> ids(code_of(sized) == toolkit_code::done ? reply_of(sized) / sizeof(U16) : 0);
  if (code_of(sized) != toolkit_code::done ||
      (!ids.empty() && code_of(to_control(part, toolkit_message::children, Far<U16>(ids.data()).value())) !=
                           toolkit_code::done)) {
    request_.answer(
        UiServer::mapped(code_of(sized) != toolkit_code::done ? code_of(sized) : toolkit_code::not_allowed),
        reply_to);
    return false;
  }
  // Which word of the address a child's id takes: the control's own (level 0), the first item word (1) or
  // the second (2); anything else asks every child at the queried address itself.
  enum class Level { control, first_word, second_word, same };
  Level level = type == type_code::panel || part.control == 0 ? Level::control
                : part.items[0] == 0                          ? Level::first_word
                : part.items[1] == 0                          ? Level::second_word
                                                              : Level::same;
  std::uint16_t first_word = part.items[0];
  count = 0;
  for (const U16& id : ids) {
    if (id == 0) {
      // The rest lie one level down.
      if (level != Level::second_word) {
        level = Level::second_word;
        first_word = 0;
      }
      continue;
    }
    ControlId control = part.control;
    std::uint16_t words[2] = {first_word, part.items[1]};
    if (level == Level::control) {
      control = id;
      words[0] = words[1] = 0;
    } else if (level == Level::first_word) {
      words[0] = id;
    } else if (level == Level::second_word) {
      words[1] = id;
    }
    const std::uint32_t typed = send_to(head_.handle, head_.panel, control, extension_message::query_type,
                                        make_parameter(words[0], words[1]), 0);
    if (const ToolkitCode code = code_of(typed)) {
      request_.answer(UiServer::mapped(code), reply_to);
      return false;
    }
    const std::uint16_t entry[2] = {reply_of(typed), id};
    const auto* from = reinterpret_cast<const std::byte*>(entry);
    value.insert(value.end(), from, from + sizeof entry);
    ++count;
  }
  return true;
}

void Action::set(const ValuePart& part, ByteView value) {
  Result result = rc::ok;
  switch (part.kind) {
    case Kind::state: {
      if (value.size() < 2 * sizeof(U16)) return (void)request_.answer(msg::request_failed, reply_to);
      std::uint16_t words[2];
      std::memcpy(words, value.data(), sizeof words);
      result = UiServer::mapped(
          code_of(to_control(part, toolkit_message::set_state, make_parameter(words[0], words[1]))));
      break;
    }
    case Kind::text: {
      const std::optional<TextItem> item = text_item(value);
      result = item ? set_text(part, *item) : msg::request_failed;
      break;
    }
    case Kind::bytes:
    case Kind::wide: {
      const std::size_t size = part.kind == Kind::bytes ? bytes_size : wide_size;
      if (value.size() < size) return (void)request_.answer(msg::request_failed, reply_to);
      std::array<std::byte, wide_size> copy{};
      std::memcpy(copy.data(), value.data(), size);
      result = UiServer::mapped(code_of(to_control(part, part.kind == Kind::bytes ? set_bytes : set_wide,
                                                   Far<std::byte>(copy.data()).value())));
      break;
    }
    case Kind::word: {
      if (value.size() < sizeof(U16)) return (void)request_.answer(msg::request_failed, reply_to);
      std::uint16_t word = 0;
      std::memcpy(&word, value.data(), sizeof word);
      result = UiServer::mapped(code_of(to_control(part, set_word, word)));
      break;
    }
    case Kind::second_text: {
      const std::optional<TextItem> item = text_item(value);
      if (!item) return (void)request_.answer(msg::request_failed, reply_to);
      UiServer& server = UiServer::instance();
      const char* text = item->text;
      if (item->id != 0) {
        if (const ToolkitCode code =
                PyxQueryText(head_.handle, item->id, 0, 0, 0, 0, 0, 0, 0, server.text.data(),
                             static_cast<std::uint16_t>(server.text.size())))
          return (void)request_.answer(UiServer::mapped(code), reply_to);
        text = server.text.data();
      }
      result = UiServer::mapped(code_of(to_control(part, set_second_text, Far<const char>(text).value())));
      break;
    }
    case Kind::values:
      result = set_value_list(head_, part.control, make_parameter(part.items[0], part.items[1]), part.count,
                              value);
      break;
    case Kind::picture:
      result = set_picture(part, value);
      break;
    case Kind::reset:
      to_control(part, reset, 0);
      break;
    default:
      result = msg::bad_value_kind;
  }
  request_.answer(result, reply_to);
}

void Action::query(const ValuePart& part) {
  UiServer& server = UiServer::instance();
  ToolkitCode code = toolkit_code::done;
  std::vector<std::byte> user_data;
  if (part.capacity != 0) {
    ToolkitRecord record{};
    code = code_of(send_to(head_.handle, head_.panel, 0, toolkit_message::read_record,
                           Far<ToolkitRecord>(&record).value(), record_by_id));
    const PanelEntry* entry = Far<PanelEntry>::from_value(record.callers).get();
    if (code != toolkit_code::done || !entry) {
      request_.answer(code != toolkit_code::done ? UiServer::mapped(code) : msg::request_failed, reply_to);
      return;
    }
    const std::size_t kept = std::min<std::size_t>(part.capacity, entry->user_data.size());
    // A capacity of 1 has no room for the copy's length word.
    if (kept >= sizeof(U16)) user_data.assign(entry->user_data.begin(), entry->user_data.begin() + kept);
  }
  const std::uint32_t typed = to_control(part, extension_message::query_type, 0);
  if (code_of(typed) != toolkit_code::done) {
    request_.answer(UiServer::mapped(code_of(typed)), reply_to);
    return;
  }

  std::vector<std::byte> value;
  std::uint16_t count = 1;
  const auto append = [&value](const void* bytes, std::size_t size) {
    const auto* from = static_cast<const std::byte*>(bytes);
    value.insert(value.end(), from, from + size);
  };
  switch (part.kind) {
    case Kind::state: {
      const std::uint32_t sent = to_control(part, toolkit_message::query_state, query_mask);
      code = code_of(sent);
      const std::uint16_t words[2] = {query_mask, reply_of(sent)};
      append(words, sizeof words);
      break;
    }
    case Kind::text:
    case Kind::second_text: {
      server.text.fill('\0');
      TextRequest text{.text = server.text.data()};
      code = part.kind == Kind::text
                 ? code_of(to_control(part, extension_message::query_text, Far<TextRequest>(&text).value()))
                 : code_of(to_control(part, query_second_text, Far<char>(server.text.data()).value()));
      const std::uint16_t id = text.number;
      append(&id, sizeof id);
      append(server.text.data(), strnlen(server.text.data(), server.text.size() - 1) + 1);
      break;
    }
    case Kind::bytes:
    case Kind::wide: {
      std::array<std::byte, wide_size> bytes{};
      code = code_of(to_control(part, part.kind == Kind::bytes ? query_bytes : query_wide,
                                Far<std::byte>(bytes.data()).value()));
      append(bytes.data(), part.kind == Kind::bytes ? bytes_size : wide_size);
      break;
    }
    case Kind::word: {
      const std::uint32_t sent = to_control(part, query_word, 0);
      code = code_of(sent);
      const std::uint16_t word = reply_of(sent);
      append(&word, sizeof word);
      break;
    }
    case Kind::picture: {
      U32 handle = 0;
      PictureRequest picture{.handle = &handle};
      code =
          code_of(to_control(part, extension_message::query_picture, Far<PictureRequest>(&picture).value()));
      const std::uint16_t words[2] = {picture.number, picture.kind};
      append(words, sizeof words);
      break;
    }
    case Kind::children:
      if (!children(part, reply_of(typed), value, count)) return;
      break;
    case Kind::values:
      if (const Result failure = query_value_list(
              head_, part.control, make_parameter(part.items[0], part.items[1]), value, count)) {
        request_.answer(failure, reply_to);
        return;
      }
      break;
    default:
      request_.answer(msg::bad_value_kind, reply_to);
      return;
  }
  if (code != toolkit_code::done) {
    request_.answer(UiServer::mapped(code), reply_to);
    return;
  }

  // The answer's own body: type, count, where the copy of the user data lies, the value, the copy.
  constexpr std::size_t fixed = 10;
  const std::size_t size = fixed + value.size() + user_data.size();
  Message answer = with_new_data(request_.header(), size);
  if (!answer) {
    request_.answer(rc::no_memory, reply_to);
    return;
  }
  const ByteSpan body = answer->data();
  const std::uint16_t words[5] = {0, reply_of(typed), count, static_cast<std::uint16_t>(user_data.size()),
                                  static_cast<std::uint16_t>(user_data.empty() ? 0 : fixed + value.size())};
  std::memcpy(body.data(), words, sizeof words);
  std::ranges::copy(value, body.begin() + fixed);
  if (!user_data.empty()) {
    const std::uint16_t copied = static_cast<std::uint16_t>(user_data.size());
    std::memcpy(user_data.data(), &copied, sizeof copied);
    std::ranges::copy(user_data, body.begin() + static_cast<std::ptrdiff_t>(fixed + value.size()));
  }
  answer->MSGDST = RESNAME(name_at(head_.uicb.data()));
  Request answered(answer.release());
  request_.message().reset();
  answered.answer(rc::ok, Request::keep_destination, true);
}

}  // namespace

void panel_action(Request& request) {
  UiServer& server = UiServer::instance();
  const PanelActionRequest* head = request.body<PanelActionRequest>();
  if (!head || std::memchr(head->uicb.data(), '\0', Name18::size()) == nullptr) {
    request.answer(msg::request_failed, reply_to);
    return;
  }
  const std::uint16_t action = head->action;
  const ByteView part = ByteView(request.data()).subspan(sizeof(PanelActionRequest));
  if (action < 1 || action > last_action) {
    request.answer(msg::bad_action, reply_to);
    return;
  }
  if (action == close) {
    server.clear_close_exits(head->handle, head->panel);
    request.answer(
        UiServer::mapped(code_of(send_to(head->handle, head->panel, 0, toolkit_message::close_panel, 0, 0))),
        reply_to);
    return;
  }
  if (action >= first_state_action && action < no_action) {
    const StateAction& state = state_actions[action - first_state_action];
    if (action == first_state_action + 1) {
      ToolkitRecord record{};
      send_to(head->handle, head->panel, 0, toolkit_message::read_record, Far<ToolkitRecord>(&record).value(),
              record_by_id);
      if (PanelEntry* entry = Far<PanelEntry>::from_value(record.callers).get())
        entry->notice_pending = false;
    }
    request.answer(UiServer::mapped(code_of(send_to(head->handle, head->panel, 0, toolkit_message::set_state,
                                                    0, make_parameter(state.mask, state.value)))),
                   reply_to);
    return;
  }
  if (action == no_action) {
    request.answer(part.size() >= 10 ? rc::ok : msg::request_failed, reply_to);
    return;
  }
  if (action == 3) {
    request.answer(insert_entries(*head, part), reply_to);
    return;
  }
  if (part.size() < sizeof(ValuePart)) {
    request.answer(msg::request_failed, reply_to);
    return;
  }
  ValuePart fixed;
  std::memcpy(&fixed, part.data(), sizeof fixed);
  Action act(request, *head);
  if (action == 1) {
    act.set(fixed, part.subspan(sizeof fixed));
  } else {
    act.query(fixed);
  }
}

}  // namespace qel::ui
