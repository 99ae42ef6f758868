// Lists of the running node's control blocks.
#include <algorithm>

#include "platform/files/paths.h"
#include "qel/nls.h"
#include "runtime/kernel/directory.h"
#include "runtime/system/control_blocks/kinds.h"
#include "runtime/system/control_blocks/service.h"

namespace qel::system {
namespace {

// When a request leaves the count open, a block takes as many of the widest selected entries as
// fit into usual_block_room, which does not count the ListHeader. The largest_block limit on a
// requested count does include it.
constexpr std::size_t usual_block_room = 1942, largest_block = 60'000;
constexpr Timeout block_time_out = 3'000;

// The length of the result is the count that QEL_MBSTOWC returns, so matching goes by characters
// and not by bytes.
std::u16string characters_of(const RESNAME& name) {
  WideChar characters[RESNAME::size() + 2];
  const std::string text(RESNAME(name.view()).raw());
  return {characters, QEL_MBSTOWC(characters, text.c_str(), RESNAME::size())};
}

// "?" stands for any character and "*" for all that follows. A pattern with neither selects every name.
class Pattern {
 public:
  // Wide forms of the two signs are turned into the plain ones first, so that the search below
  // needs to know only "*" and "?".
  explicit Pattern(const RESNAME& text) : characters_(characters_of(text)) {
    if (WideChar wide[2]{}; QEL_GETDBCS_CODEPOINT(wide) == 1) {
      std::ranges::replace(characters_, wide[0], u'*');
      std::ranges::replace(characters_, wide[1], u'?');
    }
    characters_.resize(characters_.find_first_of(u"*?") == std::u16string::npos
                           ? 0
                           : std::min(characters_.find(u'*'), characters_.size()));
  }

  bool selects(const RESNAME& name) const {
    std::u16string candidate = characters_of(name);
    // The name is cut or filled with blanks to the pattern's length, so what a "*" covers is not
    // compared, and "?" also matches a blank that was filled in.
    candidate.resize(characters_.size(), u' ');
    return std::ranges::equal(characters_, candidate, [](WideChar wanted, WideChar found) {
      return wanted == u'?' || wanted == found;
    });
  }

