// One transaction: the checks of the caller's blocks, the request built from the transaction block, the wait
// for the reply, and the reply taken apart into the block, also when it is collected or taken again later.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "api/qelcls07/errors.h"
#include "api/qelcls07/files.h"
#include "qel/core.h"
#include "qel/nls.h"
#include "qel/sql.h"
#include "qel/transaction/msg.h"
#include "runtime/kernel/interactions.h"
#include "runtime/kernel/queue.h"

namespace qel::transaction {
namespace {

// The most input or output bytes of one transaction. TXEXACTAUDIT takes one byte off for each
// file: with three input files, 59795 bytes of input are left.
constexpr std::uint32_t largest_data = 59798;
constexpr std::uint16_t lowest_priority = 10, highest_priority = 127;
constexpr std::uint32_t default_processing_timeout = 30000;
// Two values of the block's reply handling. With 3 the call sends nothing and takes an earlier
// reply; with 2 a reply that does not fit brings neither data nor files. A reply that does not fit
// is kept only with 0.
constexpr std::uint16_t take_kept_reply = 3, no_files_after_cut = 2;
// What a request collected later expects of its reply: a message header and the transaction header.
constexpr std::uint32_t expected_reply_size = 296;

// The numbers of the checks (category check, or for the parameter block the library's own).
namespace refusal {
// Callers see these numbers through the error information, so an existing one must keep its
// meaning.
inline constexpr std::uint16_t process_name = 5, procedure_name = 6, priority = 8, option_80 = 10,
                               option_81 = 11, file_count = 12, no_transaction_block = 29, input_length = 30,
                               output_size = 31, reply_handling = 33, no_input = 37, no_output = 38,
                               no_file_list = 39, remote_directory = 40, local_directory = 41,
                               input_type = 42, output_type = 43, kind = 44, input_type_for_kind = 45,
                               output_type_for_kind = 46, one_way_without_value = 47;
// Of the request parameter block.
inline constexpr std::uint16_t no_parameter_block = 28, no_caller = 35, no_target = 36;
}  // namespace refusal

// How the target of a transaction is found: by its route, like any other target.
constexpr Validation transaction_server{55};

// TXERDSAUDIT sets this from the target's representation and TXEXACTAUDIT checks the remote
// directory against it, so the parameter block has to be audited first. 0 stands for a server
// whose separator is not known.
char separator_of_server = local_separator;

bool has(const TransactionBlock& block, std::uint8_t flag) { return (block.flags & flag) != 0; }

// Both conditions are needed: a block with the flag whose caller still wants an answer is handled
// as an ordinary transaction with a reply.
bool one_way(const ParameterBlock& block, const TransactionBlock& transaction) {
  return has(transaction, flag::one_way) && block.answer_wanted == 0;
}

bool allowed_type(std::int16_t type) {
  // The flag bit is masked out first, so each of the four plain types is allowed with and without
  // it.
  const int plain = type & ~data_type_flag;
  return plain == 0 || plain == 2 || plain == 8 || plain == 32;
}
bool allowed_kind(std::uint16_t kind) {
  return kind == 0 || kind == 1 || kind == 5 || kind == 6 || kind == 7;
}

// A zero-ended name of at least one character within its field, without a blank.
bool valid_name(const char* field, std::size_t size) {
  // The zero must lie within the field, so a process name in its 9 bytes has at most 8 characters.
  // A zero at the first place means an empty name and is refused.
  for (std::size_t i = 0; i < size; ++i) {
    if (field[i] == '\0') return i > 0;
    // The byte is judged by its place in the whole field and not alone, because in double-byte
    // text its meaning depends on the bytes before it.
    const CharacterClass found =
        QEL_BLNK(field, static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(size));
    if (found == CharacterClass::blank || found == CharacterClass::double_byte_blank) return false;
  }
  return false;
}

// A directory of fewer than 32 characters that ends with `separator` (any ending when it is 0).
bool valid_directory(const Text<32>& field, char separator) {
  // Without a zero in the field the length comes out as 32 and the directory is refused. "C:\"
  // passes for the separator "\", while "C:\APP" does not, since file names are appended directly.
  const std::string_view text(field.data(), strnlen(field.data(), field.size()));
  if (text.size() >= field.size()) return false;
  if (separator == 0) return true;
  return !text.empty() && text.back() == separator;
}

std::string_view terminated(const char* text, std::size_t size) { return {text, strnlen(text, size)}; }

// The limit of 0x80 keeps the outcome independent of the locale, and isgraph leaves out blanks and
// control characters.
bool is_answerable(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x80 && std::isgraph(byte);
}

// A text field of the header: zero-filled, cut without splitting a double-byte character.
template <std::size_t N>
void copy_text(Text<N>& target, std::string_view text) {
  std::memset(target.data(), 0, N);
  QEL_NCPY(target.data(), 0, text.data(), 0, static_cast<std::uint16_t>(std::min(text.size(), N)), nullptr);
}

// An empty directory passes TXEXACTAUDIT only for the remote side, and only when the server's
// separator is unknown. The header then names the root.
std::string_view directory_or_root(const Text<32>& field) {
  const std::string_view text = terminated(field.data(), field.size());
  return text.empty() ? std::string_view("C:\\") : text;
}

void fill_header(TransactionHeader& header, const TransactionBlock& transaction, std::uint32_t list_length) {
  // The first word is left alone: the header is laid over the data part's length word of a message
  // already built. The rest starts at zero, so fields without a value below are zero.
  std::memset(reinterpret_cast<std::byte*>(&header) + sizeof header.total, 0,
              sizeof header - sizeof header.total);
  header.header_length = sizeof header;
  header.file_list_length = list_length;
  // Behind the header come the file list with its ending zero, then the input. For the list
  // "!FA.TXT " of 8 characters `list_length` is 9, and the data begin 9 bytes after the header.
  header.data_offset = sizeof header + list_length;
  header.request_length = transaction.input_length;
  header.output_size = transaction.output_size;
  header.processing_timeout =
      transaction.processing_timeout == 0 ? default_processing_timeout : transaction.processing_timeout.get();
  header.value = transaction.value;
  header.error_detail = transaction.error_detail;
  header.error_category = static_cast<std::uint16_t>(transaction.error_category.get());
  header.input_files = static_cast<std::uint16_t>(transaction.input_file_count);
  header.output_slots = static_cast<std::uint16_t>(transaction.output_file_slots);
  header.reply_handling = transaction.reply_handling;
  std::memcpy(static_cast<void*>(&header.flags), static_cast<const void*>(&transaction.flags),
              sizeof header.flags);
  // TXEXACTAUDIT accepts these letters in either case, and the server gets them in upper case.
  const auto upper = [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); };
  header.priority = upper(transaction.priority);
  header.option_80 = upper(transaction.option_80);
  header.option_81 = upper(transaction.option_81);
  header.carried_160 = is_answerable(transaction.carried_160) ? transaction.carried_160 : 'X';
  if (const char* clear = transaction.clear_field) copy_text(header.clear_field, terminated(clear, 9));
  // This field enters the message only as QEL_DENCRYPT writes it, never copied as it stands.
  // Without a pointer it keeps the zeros from above.
  if (const char* secret = transaction.scrambled_field) {
    sql::QEL_DENCRYPT(secret, sizeof header.scrambled_field, &header.scrambled_field, 0);
  }
  // The pieces are reached by their distance from carried_151: 3 bytes on is 154 and 6 bytes on is
  // 157. The block's layout must therefore keep these bytes together.
  const auto* carried = reinterpret_cast<const char*>(&transaction.carried_151);
  copy_text(header.carried_154, std::string_view(carried + 3, 3));
  copy_text(header.carried_157, std::string_view(carried + 6, 3));
  copy_text(header.process, terminated(transaction.process.data(), 9));
  copy_text(header.procedure, terminated(transaction.procedure.data(), 32));
  copy_text(header.carried_161, std::string_view(transaction.carried_161.data(), 9));
  copy_text(header.local_directory, directory_or_root(transaction.local_directory));
  copy_text(header.remote_directory, directory_or_root(transaction.remote_directory));
  header.kind = transaction.kind;
  header.input_type = transaction.input_type;
  header.output_type = transaction.output_type;
}

// The reply's header, file list and data, or null parts where they leave the message.
struct ReplyParts {
  // The parts point into the reply message and own nothing, so they must not be used once the
  // reply is freed.
  const TransactionHeader* header = nullptr;
  std::string_view file_list;
  std::span<const std::byte> data;
};

// Checks the lengths that the sender wrote against the size of the message before anything behind
// the header is used. A null `header` tells the caller that the reply is unusable.
ReplyParts parts_of(MessageHeader& reply) {
  ReplyParts parts;
  const ByteSpan part = reply.data();
  // The header begins at the data part's length word.
  const std::size_t size = part.size() + sizeof(DataPartLength);
  if (part.empty() || size < sizeof(TransactionHeader)) return parts;
  const auto* header = reinterpret_cast<const TransactionHeader*>(&reply.data_part_length());
  // Added in 64 bits, so a very large list length cannot wrap round to a small sum and pass the
  // next check.
  const std::uint64_t list_end = std::uint64_t{sizeof *header} + header->file_list_length;
  if (list_end > size || header->data_offset < list_end || header->data_offset > size) return parts;
  parts.header = header;
  const auto* start = reinterpret_cast<const char*>(header);
  parts.file_list = terminated(start + sizeof *header, header->file_list_length);
  // A reply length beyond the end of the message is cut to what is there, so `data` can be shorter
  // than the length the header states.
  const std::size_t data_size = std::min<std::uint64_t>(header->reply_length, size - header->data_offset);
  parts.data = {reinterpret_cast<const std::byte*>(start) + header->data_offset, data_size};
  return parts;
}

// The reply data into the output buffer, at most its size; 58 when they do not fit.
Result deliver_data(const ReplyParts& parts, TransactionBlock& transaction) {
  const std::size_t room = transaction.output_size;
  // No ending zero is added; the caller goes by the block's length. With 120 bytes for a buffer of
  // 100, the first 100 are copied and the result tells of the cut.
  std::memcpy(transaction.output.get(), parts.data.data(), std::min(room, parts.data.size()));
  return parts.data.size() > room ? rc::buffer_too_small : rc::ok;
}

// Joins two shortages into one number: if the data were already cut, the result names both,
// otherwise only the slots.
Result with_too_few_slots(Result result) {
  return result == rc::buffer_too_small ? msg::too_few_slots_and_cut : msg::too_few_slots;
}

// The response files in the output file list: local directory and file name, or with `as_given` the names
// as the server gave them. A name that would leave the local directory is left out, and not fetched.
void fill_output_list(const ReplyParts& parts, TransactionBlock& transaction, bool as_given) {
  char* list = transaction.output_files;
  if (!list) return;
  std::string filled;
  const std::vector<std::string_view> entries = entries_of(parts.file_list);
  // The smallest of three counts wins: files announced, slots offered (a negative number counts as
  // 0) and entries really in the list. With 3 files and 2 slots, the first 2 are listed.
  const auto count =
      std::min<std::size_t>({transaction.response_files.get(),
                             std::size_t(std::max<int>(transaction.output_file_slots, 0)), entries.size()});
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view qualified = qualified_name(entries[i]);
    const std::string_view name = as_given ? qualified : plain_file_name(qualified);
    if (name.empty()) continue;
    filled += "!F";
    if (!as_given)
      filled += terminated(transaction.local_directory.data(), transaction.local_directory.size());
    filled += name;
    filled += ' ';
  }
  // The ending zero is copied too, so a list without entries leaves an empty string and not what
  // the caller had there before.
  std::memcpy(list, filled.c_str(), filled.size() + 1);
}

