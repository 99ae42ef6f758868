// SQL for application programs (QELCLS04): one entry point per statement, each of which sends one request
// to the database server QELDBR00 and takes its answer apart into the caller's blocks.
//
// The caller owns every block that it passes: the parameter block, the statement block and what that points
// at. A call uses them only while it runs, except that a request sent without waiting (time-out 0) keeps
// the statement block's address until a receive (receive mode 3) collects its answer.
#pragma once

#include "qel/request.h"

namespace qel::sql {

// The statement requests, in the alphabetical order of their names, and the status request.
namespace request {
inline constexpr MessageType alter{203}, close{204}, comment{205}, commit{206}, connect{207},
    create_index{208}, create_table{209}, create_view{210}, delete_rows{211}, disconnect{212}, drop{213},
    execute_immediate{214}, fetch{215}, grant{216}, insert{217}, lock{218}, revoke{219}, rollback{220},
    select{221}, terminate{222}, update{223}, status{224};
inline constexpr std::uint16_t first = 203, last_statement = 223;
}  // namespace request

inline constexpr bool is_statement(MessageType type) {
  return number_of(type) >= request::first && number_of(type) <= request::last_statement;
}

// A character or graphic value's subtype.
enum class Subtype : std::uint16_t { characters = 0, bytes = 1 };

// The host-variable types; the odd twin of each (code + 1) is nullable.
namespace type {
inline constexpr std::uint16_t date = 384, time = 388, timestamp = 392, varchar = 448, fixed_char = 452,
                               long_varchar = 456, terminated_char = 460, vargraphic = 464,
                               fixed_graphic = 468, long_vargraphic = 472, short_string = 476, floating = 480,
                               decimal = 484, integer = 496, smallint = 500;
inline constexpr std::uint16_t nullable = 1;
inline constexpr std::uint16_t base(std::uint16_t code) { return code & ~nullable; }
}  // namespace type

struct SqlDescriptor;

// One host variable or result column.
struct DescriptorEntry {
  U16 type;
  U16 length;  // a decimal's precision in the low byte and scale in the high
  Far<void> data;
  Far<I16> indicator;
  U16 name_length;  // a result column's name
  Text<30> name;
  U16 subtype;
};
QEL_ASSERT_SIZE(DescriptorEntry, 46);
QEL_ASSERT_OFFSET(DescriptorEntry, name_length, 12);
QEL_ASSERT_OFFSET(DescriptorEntry, subtype, 44);

// The descriptor area: this header and its entries, which follow it.
struct SqlDescriptor {
  Bytes<8> reserved_0;
  U32 size;  // 16 + 46 per entry provided
  U16 provided;
  U16 used;

