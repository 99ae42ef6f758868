// Transactions between application programs (QELCLS07): the errors that its calls report, the
// configuration and trace files of a program, and the small frame of a transaction program: its resource,
// the addresses of its data areas, a path of steps, and a text file read into an array.
//
// Every process that loads the library has data of its own: error state, trace level and position, data
// words and path state. A thread's last error is its own.
#pragma once

#include <cstdio>

#include "qel/request.h"

namespace qel::transaction {

// The type of a transaction request; its answer is the reply.
inline constexpr MessageType transaction_request{300};

// Where an error comes from.
enum class Category : std::uint16_t {
  none = 0,
  check = 1,  // of the transaction block and its file lists
  failed_receive = 3,
  library = 5,       // the library's own
  core = 6,          // of a core service or of the transaction server
  distribution = 7,  // of the distribution requester or server
};

// The numbers of the library's own errors (category library).
namespace local_error {
inline constexpr std::uint32_t config_not_opened = 1, no_current_directory = 2, array_too_small = 3,
                               not_in_file_list = 4, unknown_key = 5, no_line_buffer = 6, path_length = 9,
                               path_memory = 10, path_search = 11, trace_open = 12, trace_write = 13,
                               trace_seek = 14, trace_close = 15, statement_memory = 20, empty_statement = 21,
                               result_copy = 22;
}

// The flags of a transaction block.
namespace flag {
inline constexpr std::uint8_t own_names = 0x01;         // input files keep their names on the server's node
inline constexpr std::uint8_t delete_input = 0x02;      // at this node's distribution server, afterwards
inline constexpr std::uint8_t delete_responses = 0x04;  // at the server node's, once fetched
inline constexpr std::uint8_t files_in_place = 0x08;    // the input files are on the server's node already
inline constexpr std::uint8_t names_only = 0x10;        // response files are named as given, not fetched
inline constexpr std::uint8_t files_only = 0x20;        // no transaction message follows the files
inline constexpr std::uint8_t one_way = 0x40;           // when the parameter block wants no answer
inline constexpr std::uint8_t binary = 0x80;            // files travel without text conversion
}  // namespace flag

// What TXECREATERESPFILENAME reads: the base of the name, zero-ended.
struct ResponseNameRecord {
  Bytes<16> reserved_0;
  Text<9> base;
};
QEL_ASSERT_OFFSET(ResponseNameRecord, base, 16);

// Added to a data type of the transaction block.
inline constexpr std::int16_t data_type_flag = 0x40;

// The numbers of category check that the reply's response files can give.
namespace check_error {
inline constexpr std::uint32_t input_count = 15, too_many_responses = 17, response_not_listed = 18,
                               name_too_long = 19;
}

// The transaction block; the library reads and writes only the fields that its calls name.
struct TransactionBlock {
  I32 value;
  Far<const void> input;
  Far<const char> input_files;
  Far<char> output;  // the reply data, or after an error its text
  Far<char> output_files;
  U32 input_length;
  U32 output_size;
  I32 error_detail;
  Field<Category> error_category;
  I16 input_file_count;
  I16 output_file_slots;
  Text<9> process;
  Text<32> procedure;
  char priority;
  char option_80;
  char option_81;
  Text<32> local_directory;
  Text<32> remote_directory;
  U16 response_files;
  U16 reply_handling;
  U8 flags;
  Bytes<9> carried_151;
  char carried_160;
  Text<9> carried_161;
  Far<const char> clear_field;
  Far<const char> scrambled_field;
  U32 processing_timeout;
  U16 kind;
  I16 input_type;
  I16 output_type;
};
QEL_ASSERT_SIZE(TransactionBlock, 188);
QEL_ASSERT_OFFSET(TransactionBlock, error_category, 32);
QEL_ASSERT_OFFSET(TransactionBlock, process, 38);
QEL_ASSERT_OFFSET(TransactionBlock, priority, 79);
QEL_ASSERT_OFFSET(TransactionBlock, local_directory, 82);
QEL_ASSERT_OFFSET(TransactionBlock, response_files, 146);
QEL_ASSERT_OFFSET(TransactionBlock, carried_160, 160);
QEL_ASSERT_OFFSET(TransactionBlock, clear_field, 170);
QEL_ASSERT_OFFSET(TransactionBlock, kind, 182);

// The start of a transaction request's and reply's data part; the file list and the data follow it.
struct TransactionHeader {
  U32 total;  // the data part's length word: header, file list and data
  U32 header_length;
  U32 file_list_length;  // with its zero
  U32 data_offset;       // from the header's start
  U32 reply_length;
  U32 request_length;
  U32 output_size;
  U32 processing_timeout;
  I32 value;
  I32 error_detail;
  U16 error_category;
  U16 input_files;
  U16 output_slots;
  U16 response_files;
  U16 reply_handling;
  U32 flags;  // the block's flags and the three bytes after them
  char priority;
  char option_80;
  char option_81;
  char carried_160;
  Text<9> clear_field;
  Bytes<9> scrambled_field;
  Text<3> carried_154;
  Text<3> carried_157;
  Text<9> process;
  Text<32> procedure;
  Text<9> carried_161;
  Text<32> local_directory;
  Text<32> remote_directory;
  U16 kind;
  I16 input_type;
  I16 output_type;
};
QEL_ASSERT_SIZE(TransactionHeader, 202);
QEL_ASSERT_OFFSET(TransactionHeader, flags, 50);
QEL_ASSERT_OFFSET(TransactionHeader, scrambled_field, 67);
QEL_ASSERT_OFFSET(TransactionHeader, process, 82);
QEL_ASSERT_OFFSET(TransactionHeader, local_directory, 132);
QEL_ASSERT_OFFSET(TransactionHeader, kind, 196);

// What a conversion of a transaction message converts: a request's data or a reply's.
enum class Conversion : std::uint16_t { request = 1, reply = 2 };

// A key of a program's configuration file, and where its value goes. A table ends with an empty name.
enum class KeyType : std::uint16_t { character = 1, text = 2, number16 = 3, number32 = 4 };
struct ConfigurationKey {
  Far<const char> name;  // ":" first, in upper case
  Field<KeyType> type;
  Far<void> target;  // large enough for the value
};
QEL_ASSERT_SIZE(ConfigurationKey, 10);

// A record of a program's transaction trace file; its text and zero follow.
struct TraceRecordHead {
  U16 mark;  // record_mark; 0 in the record written after a wrap mark
  U16 counter;
  U32 position;     // where the call began writing
  U32 seconds;      // since 1970
  U16 text_length;  // with its zero
  U8 zero;
  U8 reserved_15;
};
QEL_ASSERT_SIZE(TraceRecordHead, 16);
inline constexpr std::uint16_t record_mark = 0xFFFF;
inline constexpr std::size_t trace_block = 1024;

// A step of a path, and the routine that its failure calls.
using Step = std::uint16_t (*)();
using ErrorRoutine = void (*)(std::uint16_t result);
struct PathEntry {
  Far<void> step;  // a Step
  U16 procedure;
  Far<void> on_error;  // an ErrorRoutine
};
QEL_ASSERT_SIZE(PathEntry, 10);

// The program's output control block, as far as the library writes it.
struct OutputControl {
  U16 word_0;
  U16 word_2;
  U16 error;  // set by TXEERROR
  U16 word_6;
  U16 word_8;
};
QEL_ASSERT_SIZE(OutputControl, 10);
inline constexpr std::uint16_t output_word_2 = 71;

// The kinds of inserts of _TxeGetErrorMessage.
enum class InsertType : std::uint16_t { number = 1, text = 2 };

extern "C" {

// The addresses of the program's data areas, set by TXESETAPIVARS.
extern Far<void> _TxeInputCbPtr, _TxeOutputCbPtr, _TxeInputMsgPtr, _TxeReplyMsgPtr, _TxeInfilePtr,
    _TxeOutfilePtr;

// ---- Messages between nodes of unlike representation ----
// Both replace the message by a new one, and free the old; a failure leaves it as it was. Encoding uses the
// template of the block's work area for the data, when it names one, else takes them as one text.
Result TXEENCODERWA(ParameterBlock* block, MessageHeader** message, std::uint16_t direction) noexcept;
Result TXEDECODERWA(MessageHeader** message, std::uint16_t direction) noexcept;

// ---- Transactions ----
// Runs one transaction: gives the process's error state, 0 on success, and leaves the detail in the
// parameter block's result.
Result QEL_TRANSACT(ParameterBlock* block, TransactionBlock* transaction) noexcept;
// The checks of the two blocks; 0 or the number of the check that failed.
Result TXERDSAUDIT(ParameterBlock* block, std::uint16_t type) noexcept;
Result TXEXACTAUDIT(TransactionBlock* transaction) noexcept;
// Both take a reply into the blocks: with the own entry locked, which they release, and the request of the
// reply, which they delete unless the reply is kept for reply handling 3.
Result TXEGETRESPONSE(ParameterBlock* block, TransactionBlock* transaction, DirectoryEntry* own, ICB* icb,
                      MessageHeader* reply) noexcept;
Result TXEREREPLY(ParameterBlock* block, TransactionBlock* transaction, std::uint16_t type,
                  DirectoryEntry* own, ICB* icb, MessageHeader* reply) noexcept;

// ---- Files ----
// A file list is a text of entries "!F", a file specification and a blank; entries count from 1.
// Sends the block's input files to the server's node with the own entry's resource as the one answered.
// `names` gets the list of their names there, which the caller frees with free(). 0, or 2820 with the
// failure recorded in the blocks.
Result TXESENDFILES(ParameterBlock* block, TransactionBlock* transaction, DirectoryEntry* own,
                    Far<char>* names) noexcept;
// 1 for a null list, no specification, or a text in either reserved argument.
Result TXEAPPENDFILETOLIST(char* list, const char* specification, const char* reserved,
                           const char* reserved_2) noexcept;
// The file name of an entry, at most 49 characters and its zero; 1 with the last error set.
Result TXEGETFILENAME(std::int16_t number, const char* list, char* output) noexcept;
// The qualified name of an entry, at most 83 characters and its zero; 2820 with the error state set.
Result TXEGETQUALFILENAME(std::int16_t number, const char* list, char* output) noexcept;
// What the names that TXEUNIQFILENAME and TXECREATERESPFILENAME make need: eight characters, a dot, an
// extension of three and a zero.
inline constexpr std::size_t made_name_room = 13;
// "ID.EXT" for a file that the named resource sends, ID its registration id ("TXE_FILE" when it has none):
// 13 bytes at most.
void TXEUNIQFILENAME(ResourceBlock* resource, const char* reserved, std::uint16_t reserved_2,
                     char* output) noexcept;
// Three characters of the alphabet, from the node's sequence numbers, and a zero.
void TXEGENEXTENSION(char* output, const char* alphabet) noexcept;
// The record's base, "." and an extension: 13 bytes at most.
Result TXECREATERESPFILENAME(char* output, std::uint16_t reserved, const ResponseNameRecord* record) noexcept;
// The registration id of the node that the resource lies on or is reached through: 8 characters at most
// and a zero. A failure is the core's result, also kept in the error state.
Result TXEGETREGID(const char* name, char* output) noexcept;

// ---- Stored statements ----
// Runs the block's input, "STATEMENT" or "RESULT;STATEMENT", at the database server that the parameter block
// names, and copies the first response file to RESULT (in the local directory unless it names a directory).
// The block is given back as it was. 0; 1 with the last error set; else the result of the transaction or of
// TXEGETFILENAME.
Result TXEEXECUTESQL(ParameterBlock* block, TransactionBlock* transaction) noexcept;

// ---- Errors ----
// Records an error in the blocks given (either may be null) and in the process's error state.
Result TXESETERRORINFO(ParameterBlock* block, TransactionBlock* transaction, std::uint16_t with_text,
                       std::uint16_t category, std::uint32_t number) noexcept;
// The text of an error from TXR.MSG, zero-ended at its first line feed. Each insert is an InsertType
// followed by its value: an int for a number, a const char* for a text. The count is a full word, as the
// last argument before a variable list must be.
Result _TxeGetErrorMessage(char* buffer, std::uint16_t size, std::uint16_t category, std::uint16_t number,
                           std::uint16_t high_word, unsigned insert_count, ...) noexcept;
// The calling thread's last error; 1 when it cannot be kept.
Result SETLASTERROR(std::uint16_t category, std::uint32_t code, const char* text) noexcept;
// Leaves the outputs as they are in a thread that has set no error.
Result TXEGETLASTERROR(std::uint16_t* category, std::uint32_t* code, char* text) noexcept;

// ---- Configuration and trace files ----
// Reads NAME.cfg into the table's targets; 1 with the last error set.
Result TXEREADCONFIG(const ConfigurationKey* keys, const char* name) noexcept;
Result TXEINITTRACE(const char* file, std::uint16_t blocks) noexcept;
Result TXECLTWRITETRACE(const char* file, const char* text) noexcept;
// Writes only while the trace level is at least "1".
Result TXEFILTERWRITETRACE(const char* file, const char* text) noexcept;
Result TXESETTRACELEVEL(std::uint16_t level) noexcept;
Result TXEGETTRACELEVEL(char* level) noexcept;

// ---- A transaction program ----
void* TXESETAPIVARS(void* input_control, OutputControl* output_control, void* input_message,
                    char* reply_message, void* input_files, char* output_files) noexcept;
Result TXEEXECPATH(const PathEntry* path, std::uint16_t path_id, const void* process_names,
                   const void* procedure_names) noexcept;
Result TXEPATHALLDONE() noexcept;
Result TXEERROR(std::uint16_t code) noexcept;
Result TXEGETCURRENTPATH(std::uint16_t* path_id) noexcept;
// Makes the process the resource NAME.SUFFIX (NAME alone for an empty suffix), and stops and purges it.
Result TXEINITCOMM(const char* name, const char* suffix) noexcept;
Result TXEENDCOMM(const char* name, const char* suffix) noexcept;
Result TXECOPYFILETOARRAY(char* array, std::uint16_t element_size, std::uint16_t elements, std::FILE* stream,
                          std::uint16_t* read) noexcept;
[[noreturn]] void TXEEXITAPPLICATION() noexcept;
Result SETSERVERID(std::uint32_t id) noexcept;

}  // extern "C"

}  // namespace qel::transaction