// Where the response files lie on the server's node: as named, or in the remote directory.
std::vector<std::string> names_on_server(const ReplyParts& parts, const TransactionBlock& transaction) {
  // These are copies, not views, because files are fetched and deleted after the reply has been
  // freed. The output slots play no part here.
  std::vector<std::string> names;
  const std::vector<std::string_view> entries = entries_of(parts.file_list);
  const std::string_view remote = terminated(transaction.remote_directory.data(), 32);
  for (std::size_t i = 0; i < std::min<std::size_t>(transaction.response_files, entries.size()); ++i) {
    const std::string_view qualified = qualified_name(entries[i]);
    names.push_back(has_separator(qualified) ? std::string(qualified)
                                             : std::string(remote) + std::string(qualified));
  }
  return names;
}

// The qualified names of the block's input files.
std::vector<std::string> input_names(const TransactionBlock& transaction) {
  std::vector<std::string> names;
  if (!transaction.input_files) return names;
  for (const std::string_view entry : entries_of(transaction.input_files.get()))
    names.emplace_back(qualified_name(entry));
  return names;
}

// After the transaction: its input files at this node's distribution server, when the block asks for that.
Result delete_input(ParameterBlock& block, TransactionBlock& transaction, DirectoryEntry& own) {
  // Called only on paths where the transaction has gone through or needed no reply, so that a
  // failed one can be repeated with its files.
  if (transaction.input_file_count == 0 || !has(transaction, flag::delete_input)) return rc::ok;
  return delete_files(block, transaction, own, input_names(transaction), FilesAt::this_node);
}