 private:
  std::u16string characters_;
};

// A kind without a live record takes its file size twice.
std::size_t listed_live_size(const KindLayout& layout) {
  return layout.live_size != 0 ? layout.live_size : layout.file_size;
}

// An entry is the head, room for the file record and then the live record. The kind must have a
// layout, since the pointer is used unchecked.
std::size_t entry_size(Kind kind) {
  return sizeof(ListEntryHead) + layout_of(kind)->file_size + listed_live_size(*layout_of(kind));
}

// Kind 1 is bit 0, so a request for kind 4 sets 1 << 3. The kind must be at least 1, or the shift
// count would be negative.
bool is_selected(const ListRequest& request, Kind kind) {
  return (request.kinds >> (static_cast<int>(kind) - 1) & 1) != 0;
}

std::vector<DirectoryEntry*> select(const ListRequest& request) {
  const Pattern pattern(request.command.name);
  std::vector<DirectoryEntry*> entries = kernel::all_entries();
  std::erase_if(entries, [&](const DirectoryEntry* entry) {
    return !is_selected(request, entry->kind) || !pattern.selects(entry->name);
  });
  if (request.options.has(ListOption::sorted)) {
    const Comparison mode =
        request.options.has(ListOption::national_order) ? Comparison::collation : Comparison::bytes;
    // The stable sort leaves names that compare as equal in the order in which the directory gave
    // them.
    std::ranges::stable_sort(entries, [mode](const DirectoryEntry* a, const DirectoryEntry* b) {
      return QEL_NCMP(a->name.data(), 0, b->name.data(), 0, RESNAME::size(), mode) < 0;
    });
  }
  return entries;
}

std::size_t entries_per_block(const ListRequest& request, std::size_t selected) {
  std::size_t widest_file = 0, widest_live = 0;
  // The walk ends at the first code without a layout, so the kind codes must follow each other
  // without a gap.
  for (std::uint16_t code = 1; const KindLayout* layout = layout_of(Kind(code)); ++code) {
    if (!is_selected(request, Kind(code))) continue;
    widest_file = std::max(widest_file, layout->file_size);
    widest_live = std::max(widest_live, listed_live_size(*layout));
  }
  // The widest file and live records may belong to different kinds. The sum is thus an upper bound
  // that holds for every selected entry.
  const std::size_t widest = sizeof(ListEntryHead) + widest_file + widest_live;
  // The limit to the selected number comes before the size check: 1000 asked for with 5 selected
  // is tested as 5, and may well fit.
  const std::size_t asked = std::min<std::size_t>(request.entries_per_block, selected);
  const bool usable = request.entries_per_block != ListRequest::as_many_as_fit &&
                      asked * widest + sizeof(ListHeader) <= largest_block;
  return usable ? asked : usual_block_room / widest;
}

Result append_entry(std::string& block, DirectoryEntry& entry, bool foreign) {
  const Kind kind = entry.kind;
  std::string listed(entry_size(kind), '\0');
  const ByteSpan bytes = std::as_writable_bytes(std::span(listed));
  // The live record goes to the end of the entry. The room for the file record before it keeps its
  // zero bytes.
  const ByteSpan live = bytes.last(listed_live_size(*layout_of(kind)));
  *record_in<ListEntryHead>(bytes) = {entry, entry.owner ? entry.owner->name : RESNAME(),
                                      entry.related ? entry.related->name : RESNAME()};
  copy_bytes(live, text_bytes(copy_live_record(entry)));
  // Conversion works in place and therefore comes after both parts are filled in, first the head
  // and then the live record under its own template.
  Result result =
      foreign ? convert_record(bytes, system_template::list_entry_head, Direction::encode) : rc::ok;
  if (foreign && result == rc::ok) {
    result =
        convert_record(live, find_kind(static_cast<std::uint16_t>(kind))->live_template, Direction::encode);
  }
  block += listed;
  return result;
}

Result send_list(const Resource& self, const MessageHeader& message, const ListRequest& request) {
  const std::vector<DirectoryEntry*> entries = select(request);
  const std::size_t per_block = entries_per_block(request, entries.size());
  ListHeader header{.name = ListRequest::list_name,
                    .level = core_level,
                    .kinds = request.kinds,
                    .command = request.command.command,
                    .source = request.command.source,
                    .requesters_value = request.requesters_value};
  if (entries.empty()) header.note = ListHeader::nothing_selected;
  // The body runs once even for an empty selection, so the requester still gets a last block that
  // carries the note. With five entries and two per block, the blocks hold 2, 2 and 1, and the
  // third is marked as last.
  for (std::span rest(entries); header.last == 0; rest = rest.subspan(header.entries)) {
    ++header.block_number;
    header.entries = std::min(rest.size(), per_block);
    header.last = header.entries == rest.size();
    std::string block(as_text(bytes_of(header)));
    for (DirectoryEntry* entry : rest.first(header.entries)) {
      if (const Result failure = append_entry(block, *entry, message.needs_conversion())) return failure;
    }
    // A failed send ends the list, and the requester may already have earlier blocks by then.
    if (const Result failure = self.send(message.MSGSRC.view(), text_bytes(block), block_time_out))
      return failure;
  }
  return rc::ok;
}

Result check(const ListRequest& request) {
  if (request.command.command != UtilityCommand::list) return rc::unknown_command;
  if (request.command.source != UtilitySource::live_list) return rc::source_not_served;
  // The value as_many_as_fit passes and leaves the count to entries_per_block; zero and anything
  // below that value are refused.
  if (request.entries_per_block == 0 || request.entries_per_block < ListRequest::as_many_as_fit)
    return rc::bad_block_count;
  return request.kinds == 0 ? rc::no_kinds_selected : rc::ok;
}

}  // namespace

void serve_list(const Resource& self, Message message) {
  // The pointer leads into the message, so the conversion below also changes what it shows, and
  // the message may be moved away only after its last use.
  const auto* request = message->body<ListRequest>();
  Result result = request ? rc::ok : rc::bad_argument;
  if (request && message->needs_conversion())
    result = convert_record(message->data(), system_template::list_request, Direction::decode);
  // The name can be compared only after the conversion, when a foreign request is in this node's
  // form.
  if (result == rc::ok && !platform::equal_ignoring_case(request->name.view(), ListRequest::list_name)) {
    refuse(std::move(message), rc::not_served);
    return;
  }
  if (result == rc::ok) result = check(*request);
  if (result == rc::ok) result = send_list(self, *message, *request);
  // Only a failure gets this reply; after a success the blocks themselves are the answer.
  if (result != rc::ok) cbr00_reply(std::move(message), result);
}

}  // namespace qel::system