  DescriptorEntry* entries() { return reinterpret_cast<DescriptorEntry*>(this + 1); }
  const DescriptorEntry* entries() const { return reinterpret_cast<const DescriptorEntry*>(this + 1); }
};
QEL_ASSERT_SIZE(SqlDescriptor, 16);

inline constexpr std::uint32_t descriptor_size(std::uint32_t entries) {
  return sizeof(SqlDescriptor) + entries * sizeof(DescriptorEntry);
}

// What the server says of the statement.
struct CommunicationArea {
  Text<8> eyecatcher;
  U32 size;
  I32 sql_code;  // 0, no_more_rows, or negative for an error
  U16 message_length;
  Text<70> message;
  Text<8> reserved_88;
  U32 counts[2];
  U32 rows_changed;
  U32 more_counts[3];
  Text<16> reserved_120;
};
QEL_ASSERT_SIZE(CommunicationArea, 136);
QEL_ASSERT_OFFSET(CommunicationArea, sql_code, 12);
QEL_ASSERT_OFFSET(CommunicationArea, rows_changed, 104);
inline constexpr std::int32_t no_more_rows = 100;

// What QEL_RECEIVE-like receives of a result do with one that is larger than the buffer.
enum class ResultMode : std::uint16_t { keep = 0, cut = 1, discard = 2, collect = 3 };

// The result control block of SELECT and FETCH.
struct ResultControl {
  Far<void> buffer;  // receives the output descriptor and the rows
  U16 buffer_size;
  U16 varying_rows;
  U32 row_limit;    // when rows_wanted is -1
  I32 rows_wanted;  // -1: up to row_limit; 0: the descriptor only
  Field<ResultMode> mode;
  U16 total_size;  // what the result needs, descriptor, pad and rows
  U32 first_row;   // offset in the buffer
  U16 row_count;
  U16 row_length;
  U16 varying_from_server;
  Bytes<26> carried;
};
QEL_ASSERT_SIZE(ResultControl, 56);
QEL_ASSERT_OFFSET(ResultControl, mode, 16);
QEL_ASSERT_OFFSET(ResultControl, first_row, 20);
QEL_ASSERT_OFFSET(ResultControl, carried, 30);
inline constexpr std::uint16_t smallest_result_buffer = 62;
inline constexpr std::uint32_t largest_row_limit = 59'646;

// The statement block: the second argument of every entry point.
struct Statement {
  U32 handle;  // the connection; from the server's answers
  I32 cursor;  // 1 to 64
  Far<SqlDescriptor> input;
  Far<CommunicationArea> communication;
  Far<ResultControl> result;
  Far<const char> text;  // zero-ended
  U16 flags_a;           // what the server does after success
  U16 flags_b;           // and after failure
  Far<char> first_name;  // 8 characters; both names are upper-cased in place
  Far<char> second_name;
  U16 option;
  U16 server_word_38;
  U32 server_word_40;
  U16 server_word_44;
  U16 server_word_46;
  U16 mode_48;
};
QEL_ASSERT_SIZE(Statement, 50);
QEL_ASSERT_OFFSET(Statement, flags_a, 24);
QEL_ASSERT_OFFSET(Statement, option, 36);
QEL_ASSERT_OFFSET(Statement, mode_48, 48);

// Bits of the flag words.
enum class StatementFlag : std::uint16_t {
  current_row = 0x01,  // word A: work on the cursor's current row
  commit = 0x02,
  disconnect = 0x04,
  roll_back = 0x08,
  reserved_16 = 0x10,
};
inline constexpr std::uint16_t flag(StatementFlag bit) { return static_cast<std::uint16_t>(bit); }
inline constexpr std::uint16_t carried_bit_67 = 0x08;  // of the high byte of server_word_46

// The first 100 bytes of a request's and an answer's data part. A request's offsets count from the data
// part; a local answer's from the start of the message.
struct SqlHeader {
  U32 length;  // of the data part, this word included
  U32 handle;
  I32 cursor;
  U32 descriptor;
  U32 data;  // host-variable data, or an answer's rows
  U32 communication;
  U32 result_control;
  U16 flags_a;
  U16 flags_b;
  Text<8> first_name;
  Bytes<8> second_name;  // scrambled
  U16 mode_48;
  U16 text_length;  // with its zero
  U32 text;
  U16 option;
  U16 server_word_58;
  U32 server_word_60;
  U16 server_word_64;
  U8 server_byte_66;
  U8 server_byte_67;
  Bytes<32> reserved_68;
};
QEL_ASSERT_SIZE(SqlHeader, 100);
QEL_ASSERT_OFFSET(SqlHeader, first_name, 32);
QEL_ASSERT_OFFSET(SqlHeader, mode_48, 48);
QEL_ASSERT_OFFSET(SqlHeader, text, 52);
QEL_ASSERT_OFFSET(SqlHeader, server_byte_67, 67);

inline constexpr std::uint16_t longest_statement_text = 8'092;  // with its zero
inline constexpr std::int32_t highest_cursor = 64;

// The conversion work area of one request. Conversion to the transfer form is active when `active` is 1.
struct ConversionArea {
  Far<void> row_template;
  Far<void> text_template;
  Far<const void> header_elements;
  Far<const void> result_control_elements;
  Far<const void> descriptor_header_elements;
  Far<const void> descriptor_entry_elements;
  Far<const void> communication_elements;
  Far<void> header_area;
  Far<void> host_buffer;
  U16 header_size;
  U16 text_size;
  U16 text_pad;
  U16 result_control_size;
  U16 communication_size;
  U16 descriptor_transfer_size;
  U16 descriptor_header_size;
  U16 descriptor_entry_size;
  U16 host_transfer_size;
  U16 row_template_size;
  U16 active;
  U16 host_pad;
  U16 representation;
  Far<DirectoryEntry> server;
  Far<DirectoryEntry> own;
  Far<ICB> icb;
  U16 graphic;
  U16 entry_size;
};
QEL_ASSERT_SIZE(ConversionArea, 78);
QEL_ASSERT_OFFSET(ConversionArea, active, 56);
QEL_ASSERT_OFFSET(ConversionArea, server, 62);
QEL_ASSERT_OFFSET(ConversionArea, entry_size, 76);

// What QEL_DB_CHKDATA is asked for.
enum class LayoutKind : std::uint16_t { answer_rows = 0, input = 1, input_unchecked = 2, server_side = 3 };

// QEL_DB_SRT's request: what the database server is asked about its connections.
enum class StatusFunction : std::uint16_t { end_connections = 0, connections = 1, database = 2 };

struct StatusRequest {
  Far<void> buffer;
  U16 buffer_size;
  Field<ResultMode> mode;
  Field<StatusFunction> function;
  U16 name_count;  // of the 8-character names that follow
  RESNAME first;
  Bytes<1> first_end;
  RESNAME second;
  Bytes<1> second_end;