// Deletes the reply's request, frees the reply and releases the own entry.
void end_reply(DirectoryEntry* own, ICB* icb, MessageHeader* reply) QEL_UNCHECKED_LOCKING {
  // The request goes first, because its `answer` still points to the reply that is freed next. The
  // caller must hold the own lock, which is given up at the end.
  if (DirectoryEntry* requester = kernel::requester_of(*icb)) kernel::delete_icb(*requester, *icb);
  QEL_FREEMAIN(reply);
  QEL_REL_SEM(&own->lock);
}

// The reply in the local form, held by its request from now on, and its parts.
Result local_reply(ICB& icb, MessageHeader*& reply, ReplyParts& parts) {
  // Decoding may put another message in place of the given one. `reply` is passed by reference and
  // the request's answer is updated, so that later cleanup frees the message that is now valid.
  if (const Result failure = TXEDECODERWA(&reply, static_cast<std::uint16_t>(Conversion::reply)))
    return failure;
  icb.answer = reply;
  parts = parts_of(*reply);
  return parts.header ? rc::ok : rc::bad_argument;
}

// Only reply handling 0 keeps a reply, and only when something did not fit. TXEGETRESPONSE also
// calls this with a fixed 0, just to ask whether the result is one of the three shortages.
bool kept_for_later(Result result, std::uint16_t reply_handling) {
  return reply_handling == 0 && (result == rc::buffer_too_small || result == msg::too_few_slots ||
                                 result == msg::too_few_slots_and_cut);
}

