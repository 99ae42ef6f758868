// The steps that check a statement, find the database server, build the request and wait for its answer.
#include <algorithm>
#include <cstring>

#include "api/qelcls04/layout.h"
#include "api/qelcls04/steps.h"
#include "api/qelcls04/transfer.h"
#include "qel/core.h"
#include "qel/nls.h"
#include "qel/sql/msg.h"

namespace qel::sql {
namespace {

// Carries one statement from the caller's blocks to the server's answer, in steps that depend on
// their order. The first steps refuse bad input, so later ones follow pointers without testing
// them again. Then the interaction block is made, the message is sized and allocated, its parts
// are written one behind the other, and it is queued and waited for. The ConversionArea hands
// sizes and templates from the sizing step to the writing steps when the server has another
// representation; otherwise the parts are copied as they are. The server's lock is held from
// finding it until the message is queued.
struct Keyword {
  MessageType code;
  std::string_view word;
};

constexpr Keyword keywords[] = {
    {request::alter, "ALTER TABLE"},
    {request::comment, "COMMENT"},
    {request::create_index, "CREATE INDEX"},
    {request::create_table, "CREATE TABLE"},
    {request::create_view, "CREATE VIEW"},
    {request::delete_rows, "DELETE"},
    {request::drop, "DROP"},
    {request::grant, "GRANT"},
    {request::insert, "INSERT"},
    {request::lock, "LOCK"},
    {request::revoke, "REVOKE"},
    {request::select, "SELECT"},
    {request::update, "UPDATE"},
};

// Folds only the letters a to z of the text, so the word itself has to be given in capitals.
bool begins_with(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 'a' + 'A') : text[i];
    if (c != word[i]) return false;
  }
  return true;
}

// These work on a connection that already exists, so QELIP510 refuses them with a handle of 0.
bool needs_handle(MessageType code) {
  return code == request::close || code == request::commit || code == request::disconnect ||
         code == request::fetch || code == request::rollback || code == request::terminate;
}

// The bits of the flag words that a statement does not send: those of what it does itself.
std::uint16_t removed_from_a(MessageType code) {
  if (code == request::commit) return flag(StatementFlag::commit);
  if (code == request::disconnect) return flag(StatementFlag::disconnect);
  if (code == request::rollback) return flag(StatementFlag::roll_back);
  return 0;
}

// A close drops the current-row bit here; the other codes lose the same bit as in the first flag
// word.
std::uint16_t removed_from_b(MessageType code) {
  if (code == request::close) return flag(StatementFlag::current_row);
  return removed_from_a(code);
}

// Rounds the text up to a multiple of 4: a length of 10 gives 2, a length of 12 gives 0. Sizing
// and writing both use it, so the offsets agree.
std::uint32_t text_pad(std::uint16_t text_length) { return text_length % 4 == 0 ? 0 : 4 - text_length % 4; }

std::byte* data_part(MessageHeader* message) {
  return reinterpret_cast<std::byte*>(message) + message->MSGDATAOFF;
}

// Leaves the length and the part offsets alone; the steps that lay out the message set those.
void fill_header(SqlHeader& header, const Statement& statement, MessageType code) {
  header.handle = statement.handle;
  header.cursor = statement.cursor;
  header.flags_a = static_cast<std::uint16_t>(statement.flags_a & ~removed_from_a(code));
  header.flags_b = static_cast<std::uint16_t>(statement.flags_b & ~removed_from_b(code));
  header.first_name = "";
  if (statement.first_name) std::memcpy(header.first_name.data(), statement.first_name.get(), 8);
  // The blanks remain as the field's value when the statement has no second name.
  std::memset(header.second_name.bytes, ' ', sizeof header.second_name);
  if (statement.second_name) QEL_DENCRYPT(statement.second_name.get(), 8, &header.second_name, 0);
  header.mode_48 = statement.mode_48;
  header.option = statement.option;
  header.server_byte_67 = static_cast<std::uint8_t>((statement.server_word_46 >> 8) & carried_bit_67);
}