  const char* names() const { return reinterpret_cast<const char*>(this + 1); }
};
QEL_ASSERT_SIZE(StatusRequest, 48);
QEL_ASSERT_OFFSET(StatusRequest, first, 12);
QEL_ASSERT_OFFSET(StatusRequest, second, 30);

// The same from its function on, as the request message carries it after its length word.
struct StatusBody {
  Field<StatusFunction> function;
  U16 name_count;
  RESNAME first;
  Bytes<1> first_end;
  RESNAME second;
  Bytes<1> second_end;
};
QEL_ASSERT_SIZE(StatusBody, 40);
inline constexpr std::size_t status_name_size = 8;

// The answer's data: a count, a word, and the rows.
struct StatusAnswerHead {
  U16 count;
  U16 reserved_2;
};

// A row of function 1: one connection.
struct ConnectionRow {
  Bytes<12> reserved_0;
  U16 open_cursors;
  U16 in_unit_of_work;
  U32 handle;
  Bytes<52> reserved_20;
  TerminatedName owner;
  Bytes<110> reserved_90;
};
QEL_ASSERT_SIZE(ConnectionRow, 200);
QEL_ASSERT_OFFSET(ConnectionRow, handle, 16);
QEL_ASSERT_OFFSET(ConnectionRow, owner, 72);

// The row of function 2: the database.
struct DatabaseRow {
  Text<64> path;
  U32 connections;
  U32 kilobytes;
  Text<200> reserved_72;
};
QEL_ASSERT_SIZE(DatabaseRow, 272);

extern "C" {

// Asks the database server about its connections, or ends some of them.
Result QEL_DB_SRT(ParameterBlock* block, StatusRequest* request) noexcept;
// Takes the answer of a status request sent without waiting; the caller holds the own lock.
void QEL_DBUT_RRECV(ParameterBlock* block, StatusRequest* request, DirectoryEntry* own) noexcept;

// The statements. Each returns the result that it also leaves in the parameter block.
Result QEL_DB_ALTER(ParameterBlock* block, Statement* statement) noexcept;
Result QEL_DB_CLOSE(ParameterBlock* block, Statement* statement) noexcept;
Result QEL_DB_COMMENT(ParameterBlock* block, Statement* statement) noexcept;
Result QEL_DB_COMMIT(ParameterBlock* block, Statement* statement) noexcept;
Result QEL_DB_CONNECT(ParameterBlock* block, Statement* statement) noexcept;
Result QEL_DB_CREATE_INDEX(ParameterBlock* block, Statement* statement) noexcept;
Result QEL_DB_CREATE_TABLE(ParameterBlock* block, Statement* statement) noexcept;
Result QEL_DB_CREATE_VIEW(ParameterBlock* block, Statement* statement) noexcept;
Result QEL_DB_DELETE(ParameterBlock* block, Statement* statement) noexcept;
Result QEL_DB_DISCONNECT(ParameterBlock* block, Statement* statement) noexcept;
Result QEL_DB_DROP(ParameterBlock* block, Statement* statement) noexcept;
Result QEL_DB_EXECIMM(ParameterBlock* block, Statement* statement) noexcept;
Result QEL_DB_FETCH(ParameterBlock* block, Statement* statement) noexcept;
Result QEL_DB_GRANT(ParameterBlock* block, Statement* statement) noexcept;
Result QEL_DB_INSERT(ParameterBlock* block, Statement* statement) noexcept;
Result QEL_DB_LOCK(ParameterBlock* block, Statement* statement) noexcept;
Result QEL_DB_REVOKE(ParameterBlock* block, Statement* statement) noexcept;
Result QEL_DB_ROLLBACK(ParameterBlock* block, Statement* statement) noexcept;
Result QEL_DB_SELECT(ParameterBlock* block, Statement* statement) noexcept;
Result QEL_DB_TERMINATE(ParameterBlock* block, Statement* statement) noexcept;
Result QEL_DB_UPDATE(ParameterBlock* block, Statement* statement) noexcept;

// The steps that the statements are made of, for programs that build their own.
Result QELIP510(ParameterBlock* block, Statement* statement, MessageType code) noexcept;
Result QELIP511(ParameterBlock* block, Statement* statement, MessageType code,
                std::uint16_t* text_length) noexcept;
Result QELIP512(Statement* statement, MessageType code) noexcept;
Result QELIP520(ParameterBlock* block, Statement* statement, MessageType code, DirectoryEntry** own,
                DirectoryEntry** server, DirectoryEntry** addressee, ICB** icb,
                std::uint32_t* sequence) noexcept;
Result QELIP521(ParameterBlock* block, Statement* statement, MessageType code, std::uint16_t text_length,
                DirectoryEntry* own, DirectoryEntry* server, DirectoryEntry* addressee, ICB* icb,
                MessageHeader** message, std::uint16_t* host_size, std::uint16_t* descriptor_bytes,
                std::uint32_t* data_size, ConversionArea* area) noexcept;
Result QELIP530(Statement* statement, MessageType code, std::uint16_t text_length, MessageHeader* message,
                ConversionArea* area) noexcept;
Result QELIP540(Statement* statement, MessageHeader* message, ConversionArea* area) noexcept;
Result QELIP550(ParameterBlock* block, Statement* statement, MessageType code, DirectoryEntry* own,
                DirectoryEntry* server, ICB* icb, MessageHeader* message) noexcept;
Result QELIP551(ParameterBlock* block, Statement* statement, MessageType code, DirectoryEntry* own,
                DirectoryEntry* server, ICB* icb, MessageHeader* message, MessageHeader** answer) noexcept;
Result QELIP531(ParameterBlock* block, Statement* statement, MessageType code, DirectoryEntry* own, ICB* icb,
                MessageHeader* answer, ConversionArea* area) noexcept;
Result QELIP541(Statement* statement, DirectoryEntry* own, ICB* icb, MessageHeader* answer,
                ConversionArea* area) noexcept;
Result QELIP560(ParameterBlock* block, DirectoryEntry** own, DirectoryEntry** addressee, ICB** icb,
                MessageHeader** answer) noexcept;
Result QELIP561(ParameterBlock* block, Statement* statement, MessageType code, DirectoryEntry* own, ICB* icb,
                MessageHeader* answer) noexcept;

// Host variables: their kinds, layout and NULL substitutes.
std::uint16_t QEL_DB_CHKNULL(std::uint16_t type) noexcept;
std::uint16_t QEL_DB_PREFIX(std::uint16_t type) noexcept;
std::uint16_t QEL_DB_BOUNDARY(std::uint16_t type, std::uint16_t length, std::uint16_t wide) noexcept;
Result QEL_DB_VALTYPE(std::uint16_t type, std::uint16_t representation) noexcept;
std::uint16_t QEL_DB_CHKTYPE(std::uint16_t type, std::uint16_t bytes, std::uint16_t* element_type,
                             std::uint16_t* element_count, std::uint16_t* element_repeat,
                             std::uint16_t subtype) noexcept;
std::uint16_t QEL_DB_ALIGN(std::uint16_t type, std::uint32_t offset, std::uint16_t length, std::uint16_t wide,
                           std::uint16_t* indicator_pad, std::uint16_t* data_pad,
                           std::uint16_t* prefix) noexcept;
Result QEL_DB_CHKDATA(SqlDescriptor* descriptor, ConversionArea* area, LayoutKind kind,
                      std::uint32_t* row_length, std::uint16_t* prefixed, std::uint16_t* boundary) noexcept;
std::uint16_t QEL_DB_SETVAR(SqlDescriptor* descriptor, std::uint32_t base, std::uint16_t entry_size) noexcept;
void QEL_DB_DEFTYPE(std::uint16_t type, std::uint16_t length, std::uint16_t subtype, void* target) noexcept;
Result QEL_DBDT_INIT(ConversionArea* area) noexcept;
// Takes the templates of the request and answer parts and marks the area active; QEL_DBDT_FREE gives back
// what it holds.
Result QEL_DBDT_INIT(ConversionArea* area) noexcept;
Result QEL_DBDT_FREE(ConversionArea* area) noexcept;
// The transfer size of a template's data.
Result QEL_DBDT_BUF_SIZE(std::uint16_t* size, const void* elements, std::uint16_t mode) noexcept;
// For a server: replaces a request that came in the transfer form by one in the local form, whose offsets
// count from the start of the message. Other messages in the local form, starts and acknowledgements stay
// as they are; another kind of message gives rc::not_served. `entry_template`, when not null, describes a
// descriptor entry. A failure leaves the message as it was.
Result QEL_DBDT_NEWRWA(MessageHeader** message, ConversionArea* area, const void* entry_template) noexcept;
// Scrambles a field of up to 21 characters for sending (direction 0), or unscrambles one.
Result QEL_DENCRYPT(const void* input, std::uint16_t length, void* output, std::uint16_t direction) noexcept;

}  // extern "C"

}  // namespace qel::sql