// Whether the target is a resource of this node, or a partner to another node, that is not running. A name
// that is neither is another node's, and its node checks it.
bool target_not_started(const char* name) {
  DirectoryEntry* entry = nullptr;
  if (QEL_SRCH_RD(name, Search::own, &entry) == rc::ok && entry) {
    // An alias is followed one step to its owner. Of the entries of this node, only one that
    // stands for a remote resource can give true, through its partner; for others the answer is
    // false.
    if (entry->kind == Kind::alias && entry->owner) entry = entry->owner;
    if (entry->kind != Kind::remote) return false;
    const DirectoryEntry* partner = entry->related;
    return partner && !partner->record;
  }
  if (QEL_SRCH_RD(name, Search::partner, &entry) != rc::ok || !entry) return false;
  return entry->status.has(Status::remote_partner) && !entry->record;
}

// The end of a transaction call: a failure that no category took is the library's own.
Result conclude(ParameterBlock& block, Result result) {
  // The functions below return numbers, but the caller of the API gets the category from
  // error_state(). A failure already recorded keeps its category; one returned without a record,
  // for example by send_files, is entered here.
  if (result != rc::ok && error_state() == 0) {
    TXESETERRORINFO(nullptr, nullptr, 0, static_cast<std::uint16_t>(Category::library), result);
    block.result = result;
  }
  return error_state();
}

Result record(ParameterBlock& block, TransactionBlock& transaction, bool with_text, Category category,
              std::uint32_t number) {
  // Gives the number back so that a failure can be recorded and returned in one statement.
  TXESETERRORINFO(&block, &transaction, with_text ? 1 : 0, static_cast<std::uint16_t>(category), number);
  return static_cast<Result>(number);
}

// A reply kept, or answered after the call that sent its request had returned, taken under the own lock.
Result take_later(ParameterBlock& block, TransactionBlock& transaction) QEL_UNCHECKED_LOCKING {
  DirectoryEntry *own = nullptr, *addressee = nullptr;
  // After success the own entry is locked, as the releases below show. The ways out before the
  // hand-over release it themselves; TXEGETRESPONSE and TXEREREPLY do so for the others.
  if (const Result failure =
          QEL_VALIDATE(block.caller, block.caller->name, Validation::own, &own, &addressee))
    return record(block, transaction, true, Category::core, failure);
  ICB* found = nullptr;
  if (!own->status.has(Status::stopping)) {
    for (ICB* request = kernel::queue_part(*own).requests; request; request = request->next) {
      // This is the number that transact put into the block when it sent the request, so the
      // caller must pass it back unchanged.
      if (request->sequence == block.sequence) {
        found = request;
        break;
      }
    }
  }
  if (!found) {
    QEL_REL_SEM(&own->lock);
    return record(block, transaction, false, Category::core, rc::no_such_request);
  }
  // Still on its way: the request stays open for another try.
  if (!found->flags.has(InteractionFlag::answered) || !found->answer) {
    QEL_REL_SEM(&own->lock);
    return record(block, transaction, false, Category::core, rc::not_answered_yet);
  }
  // The type tells a first collection from a repeat. An asynchronous request has it from the
  // start, and TXEGETRESPONSE clears it when it keeps a reply, so a second taking goes to
  // TXEREREPLY.
  if (found->type == transaction_request)
    return TXEGETRESPONSE(&block, &transaction, own, found, found->answer);
  const Result result =
      TXEREREPLY(&block, &transaction, number_of(transaction_request), own, found, found->answer);
  if (result != rc::ok) record(block, transaction, false, Category::core, result);
  return result;
}