// The caller's host variables in one row, NULLs as their substitutes; `sent` gets the entries as the
// request carries them, with offsets in the row instead of the caller's addresses.
void fill_row(const SqlDescriptor& input, std::byte* row, DescriptorEntry* sent) {
  // Expects a descriptor that QEL_DB_CHKDATA has accepted, and a row of at least the length it
  // reported.
  const RowLayout layout = lay_out(input);
  for (std::uint16_t i = 0; i < input.used; ++i) {
    const DescriptorEntry& variable = input.entries()[i];
    const Placed& placed = layout.variables[i];
    sent[i] = variable;
    bool null = false;
    if (QEL_DB_CHKNULL(variable.type)) {
      // Read without a test of the pointer: the check before has refused a nullable variable that
      // has no indicator.
      const std::int16_t indicator = *variable.indicator.get();
      std::memcpy(row + placed.indicator, &indicator, 2);
      sent[i].indicator = Far<I16>::from_value(placed.indicator);
      null = indicator < 0;
    } else {
      sent[i].indicator = nullptr;
    }
    if (null) {
      // A negative indicator means the caller's value is not read at all; the substitute fills its
      // place, so the variables behind it keep their offsets.
      QEL_DB_DEFTYPE(variable.type, variable.length, variable.subtype, row + placed.data);
    } else if (variable.data) {
      // Copies the whole declared length, not the current one: a varchar of 10 takes 2 + 10 bytes
      // even if it holds 3 characters, so the caller's storage must be that large.
      std::memcpy(row + placed.data, variable.data.get(), placed.prefix + placed.bytes);
    }
    sent[i].data = Far<void>::from_value(placed.data);
  }
}

// Encodes with the elements of a template that the area holds, into exactly `size` bytes.
Result encode_with(const void* elements, const void* source, std::byte* target, std::uint32_t size) {
  // An empty part has nothing to encode and counts as success.
  if (size == 0) return rc::ok;
  TemplateOptions options{.elements = static_cast<const TemplateElement*>(elements)};
  return QEL_ENCODE(&options, source, target, size);
}

// The sizes of the transfer form: the statement's text, result control block, descriptor and host data.
Result size_for_transfer(Statement& statement, MessageType code, std::uint16_t text_length,
                         ConversionArea& area, std::uint16_t& host_size, std::uint16_t& descriptor_bytes,
                         std::uint32_t& size) {
  // The total must match what QELIP530 and QELIP540 write: header, padded text, result control
  // block, descriptor header, entries and host data, in that order.
  size = area.header_size;
  if (text_length != 0) {
    const transfer::Elements text = transfer::text_elements(text_length);
    void* block = nullptr;
    const auto bytes = static_cast<std::uint32_t>(text.size() * sizeof(TemplateElement));
    if (const Result failure = QEL_GETMAIN(MemoryKind::general, bytes, &block)) return failure;
    std::memcpy(block, text.data(), bytes);
    // Kept in the area at once, so that the block can still be found if a later step fails;
    // QELIP530 encodes the text with it.
    area.text_template = block;
    std::uint16_t text_size = 0;
    if (const Result failure = QEL_DBDT_BUF_SIZE(&text_size, block, 0)) return failure;
    area.text_size = text_size;
    area.text_pad = static_cast<std::uint16_t>(text_pad(text_size));
    size += area.text_size + area.text_pad;
  }
  if (returns_rows(code)) size += area.result_control_size;
  if (!sends_host_variables(code, statement)) return rc::ok;
  SqlDescriptor& input = *statement.input;
  std::uint32_t row_length = 0;
  std::uint16_t prefixed = 0, boundary = 1;
  if (const Result refused =
          QEL_DB_CHKDATA(&input, &area, LayoutKind::input, &row_length, &prefixed, &boundary))
    return refused;
  const std::uint32_t described =
      area.descriptor_header_size + std::uint32_t{input.used} * area.descriptor_entry_size;
  // Both sizes go into 16-bit fields below, so 65536 or more is refused before the casts could cut
  // it down.
  if (described > UINT16_MAX || row_length > UINT16_MAX) return rc::bad_argument;
  area.descriptor_transfer_size = static_cast<std::uint16_t>(described);
  void* buffer = nullptr;
  // A descriptor with no variables has a row of 0 bytes; asking for at least 1 still gives a real
  // block.
  if (const Result failure =
          QEL_GETMAIN(MemoryKind::general, std::max<std::uint32_t>(row_length, 1), &buffer))
    return failure;
  area.host_buffer = buffer;
  std::uint16_t host_transfer = 0;
  if (area.row_template) {
    if (const Result failure = QEL_DBDT_BUF_SIZE(&host_transfer, area.row_template.get(), 0)) return failure;
  }
  area.host_transfer_size = host_transfer;
  // This is the length of the row in local form, while the message size counts the encoded length,
  // which may differ.
  host_size = static_cast<std::uint16_t>(row_length);
  descriptor_bytes = area.descriptor_transfer_size;
  size += area.descriptor_transfer_size + area.host_transfer_size;
  return rc::ok;
}

}  // namespace

