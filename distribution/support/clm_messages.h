// The messages of file and library distribution, and the two records that its programs keep in transaction
// queues. A message is the data of a data message (type 3, or 10 when its sender waits) and begins with a
// four-letter code that says which record it is. Text fields are blank-filled, never zero-ended.
#pragma once

#include <optional>

#include "qel/fields.h"
#include "qel/names.h"
#include "qel/record_template.h"

namespace qel::distribution {

using Code = Text<4>;
using FileField = Text<84>;
using ResourceName = Text<18>;  // a RESNAME with room for its terminator
using MemberName = Text<8>;
using LongMemberName = Text<36>;
using Node9 = Text<9>;  // a node name as the library table keys it

namespace code {
inline constexpr std::string_view move = "LMUT";
inline constexpr std::string_view table = "LMRT";
inline constexpr std::string_view verify = "LMVR";
inline constexpr std::string_view file_request = "DSRP";
inline constexpr std::string_view member_request = "LMDR";
inline constexpr std::string_view file_transfer = "DSDR";
inline constexpr std::string_view file_delete = "SFDR";
inline constexpr std::string_view member_block = "LMDS";
inline constexpr std::string_view file_block = "DSDS";
inline constexpr std::string_view delete_answer = "SFDA";
}  // namespace code

// The header of the requests LMUT, LMRT, LMVR and DSRP.
struct RequestHeader {
  Code code;
  U16 length;
  I16 request_number;
  Text<4> function;
  I16 result;
  ResourceName reply_to;  // the resource to answer; an answer carries the answering resource's name here
};
QEL_ASSERT_SIZE(RequestHeader, 32);

// LMUT: the move utility asks the requester to update a member (UPDT) or to carry out a waiting update
// (PREQ); the requester answers UACK, PACK and TACK.
struct MoveRequest {
  RequestHeader header;
  MemberName member;
  FileField file;
  Text<4> level_1;
  Text<8> level_2;
  Text<8> level_3;
  I16 update_number;  // PREQ: the request number of the UPDT whose transfer is wanted
};
QEL_ASSERT_SIZE(MoveRequest, 146);
QEL_ASSERT_OFFSET(MoveRequest, level_1, 124);
QEL_ASSERT_OFFSET(MoveRequest, update_number, 144);

// LMRT: the table utility asks the library controller to add or delete a record.
struct TableRequest {
  RequestHeader header;
  MemberName member;
  LongMemberName long_member;
  FileField file;
  Node9 record_head;  // the first field of the library table record
  Node9 node;
  ResourceName server;
  Text<8> message_identifier;
  ResourceName notify;
};
QEL_ASSERT_SIZE(TableRequest, 222);
QEL_ASSERT_OFFSET(TableRequest, record_head, 160);
QEL_ASSERT_OFFSET(TableRequest, notify, 204);

// LMVR: the verify utility asks the library controller for a member's levels.
struct VerifyRequest {
  RequestHeader header;
  LongMemberName long_member;
  MemberName member;
  Node9 node;
  Text<4> central_level_1;
  Text<8> central_level_2;
  Text<8> central_level_3;
  Text<4> definition_level_1;
  Text<8> definition_level_2;
  Text<8> definition_level_3;
};
QEL_ASSERT_SIZE(VerifyRequest, 125);
QEL_ASSERT_OFFSET(VerifyRequest, central_level_1, 85);
QEL_ASSERT_OFFSET(VerifyRequest, definition_level_1, 105);

// DSRP: a file from the server's node to this one, asked of the requester.
struct FileRequest {
  RequestHeader header;
  ResourceName server;
  FileField source;
  FileField target;
  I32 block_timeout;  // ms; 0: the requester's own
};
QEL_ASSERT_SIZE(FileRequest, 222);
QEL_ASSERT_OFFSET(FileRequest, target, 134);

// The kinds of thing that a transfer asks for.
enum class RequestKind : std::int16_t { long_member = 1, member = 2, file = 3 };

// The header of every transfer message, to the server and from it.
struct TransferHeader {
  Code code;
  U16 length;
  I16 transfer;  // the requester's number, echoed in every block
  Field<RequestKind> kind;
  FileField file;  // a file specification, or the member's name left-aligned
};
QEL_ASSERT_SIZE(TransferHeader, 94);

// LMDR, DSDR and SFDR.
struct TransferRequest {
  TransferHeader header;
  U16 largest_message;  // the requester's buffer
  ResourceName answer_to;
  I32 block_timeout;  // ms that each block waits for its answer
};
QEL_ASSERT_SIZE(TransferRequest, 118);

// An LMDS or DSDS block; its data follow. Also the 100-byte answer (LMDS, DSDS, SFDA) that refuses a
// request or answers an SFDR, where `number` is the underlying result and one zero byte follows.
struct BlockHeader {
  TransferHeader header;
  U16 number;
  U16 status;
};
QEL_ASSERT_SIZE(BlockHeader, 98);

inline constexpr std::size_t answer_length = 100;
// The data of block 0: the member's three levels at the server.
inline constexpr std::size_t levels_length = 20;

// A library table record, keyed by node, member and kind.
struct TableRecord {
  Node9 head;
  Node9 node;
  MemberName member;
  Field<char> kind;
  Field<char> mark;
  ResourceName server;
  FileField file;
  Text<4> level_1;
  Text<8> level_2;
  Text<8> level_3;
  Text<8> date;
  Text<8> time;
  I16 count_1;
  I16 count_2;
  I16 count_3;
  I16 update_number;  // of the UPDT that made a kind T record
  Text<8> message_identifier;
  ResourceName notify;  // kind D: whom an update is told to; kind T: who sent the UPDT
};
QEL_ASSERT_SIZE(TableRecord, 200);
QEL_ASSERT_OFFSET(TableRecord, level_1, 130);
QEL_ASSERT_OFFSET(TableRecord, update_number, 172);
QEL_ASSERT_OFFSET(TableRecord, notify, 182);

inline constexpr std::size_t table_key_offset = offsetof(TableRecord, node);
inline constexpr std::size_t table_key_length = 18;

enum class RecordKind : char { central = 'C', definition = 'D', transfer = 'T' };

// A member record, which gives a long member name its short one.
struct MemberRecord {
  Node9 node;
  LongMemberName long_member;
  Field<char> mark;
  MemberName member;
};
QEL_ASSERT_SIZE(MemberRecord, 54);

inline constexpr std::size_t member_key_length = 45;

// Blank the last byte of each text field, where a sender may have left its terminator.
void end_text_fields(TableRecord& record);
void end_text_fields(MoveRequest& request);
void end_text_fields(FileRequest& request);
void end_text_fields(TransferRequest& request);
void end_text_fields(TransferHeader& header);

// The length that a message of `code` has, or nothing for the blocks, whose length is what arrived.
std::optional<std::size_t> length_of(const Code& code);

// Turns the text fields of the message into blank-filled fields that end on a whole character, and sets its
// length field. False for a message shorter than its code's length, which is left as it is.
bool CLM_NORMALIZE(ByteSpan message);

// The template of each kind of message, for a partner of another representation. Null for an unknown code.
const Template* template_for(const Code& code);

}  // namespace qel::distribution