// Input files go first, then the request is opened, built and queued, and last comes the wait. The
// own lock is held only around changes to the request, never while files are sent or during the
// wait.
Result transact(ParameterBlock& block, TransactionBlock& transaction) QEL_UNCHECKED_LOCKING {
  TransactionBlock& t = transaction;
  if (t.reply_handling == take_kept_reply) return take_later(block, t);

  DirectoryEntry *own = nullptr, *caller = nullptr;
  if (const Result failure = QEL_VALIDATE(block.caller, block.caller->name, Validation::own, &own, &caller))
    return record(block, t, true, Category::core, failure);
  // Only the entries are needed now. The lock is given up before files are sent and taken again to
  // create the request.
  QEL_REL_SEM(&own->lock);
  DirectoryEntry *queue = nullptr, *addressee = nullptr;
  if (const Result failure =
          QEL_VALIDATE(block.target, block.target->name, transaction_server, &queue, &addressee))
    return record(block, t, true, Category::core, failure);
  QEL_REL_SEM(&queue->lock);

  std::string sent_names;
  if (t.input_file_count != 0 && !has(t, flag::files_in_place)) {
    // Sending fills `sent_names` with the list that goes into the request in place of the
    // caller's. A failure ends the call before any request exists, so there is nothing to undo.
    if (const Result failure = send_files(block, t, *own, sent_names)) return failure;
  }
  // A block that only moves files is finished here: no request is built, and the output stays
  // untouched.
  if (has(t, flag::files_only)) return delete_input(block, t, *own);
  std::string_view file_list;
  if (t.input_file_count != 0) {
    file_list = has(t, flag::files_in_place) ? std::string_view(t.input_files ? t.input_files.get() : "")
                                             : std::string_view(sent_names);
  }
  // The one more is the ending zero, which both possible sources of the list have behind their
  // text, so copying this many bytes takes it along.
  const std::uint32_t list_length = file_list.empty() ? 0 : static_cast<std::uint32_t>(file_list.size() + 1);

  const bool asynchronous = block.timeout == no_wait;
  ICB* icb = nullptr;
  QEL_REQ_SEM(&own->lock, forever);
  if (const Result failure = QEL_CRT_ICB(caller, &icb, asynchronous ? 1 : 0)) {
    QEL_REL_SEM(&own->lock);
    return record(block, t, true, Category::core, failure);
  }
  std::uint32_t sequence = 0;
  // The number goes into the request and into the block: the caller needs it to take the reply
  // later.
  QEL_GEN_SEQ(&sequence);
  icb->sequence = sequence;
  block.sequence = sequence;
  // A later call picks the request up by its sequence and relies on this type to treat it as a
  // first collection. The request also keeps the address of the caller's transaction block.
  if (asynchronous) {
    icb->type = transaction_request;
    icb->expected_size = expected_reply_size;
    icb->record = &t;
  }
  QEL_REL_SEM(&own->lock);
  // Takes the own lock itself, so it must be called without it. Each failure between here and the
  // wait has to use it, or the request would stay in the queue with nobody waiting.
  const auto drop_request = [&]() QEL_UNCHECKED_LOCKING {
    QEL_REQ_SEM(&own->lock, forever);
    QEL_DEL_ICB(caller, icb);
    QEL_REL_SEM(&own->lock);
  };

  if (target_not_started(block.target->name)) {
    drop_request();
    return record(block, t, true, Category::core, rc::partner_not_started);
  }
  MessageHeader* message = nullptr;
  const std::uint32_t length = sizeof(TransactionHeader) + t.input_length + list_length;
  if (const Result failure = QEL_BLDHDR(&message, transaction_request, addressee, &block, length, nullptr)) {
    drop_request();
    return record(block, t, true, Category::core, failure);
  }
  // The transaction header starts on the data part's length word, the same view that parts_of
  // takes of a reply.
  auto& header = *reinterpret_cast<TransactionHeader*>(&message->data_part_length());
  fill_header(header, t, list_length);
  auto* behind = reinterpret_cast<char*>(&header) + sizeof header;
  if (list_length != 0) std::memcpy(behind, file_list.data(), list_length);
  if (t.input_length != 0) std::memcpy(behind + list_length, t.input.get(), t.input_length);

  const bool no_answer = one_way(block, t);
  message->MSGFLAGS.set(MessageFlag::answer_wanted, !no_answer);
  // Encoding may exchange the message, hence its address. Once QEL_ADDMSG has succeeded the
  // message belongs to the queue and is not touched again; only after a failure is it freed here.
  Result queued = TXEENCODERWA(&block, &message, static_cast<std::uint16_t>(Conversion::request));
  if (queued == rc::ok) queued = QEL_ADDMSG(message, queue);
  if (queued != rc::ok) {
    QEL_FREEMAIN(message);
    drop_request();
    return record(block, t, true, Category::core, queued);
  }
  // Tested before the asynchronous case, so a one-way call without waiting leaves no open request
  // behind. No reply will come for it, and success means only that the message was queued.
  if (no_answer) {
    drop_request();
    block.result = rc::ok;
    return delete_input(block, t, *own);
  }
  // The call succeeds, but the block's result tells that nothing has been received. The request
  // stays open until a call with reply handling 3 and this sequence collects it.
  if (asynchronous) {
    block.result = rc::sent_without_waiting;
    return rc::ok;
  }

  // The outcome of the wait itself is not looked at. The request's flags, read under the lock,
  // decide what happened.
  DosSemWait(&icb->pending, block.timeout);
  QEL_REQ_SEM(&own->lock, forever);
  // An answer that has come wins over a time-out that ended the wait at the same moment.
  if (!icb->flags.has(InteractionFlag::answered) || !icb->answer) {
    const Result failure = icb->flags.has(InteractionFlag::cancelled) ? rc::cancelled : rc::timed_out;
    // The request is removed under the lock, and a message it still held is freed, so an answer
    // that comes later finds no request to attach to.
    MessageHeader* late = kernel::delete_icb(*caller, *icb);
    if (late) QEL_FREEMAIN(late);
    QEL_REL_SEM(&own->lock);
    return record(block, t, false, Category::core, failure);
  }
  // The own lock is handed over held; TXEGETRESPONSE releases it.
  return TXEGETRESPONSE(&block, &t, own, icb, icb->answer);
}

}  // namespace