bool sends_host_variables(MessageType code, const Statement& statement) {
  const bool may = code == request::create_view || code == request::delete_rows || code == request::insert ||
                   code == request::select || code == request::update;
  return may && statement.input.get() != nullptr;
}

bool returns_rows(MessageType code) { return code == request::fetch || code == request::select; }

// Delete, update and execute immediate are checked only if they ask for the current row or give a
// cursor number. An update with cursor 0 and no such flag passes, while a fetch with cursor 0 is
// refused.
bool names_a_bad_cursor(MessageType code, std::uint16_t flags_a, std::int32_t cursor) {
  const bool always = code == request::close || code == request::fetch || code == request::select;
  const bool if_asked =
      code == request::delete_rows || code == request::execute_immediate || code == request::update;
  const bool checked =
      always || (if_asked && ((flags_a & flag(StatementFlag::current_row)) != 0 || cursor != 0));
  return checked && (cursor < 1 || cursor > highest_cursor);
}

// Removes the interaction and frees an answer that has already arrived. It may be called with or
// without the own entry's lock and leaves the lock as it found it; QELIP551 calls it holding the
// lock, QELIP550 does not take it first.
void end_request(DirectoryEntry* own, ICB* icb) QEL_UNCHECKED_LOCKING {
  if (!icb) return;
  const bool held = own && own->lock.held_by_this_thread();
  if (own && !held) QEL_REQ_SEM(&own->lock, forever);
  // Taken out before the interaction block is deleted, because the block must not be read
  // afterwards.
  MessageHeader* answer = icb->flags.has(InteractionFlag::answered) ? icb->answer.get() : nullptr;
  QEL_DEL_ICB(own, icb);
  if (answer) QEL_FREEMAIN(answer);
  if (own && !held) QEL_REL_SEM(&own->lock);
}

