/*
 * Holds one exception, filled either from a request or from a packed record, and finds the aliases
 * and the status bit it concerns. One of the two reads has to succeed before the other methods
 * mean anything, and find_aliases() works on the texts that the read left. For passing the
 * exception on, record() gives the structure and flat_template() describes its elements; both
 * depend on the current texts, so these must not change between the two calls.
 */
#include "node/qelecr00/exception.h"

#include <algorithm>

#include "qel/core.h"
#include "runtime/kernel/directory.h"

namespace qel::exceptions {
namespace {

struct ClassRow {
  ExceptionClass number;
  std::string_view name;
  Status interest;
};
constexpr ClassRow classes[] = {
    {ExceptionClass::process, "QEL_PROCESS_EXCP", Status::wants_process_exceptions},
    {ExceptionClass::node, "QEL_NODE_EXCP", Status::wants_node_exceptions},
    {ExceptionClass::coprocessor, "QEL_COPROC_EXCP", Status::wants_coprocessor_exceptions},
};

// One search serves both columns: the member pointer says whether rows are compared by number or
// by name. The result is null if no row matches.
template <class Key>
const ClassRow* find_class(Key ClassRow::*member, Key key) {
  const ClassRow* row = std::ranges::find(classes, key, member);
  return row != std::end(classes) ? row : nullptr;
}

// A text that does not end within the data ends with them.
std::string take_text(std::string_view& rest) {
  const std::string text(rest.substr(0, rest.find('\0')));
  // The limit is for a text without a terminator: with "cd" left, size plus one is 3 but just 2
  // characters remain. Later calls then find nothing and give empty texts.
  rest.remove_prefix(std::min(text.size() + 1, rest.size()));
  return text;
}

std::string resources_of_coprocessor(long number) {
  std::string names;
  for (const DirectoryEntry* entry : kernel::all_entries()) {
    // Aliases are passed over here, as find_aliases() looks for them separately through the
    // resources they belong to.
    if (entry->kind != Kind::alias && entry->place == Place::coprocessor && entry->coprocessor == number) {
      names += entry->name.raw();
    }
  }
  return names;
}

}  // namespace

Result Exception::read_request(ByteView data) {
  const ExceptionRequest& request = *record_in<ExceptionRequest>(data);
  const bool by_name = request.exception_class == ExceptionClass::by_name;
  const ClassRow* row = by_name ? find_class(&ClassRow::name, request.class_name.view())
                                : find_class(&ClassRow::number, request.exception_class.get());
  if (!row) return by_name ? rc::unknown_exception_name : rc::unknown_exception_class;

  // Number and name both come from the row, so a request by name and one by number lead to the
  // same record.
  head_ = {.tag = Text<4>::terminated(ExceptionRecord::signature),
           .exception_class = row->number,
           .class_name = Text<18>::terminated(row->name),
           .reporter = request.reporter,
           .details = request.details,
           .event = request.event,
           .user_data = request.user_data};
  std::string_view texts = as_text(data.subspan(sizeof request));
  // The texts follow the fixed part of the request in this order, so the order belongs to its
  // format.
  for (std::string* text : {&subject_, &aliases_, &involved_, &remark_}) *text = take_text(texts);
  // For a failed coprocessor, the list from the request is replaced by the resources found in the
  // directory. The subject is read as a decimal number; one that doesn't begin with digits counts
  // as 0.
  if (row->number == ExceptionClass::coprocessor && request.event == ExceptionEvent::failed) {
    involved_ = resources_of_coprocessor(std::strtol(subject_.c_str(), nullptr, 10));
  }
  return rc::ok;
}

Result Exception::read_record(ByteSpan data) {
  // Unpacking works on data in place and must come before the record is read from it. The texts
  // are then copied into strings, but the aliases are not taken over; find_aliases() builds them
  // for this node.
  if (const Result failure = QEL_UNPACK_NOTIFY(data.data(), data.size())) return failure;
  head_ = *record_in<ExceptionRecord>(data);
  subject_ = head_.subject.get();
  involved_ = head_.involved.get();
  remark_ = head_.remark.get();
  return rc::ok;
}

void Exception::find_aliases(Origin origin) {
  aliases_.clear();
  for (const DirectoryEntry* alias : kernel::all_entries(Kind::alias)) {
    if (const DirectoryEntry* target = alias->owner; target && concerns(*target, origin))
      aliases_ += alias->name.raw();
  }
}

bool Exception::concerns(const DirectoryEntry& target, Origin origin) const {
  const bool remote = target.kind == Kind::remote;
  switch (head_.exception_class.get()) {
    case ExceptionClass::process:
      // A process of this node is matched with local programs, one of another node with remote
      // resources.
      return (origin == Origin::this_node ? target.kind == Kind::program : remote) &&
             same_name(target.name.view(), subject_);
    case ExceptionClass::node: {
      NodeName node;
      // A remote resource is concerned if the node it resolves to is the subject or is among those
      // involved. If the lookup fails, it counts as not concerned.
      return remote && QEL_GETREG(target.name.data(), node.data()) == rc::ok &&
             (node == subject_ || is_listed(node, involved_));
    }
    // Here just a failure affects resources. If it happened in another node, a listed name must
    // also be a remote resource in this one.
    default:
      return head_.event == ExceptionEvent::failed && is_listed(target.name, involved_) &&
             (origin == Origin::this_node || remote);
  }
}

Flags<Status> Exception::interest() const {
  const ClassRow* row = find_class(&ClassRow::number, head_.exception_class.get());
  // A class without a row gives an empty set rather than a failure.
  return row ? row->interest : Flags<Status>();
}

bool Exception::is_about_this_node() const {
  return head_.exception_class == ExceptionClass::node && this_node() == subject_;
}

ExceptionRecord Exception::record() const {
  ExceptionRecord record = head_;
  // These pointers lead into the strings of this object, so the returned record is usable just as
  // long as the Exception exists and its texts stay unchanged.
  record.subject = subject_.c_str();
  record.aliases = aliases_.c_str();
  record.involved = involved_.c_str();
  record.remark = remark_.c_str();
  return record;
}

// Other nodes decode by the descriptors, so the elements are part of the protocol.
Template Exception::flat_template() const {
  using enum DataType;
  Template layout;
  // Adds a separate element for each pointer instead of one element with a count.
  const auto add_opaque = [&layout](std::size_t count) {
    while (count-- > 0) layout.add(opaque32, 1, sizeof(U32));
  };
  const std::string* const texts[] = {&subject_, &aliases_, &involved_, &remark_};
  constexpr std::size_t reserved_pointers = 3;
  layout.add<Text<4>>().add<U32>().add<Text<18>>().add<Text<9>>().add<Text<1>>();
  layout.add<ExceptionDetails>().add<U32>();
  add_opaque(std::size(texts));
  layout.add<Bytes<8>>().add<Text<18>>().add<Text<2>>().add<U8>().add<U8>().add<U8>().add<U8>();
  add_opaque(reserved_pointers);
  layout.add<Text<20>>();
  // The lengths follow the current texts, in the order of their pointers above: 5 characters give
  // an element of 7, and an empty text still gives one of 2.
  for (const std::string* text : texts) layout.add(string, text->size() + 2);
  return layout;
}

}  // namespace qel::exceptions