char server_separator() { return separator_of_server; }

extern "C" {

Result TXERDSAUDIT(ParameterBlock* block, std::uint16_t type) noexcept {
  if (!block) return refusal::no_parameter_block;
  if (!block->caller) return refusal::no_caller;
  if (!block->target) return refusal::no_target;
  // 0 asks for the default and is replaced in the caller's block by 127. Otherwise 10 to 127 is
  // allowed, so 9 is refused.
  if (block->priority == 0) block->priority = highest_priority;
  if (block->priority < lowest_priority || block->priority > highest_priority) return refusal::priority;
  block->type = MessageType{type};
  block->result = 0;
  block->reason = 0;
  block->length = 0;
  // Starts with this node's own value, which stays in force if the lookup does not set another.
  std::uint16_t representation = own_representation;
  QEL_RESOLVE_RES(block->target->name, nullptr, &representation, nullptr);
  // Only the directory separator is derived here. An unlisted representation gives 0, and
  // TXEXACTAUDIT then accepts any ending of the remote directory.
  switch (representation) {
    case 0:
    case 4:
      separator_of_server = '\\';
      break;
    case 1:
      separator_of_server = ' ';
      break;
    case 2:
    case 3:
      separator_of_server = '/';
      break;
    default:
      separator_of_server = 0;
  }
  return rc::ok;
}

// The first check that fails decides the number, so their order is part of what callers see. The
// error fields are cleared before the checks, and no old values remain in a refused block.
Result TXEXACTAUDIT(TransactionBlock* transaction) noexcept {
  if (!transaction) return refusal::no_transaction_block;
  TransactionBlock& t = *transaction;
  t.error_detail = 0;
  t.error_category = Category::none;
  const auto in_range = [](std::int16_t count) { return count >= 0 && count <= most_files; };
  // A block that only moves files carries no data, so its pointers, lengths, types and kind are
  // not looked at.
  if (!has(t, flag::files_only)) {
    if (!t.input) return refusal::no_input;
    if (!t.output) return refusal::no_output;
    // A count out of range is taken as 0 for this sum, so that a negative one cannot enlarge the
    // room. The count has its own check further down.
    const std::uint32_t input_room =
        largest_data - (in_range(t.input_file_count) ? t.input_file_count.get() : 0);
    if (t.input_length > input_room) return refusal::input_length;
    const std::uint32_t output_room =
        largest_data - (in_range(t.output_file_slots) ? t.output_file_slots.get() : 0);
    if (t.output_size > output_room) return refusal::output_size;
    if (!allowed_type(t.input_type)) return refusal::input_type;
    if (!allowed_type(t.output_type)) return refusal::output_type;
    if (!allowed_kind(t.kind)) return refusal::kind;
    // Types with bit 0x20 depend on the kind: as input they need a kind other than 0, as output
    // they need kind 1.
    if ((t.input_type & 0x20) != 0 && t.kind == 0) return refusal::input_type_for_kind;
    if ((t.output_type & 0x20) != 0 && t.kind != 1) return refusal::output_type_for_kind;
    if (has(t, flag::one_way) && t.value == 0 && t.kind != 0) return refusal::one_way_without_value;
  }
  // Files used in place are not sent from here, so neither their list nor their count is checked.
  // The same holds below for output files when only names are wanted.
  if (!has(t, flag::files_in_place)) {
    if (!t.input_files && t.input_file_count != 0) return refusal::no_file_list;
    if (!in_range(t.input_file_count)) return refusal::file_count;
  }
  if (!valid_directory(t.remote_directory, separator_of_server)) return refusal::remote_directory;
  if (!has(t, flag::names_only)) {
    if (!t.output_files && t.output_file_slots != 0) return refusal::no_file_list;
    if (!in_range(t.output_file_slots)) return refusal::file_count;
  }
  if (!valid_directory(t.local_directory, local_separator)) return refusal::local_directory;
  if (t.reply_handling > take_kept_reply) return refusal::reply_handling;
  if (!valid_name(t.process.data(), t.process.size())) return refusal::process_name;
  if (!valid_name(t.procedure.data(), t.procedure.size())) return refusal::procedure_name;
  const auto upper = [](char c) { return std::toupper(static_cast<unsigned char>(c)); };
  if (upper(t.priority) != 'H' && upper(t.priority) != 'L') return refusal::priority;
  if (upper(t.option_80) != 'Y' && upper(t.option_80) != 'N') return refusal::option_80;
  if (upper(t.option_81) != 'Y' && upper(t.option_81) != 'N') return refusal::option_81;
  return rc::ok;
}

Result QEL_TRANSACT(ParameterBlock* block, TransactionBlock* transaction) noexcept {
  // Must come first: conclude and the returns below read the error state, and a category left by
  // an earlier call would be reported for this one.
  clear_error_state();
  if (const Result refused = TXERDSAUDIT(block, number_of(transaction_request))) {
    TXESETERRORINFO(nullptr, nullptr, 0, static_cast<std::uint16_t>(Category::library), refused);
    return error_state();
  }
  if (const Result refused = TXEXACTAUDIT(transaction)) {
    record(*block, *transaction, true, Category::check, refused);
    return error_state();
  }
  return conclude(*block, transact(*block, *transaction));
}

// Entered with the own lock held, and each way out releases it, through `drop` or by keeping the
// reply. The block is filled while the reply is still held; files are moved only after the
// release.
Result TXEGETRESPONSE(ParameterBlock* block, TransactionBlock* transaction, DirectoryEntry* own, ICB* icb,
                      MessageHeader* reply) noexcept QEL_UNCHECKED_LOCKING {
  TransactionBlock& t = *transaction;
  const auto drop = [&]() { end_reply(own, icb, reply); };
  block->result = reply->MSGRC;
  block->reason = reply->MSGREASON;
  block->sequence = reply->sequence;
  // A reply without a data part brings just a return code. It is read before the reply is freed
  // and then recorded as the outcome.
  if (reply->MSGDATAOFF == 0) {
    block->length = 0;
    const Result result = reply->MSGRC;
    drop();
    return record(*block, t, true, Category::core, result);
  }
  ReplyParts parts;
  if (const Result failure = local_reply(*icb, reply, parts)) {
    drop();
    return failure;
  }
  const TransactionHeader& header = *parts.header;
  t.value = header.value;
  t.error_detail = header.error_detail;
  t.error_category = Category(header.error_category.get());
  // The full length is reported even when the data are cut below, so the caller can see how large
  // a buffer is needed.
  block->length = header.reply_length;
  if (header.response_files > most_files) {
    drop();
    return record(*block, t, true, Category::check, check_error::too_many_responses);
  }
  Result result = parts.data.size() > t.output_size ? rc::buffer_too_small : rc::ok;
  t.response_files = header.response_files;
  if (t.response_files != 0) {
    // A list with 0 slots takes as many names as come: with 4 response files the block leaves with
    // 4 slots, and there is no shortage.
    if (t.output_file_slots == 0 && t.output_files)
      t.output_file_slots = static_cast<std::int16_t>(t.response_files);
    if (t.output_file_slots < t.response_files) result = with_too_few_slots(result);
  }
  std::vector<std::string> server_names;
  // With reply handling 0 or 1 a cut reply still delivers what fits; with 2 or 3 the output buffer
  // and the list stay as they were. The names are copied now because the reply may be freed next.
  if (result == rc::ok || t.reply_handling < no_files_after_cut) {
    fill_output_list(parts, t, has(t, flag::names_only));
    server_names = names_on_server(parts, t);
    deliver_data(parts, t);
  }
  if (kept_for_later(result, t.reply_handling)) {
    // Taken again by a call with reply handling 3, and no longer one to collect.
    icb->type = MessageType::none;
    QEL_REL_SEM(&own->lock);
  } else {
    // After this the reply is gone, and with it `header` and `parts`. The code below works only
    // with the blocks and the copied names.
    drop();
  }
  if (result == rc::ok) {
    // Everything fitted, so the outcome is now what the server itself returned.
    result = block->result;
    if (result != rc::ok) record(*block, t, true, Category::core, result);
  } else {
    record(*block, t, false, Category::core, result);
  }
  // Files are fetched after success, and also after a shortage unless reply handling is 2. From
  // here on `result` tells about the files; a shortage was recorded just above.
  if (!has(t, flag::names_only) &&
      (result == rc::ok || (kept_for_later(result, 0) && t.reply_handling != no_files_after_cut))) {
    result = t.response_files != 0 ? fetch_files(*block, t, *own, server_names) : rc::ok;
  }
  if (result == rc::ok) {
    Result deleted = rc::ok;
    // The order protects the files: the server's copies are deleted only after a successful fetch,
    // and the caller's input files only if that deletion worked.
    if (t.response_files != 0 && has(t, flag::delete_responses) && !server_names.empty())
      deleted = delete_files(*block, t, *own, server_names, FilesAt::server_node);
    if (deleted == rc::ok) delete_input(*block, t, *own);
  }
  // The server's own category and number are entered last, after what was recorded above. A text
  // is asked for only when the failed transaction sent no data of its own.
  if (t.error_category != Category::none) {
    const bool with_text = block->result == msg::transaction_failed && block->length == 0;
    TXESETERRORINFO(block, &t, with_text ? 1 : 0, static_cast<std::uint16_t>(t.error_category.get()),
                    static_cast<std::uint32_t>(t.error_detail.get()));
  }
  return result;
}

// Second delivery of a kept reply: data and list are filled again, but no file is fetched or
// deleted. The request ends here whatever the result, so another try finds no such request.
Result TXEREREPLY(ParameterBlock* block, TransactionBlock* transaction, std::uint16_t, DirectoryEntry* own,
                  ICB* icb, MessageHeader* reply) noexcept QEL_UNCHECKED_LOCKING {
  TransactionBlock& t = *transaction;
  ReplyParts parts;
  if (const Result failure = local_reply(*icb, reply, parts)) {
    end_reply(own, icb, reply);
    return failure;
  }
  const TransactionHeader& header = *parts.header;
  t.error_detail = header.error_detail;
  t.error_category = Category(header.error_category.get());
  // A count that is too large is limited here, where TXEGETRESPONSE refuses it.
  t.response_files = std::min<std::uint16_t>(header.response_files, most_files);
  block->reason = reply->MSGREASON;
  block->sequence = reply->sequence;
  block->result = reply->MSGRC;
  block->length = header.reply_length;
  fill_output_list(parts, t, false);
  Result result = t.output_file_slots < t.response_files ? msg::too_few_slots : rc::ok;
  // The two shortages are combined as before: cut data alone give one number, cut data with too
  // few slots the joint one.
  if (deliver_data(parts, t) != rc::ok)
    result = result == rc::ok ? rc::buffer_too_small : msg::too_few_slots_and_cut;
  end_reply(own, icb, reply);
  // A shortage outranks the server's return code, which remains in the block's result either way.
  return result == rc::ok ? block->result.get() : result;
}

}  // extern "C"

}  // namespace qel::transaction