extern "C" {

// Besides checking, it stores the code in the block and rewrites the names. QELIP520 and QELIP521
// follow the caller and target pointers without testing them, so this step has to succeed first.
Result QELIP510(ParameterBlock* block, Statement* statement, MessageType code) noexcept {
  if (!block) return msg::no_parameter_block;
  block->type = code;
  if (!statement) return msg::no_statement_block;
  if (!block->caller) return rc::cannot_run_program;
  if (!block->target) return rc::unknown_destination;
  if (!statement->communication) return msg::no_communication_area;
  if (names_a_bad_cursor(code, statement->flags_a, statement->cursor)) return msg::bad_cursor;
  if ((statement->flags_a & (flag(StatementFlag::roll_back) | flag(StatementFlag::reserved_16))) != 0)
    return msg::bad_success_flags;
  const std::uint16_t b = statement->flags_b;
  const std::uint16_t both = flag(StatementFlag::commit) | flag(StatementFlag::roll_back);
  // On failure a statement may ask for a commit or a roll back, but not for both.
  if ((b & flag(StatementFlag::current_row)) != 0 || (b & both) == both) return msg::bad_failure_flags;
  if (needs_handle(code) && statement->handle == 0) return msg::no_connection;
  for (char* name : {statement->first_name.get(), statement->second_name.get()}) {
    if (name && QELIP_ISBLANK(name, 8) == 0) {
      // Changes the name in the caller's own storage, so fill_header later copies the folded form.
      QEL_S2UP(name, 8);
      QEL_NULL_TERM(name, name, 8, FieldForm::blank_filled);
    }
  }
  if (code != request::disconnect && code != request::terminate && statement->mode_48 > 1)
    return msg::bad_mode_48;
  if (code != request::terminate && statement->option > 5) return msg::bad_option;
  return rc::ok;
}

Result QELIP511(ParameterBlock*, Statement* statement, MessageType code,
                std::uint16_t* text_length) noexcept {
  if (!statement || !statement->text) return msg::no_statement_text;
  const char* text = statement->text;
  // Counts the terminating zero, which is sent along with the text.
  const std::size_t length = std::strlen(text) + 1;
  // Caps only the reported value: a text of 70000 bytes reports 65535, while the test below still
  // sees the full length.
  if (text_length) *text_length = static_cast<std::uint16_t>(std::min<std::size_t>(length, UINT16_MAX));
  if (length > longest_statement_text) return msg::text_too_long;
  // Here the text may begin with any verb, so no keyword is looked up.
  if (code == request::execute_immediate) return rc::ok;
  std::string_view rest(text, length - 1);
  // For an empty or all-blank text the search gives npos; the minimum turns that into the text's
  // size, leaving nothing, and no keyword matches.
  rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
  const auto keyword = std::ranges::find(keywords, code, &Keyword::code);
  // Codes without an entry in the table, such as fetch or commit, end here.
  if (keyword == std::end(keywords)) return msg::wrong_keyword;
  if (begins_with(rest, keyword->word)) return rc::ok;
  // The table holds one spelling for each code, so the second form of this statement is tried
  // apart.
  if (code == request::create_index && begins_with(rest, "CREATE UNIQUE INDEX")) return rc::ok;
  return msg::wrong_keyword;
}

Result QELIP512(Statement* statement, MessageType code) noexcept {
  if (!returns_rows(code)) return rc::unknown_body_kind;
  // A fetch sends no host variables, so an input descriptor is refused rather than dropped in
  // silence.
  if (code == request::fetch && statement->input) return msg::fetch_with_input;
  ResultControl* result = statement->result;
  if (!result) return msg::no_result_control;
  // The cast lets one comparison cover both ends: -1 would become 65535 and fail as well.
  if (static_cast<std::uint16_t>(result->mode.get()) > 3) return rc::bad_receive_mode;
  if (!result->buffer) return msg::no_result_buffer;
  if (result->buffer_size < smallest_result_buffer) return msg::result_buffer_too_small;
  if (result->varying_rows > 1) return msg::bad_row_form;
  // The row limit matters only when -1 rows are wanted; with 0 or more it is not looked at.
  if (result->rows_wanted == -1 && (result->row_limit < 1 || result->row_limit > largest_row_limit))
    return msg::bad_row_limit;
  if (result->rows_wanted < -1) return msg::bad_rows_wanted;
  // Cleared only after the last check, so a refused statement leaves the block as it was. QELIP530
  // copies the block into the request with these zeros.
  result->total_size = 0;
  result->first_row = 0;
  result->row_count = 0;
  result->row_length = 0;
  result->varying_from_server = 0;
  return rc::ok;
}

// On success the server's lock is still held, for QELIP521 and QELIP550 to release; the own
// entry's lock is not.
Result QELIP520(ParameterBlock* block, Statement* statement, MessageType code, DirectoryEntry** own,
                DirectoryEntry** server, DirectoryEntry** addressee, ICB** icb,
                std::uint32_t* sequence) noexcept QEL_UNCHECKED_LOCKING {
  *own = *server = *addressee = nullptr;
  *icb = nullptr;
  DirectoryEntry* validated = nullptr;
  // Success leaves the own entry locked, and the interaction block is created under that lock.
  if (const Result failure =
          QEL_VALIDATE(block->caller, block->caller->name, Validation::own_started, own, &validated)) {
    return block->result = failure;
  }
  const bool asynchronous = block->timeout == no_wait;
  if (const Result failure = QEL_CRT_ICB(*own, icb, asynchronous ? 1 : 0)) {
    QEL_REL_SEM(&(*own)->lock);
    return failure;
  }
  QEL_GEN_SEQ(sequence);
  (*icb)->sequence = *sequence;
  block->sequence = *sequence;
  // A caller that does not wait gets its answer later, so the interaction itself records the
  // statement it belongs to.
  if (asynchronous) {
    (*icb)->type = code;
    (*icb)->record = statement;
    (*icb)->expected_size = sizeof(SqlHeader);
  }
  // Released before the server is looked up, so that this path does not hold one entry's lock
  // while asking for the other's.
  QEL_REL_SEM(&(*own)->lock);
  if (const Result failure =
          QEL_VALIDATE(block->target, block->target->name, Validation::database, server, addressee)) {
    // Takes the own lock again for itself, since it was released above.
    end_request(*own, *icb);
    *icb = nullptr;
    return failure;
  }
  return rc::ok;
}

Result QELIP521(ParameterBlock* block, Statement* statement, MessageType code, std::uint16_t text_length,
                DirectoryEntry* own, DirectoryEntry* server, DirectoryEntry* addressee, ICB* icb,
                MessageHeader** message, std::uint16_t* host_size, std::uint16_t* descriptor_bytes,
                std::uint32_t* data_size, ConversionArea* area) noexcept QEL_UNCHECKED_LOCKING {
  // The server's lock goes first, because end_request takes the own entry's lock. After a failure
  // the caller must use neither the interaction nor the server entry's protection.
  const auto fail = [&](Result failure) QEL_UNCHECKED_LOCKING {
    QEL_REL_SEM(&server->lock);
    end_request(own, icb);
    return failure;
  };
  *message = nullptr;
  *host_size = *descriptor_bytes = 0;
  *data_size = 0;
  // Set beforehand because the result of the lookup is not tested: if the call leaves it alone,
  // the target counts as having the local representation.
  std::uint16_t representation = own_representation;
  QEL_RESOLVE_RES(block->target->name, nullptr, &representation, nullptr);
  *area = {};
  const bool foreign = representation != own_representation;
  if (foreign) {
    if (const Result failure = QEL_DBDT_INIT(area)) return fail(failure);
  }
  area->representation = representation;
  area->server = server;
  area->own = own;
  area->icb = icb;

  std::uint32_t size = 0, pad = 0;
  if (foreign) {
    if (const Result failure =
            size_for_transfer(*statement, code, text_length, *area, *host_size, *descriptor_bytes, size))
      return fail(failure);
  } else {
    size = sizeof(SqlHeader) + text_length + text_pad(text_length);
    if (returns_rows(code)) size += sizeof(ResultControl);
    if (sends_host_variables(code, *statement)) {
      SqlDescriptor& input = *statement->input;
      std::uint32_t row_length = 0;
      std::uint16_t prefixed = 0, boundary = 1;
      if (const Result refused =
              QEL_DB_CHKDATA(&input, area, LayoutKind::input, &row_length, &prefixed, &boundary))
        return fail(refused);
      *descriptor_bytes = static_cast<std::uint16_t>(descriptor_size(input.used));
      *host_size = static_cast<std::uint16_t>(row_length);
      size += *descriptor_bytes;
      // Brings the row to its boundary: with 70 bytes before it and a boundary of 4, the pad is 2
      // and the row starts at 72. QELIP540 adds the same pad from the area.
      if (size % boundary != 0) pad = boundary - size % boundary;
      size += row_length;
    }
  }
  area->host_pad = static_cast<std::uint16_t>(pad);
  *data_size = size + pad;

  // The work area is detached while the header is built and put back before the result is tested,
  // so the caller's block has it again on both paths.
  const Far<TemplateOptions> work_area = block->work_area;
  block->work_area = nullptr;
  const Result built = QEL_BLDHDR(message, code, addressee, block, *data_size, nullptr);
  block->work_area = work_area;
  if (built) return fail(built);
  reinterpret_cast<SqlHeader*>(data_part(*message))->length = *data_size;
  // The receiver converts only messages that carry this flag; without it QEL_DBDT_NEWRWA returns
  // them unchanged.
  if (foreign) (*message)->form.set(FormFlag::transfer);
  return rc::ok;
}

// Releases nothing when encoding fails: the message, the interaction and the server's lock remain
// the caller's to clean up.
Result QELIP530(Statement* statement, MessageType code, std::uint16_t text_length, MessageHeader* message,
                ConversionArea* area) noexcept {
  std::byte* part = data_part(message);
  if (area && area->active != 0) {
    // Built in the area, and encoded once the parts behind it have their offsets.
    auto& header = *static_cast<SqlHeader*>(area->header_area.get());
    // Clearing matters beyond this step: QELIP540 reads a zero text or result control offset as a
    // part that is absent.
    header = {};
    header.length = message->data_part_length();
    fill_header(header, *statement, code);
    std::uint32_t at = area->header_size;
    if (text_length != 0) {
      header.text_length = area->text_size;
      header.text = at;
      if (const Result failure =
              encode_with(area->text_template.get(), statement->text.get(), part + at, area->text_size))
        return failure;
      at += area->text_size + area->text_pad;
    }
    if (returns_rows(code)) {
      header.result_control = at;
      if (const Result failure = encode_with(area->result_control_elements.get(), statement->result.get(),
                                             part + at, area->result_control_size))
        return failure;
    }
    // If host variables follow, QELIP540 encodes this header again once it knows their offsets.
    return encode_with(area->header_elements.get(), &header, part, area->header_size);
  }
  auto& header = *reinterpret_cast<SqlHeader*>(part);
  fill_header(header, *statement, code);
  std::uint32_t at = sizeof(SqlHeader);
  if (text_length != 0) {
    header.text_length = text_length;
    header.text = at;
    std::memcpy(part + at, statement->text.get(), text_length);
    at += text_length + text_pad(text_length);
  }
  if (returns_rows(code)) {
    std::memcpy(part + at, statement->result.get(), sizeof(ResultControl));
    header.result_control = at;
  }
  return rc::ok;
}

// Runs after QELIP530, whose header offsets tell it where the last part ends, and needs a
// statement with an input descriptor.
Result QELIP540(Statement* statement, MessageHeader* message, ConversionArea* area) noexcept {
  std::byte* part = data_part(message);
  const SqlDescriptor& input = *statement->input;
  // The entries are built apart, so the caller's descriptor keeps its addresses while the request
  // carries offsets.
  std::vector<DescriptorEntry> sent(input.used);
  if (area && area->active != 0) {
    auto& header = *static_cast<SqlHeader*>(area->header_area.get());
    std::uint32_t at = area->header_size;
    if (header.text != 0) at = header.text + area->text_size + area->text_pad;
    // The result control block lies behind the text, so its end wins over the one found just
    // before.
    if (header.result_control != 0) at = header.result_control + area->result_control_size;
    header.descriptor = at;
    SqlDescriptor head = input;
    head.size = descriptor_size(input.used);
    // Only the used entries are sent, so the copy must not claim the room for more that the
    // caller's descriptor may have.
    head.provided = input.used;
    if (const Result failure = encode_with(area->descriptor_header_elements.get(), &head, part + at,
                                           area->descriptor_header_size))
      return failure;
    at += area->descriptor_header_size;
    auto* row = static_cast<std::byte*>(area->host_buffer.get());
    // Has to come before the entries are encoded, because it is what fills them.
    fill_row(input, row, sent.data());
    for (const DescriptorEntry& entry : sent) {
      if (const Result failure = encode_with(area->descriptor_entry_elements.get(), &entry, part + at,
                                             area->descriptor_entry_size))
        return failure;
      at += area->descriptor_entry_size;
    }
    header.data = at;
    if (area->row_template) {
      if (const Result failure =
              encode_with(area->row_template.get(), row, part + at, area->host_transfer_size))
        return failure;
    }
    // Replaces the header that QELIP530 encoded, now with the offsets of the descriptor and the
    // data.
    return encode_with(area->header_elements.get(), &header, part, area->header_size);
  }
  auto& header = *reinterpret_cast<SqlHeader*>(part);
  std::uint32_t at = sizeof(SqlHeader);
  if (header.text != 0) at = header.text + header.text_length + text_pad(header.text_length);
  if (header.result_control != 0) at = header.result_control + sizeof(ResultControl);
  const std::uint32_t size = descriptor_size(input.used);
  header.descriptor = at;
  auto& copy = *reinterpret_cast<SqlDescriptor*>(part + at);
  std::memcpy(&copy, &input, sizeof(SqlDescriptor));
  copy.size = size;
  copy.provided = input.used;
  // The pad lies between descriptor and row, so a change in the order or size of the parts here
  // must be made in QELIP521 too.
  const std::uint32_t data = at + size + area->host_pad;
  header.data = data;
  fill_row(input, part + data, sent.data());
  std::memcpy(copy.entries(), sent.data(), sent.size() * sizeof(DescriptorEntry));
  return rc::ok;
}

// Gives up the server's lock in either case. Once queued, the message is no longer this side's to
// free; if queueing fails, both message and interaction are gone on return.
Result QELIP550(ParameterBlock*, Statement*, MessageType, DirectoryEntry* own, DirectoryEntry* server,
                ICB* icb, MessageHeader* message) noexcept QEL_UNCHECKED_LOCKING {
  message->MSGFLAGS.set(MessageFlag::answer_wanted);
  const Result queued = QEL_ADDMSG(message, server);
  QEL_REL_SEM(&server->lock);
  if (queued) {
    QEL_FREEMAIN(message);
    end_request(own, icb);
  }
  return queued;
}

// On success it returns with the own entry's lock held and the interaction still in place, so the
// caller has to end both. On failure both are already dealt with here.
Result QELIP551(ParameterBlock* block, Statement*, MessageType, DirectoryEntry* own, DirectoryEntry*,
                ICB* icb, MessageHeader*, MessageHeader** answer) noexcept QEL_UNCHECKED_LOCKING {
  *answer = nullptr;
  // The result of the wait is not used; the flags, read under the lock, decide what happened.
  DosSemWait(&icb->pending, block->timeout);
  QEL_REQ_SEM(&own->lock, forever);
  // An answer that has come wins over a time-out that ended the wait at the same moment.
  if (!icb->flags.has(InteractionFlag::answered)) {
    const Result failure = icb->flags.has(InteractionFlag::cancelled) ? rc::cancelled : rc::timed_out;
    // Called with the lock held, so it does not release it; the next line does.
    end_request(own, icb);
    QEL_REL_SEM(&own->lock);
    return failure;
  }
  *answer = icb->answer;
  return rc::ok;
}

}  // extern "C"

}  // namespace qel::sql
