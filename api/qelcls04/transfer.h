// The transfer form of the SQL requests and answers, for a partner on a node of another representation:
// the templates of their parts, and the conversion of a part to and from it. Library and server share it.
//
// Templates are built in the caller's own vectors: the system templates and the built-in row template are
// shared by every process and thread of the node, so a repeat is set only in a copy.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "api/qelcls04/layout.h"
#include "qel/messaging.h"
#include "qel/templates.h"

namespace qel::sql::transfer {

using Elements = std::vector<TemplateElement>;

// A system template's elements, its outer group repeated `repeat` times (at least once).
Result system_elements(std::uint16_t number, Elements& elements, std::uint16_t repeat = 1);
// A statement text of `length` characters.
Elements text_elements(std::uint16_t length);
// The status request from its function on, with `names` names of 8 characters.
Result status_elements(std::uint16_t names, Elements& elements);
// The rows of a status answer of function 1, with its count and second word before them.
Elements connection_rows_elements(std::uint16_t rows);
// One row of the descriptor's variables, laid out as lay_out() lays it. Its pads are fillers, which the
// transfer form leaves out; a value of a length that its kind of number cannot have travels as bytes.
Result row_elements(const SqlDescriptor& descriptor, Elements& elements);

// The sizes of the data that a template describes.
Result transfer_size(const Elements& elements, std::uint32_t& size);
Result internal_size(const Elements& elements, std::uint32_t& size);

// Encodes the data at `source` into `target`; `produced` gets the bytes written.
Result encode(const Elements& elements, const void* source, ByteSpan target, std::uint32_t& produced);
// Decodes from `source`, never reading beyond it, into `target`, which it clears first; `consumed` gets the
// bytes read.
Result decode(const Elements& elements, ByteView source, ByteSpan target, std::uint32_t& consumed);

// The data part of a message, its length word included, never beyond MSGLEN; empty without one.
ByteView data_part(const MessageHeader& message);

// The parts of a statement request or an answer, each in the local form.
struct Parts {
  SqlHeader header;  // its offsets and the text's length are set when the parts are written
  std::string text;  // a request's statement, without its zero
  std::optional<CommunicationArea> communication;
  std::optional<ResultControl> control;
  std::vector<std::byte> descriptor;  // header and entries, their offsets as QEL_DB_SETVAR gives them
  std::vector<std::byte> data;        // host variables, or an answer's rows, in the descriptor's layout
};

enum class Kind : bool { request, answer };

// Reads the parts of a message in transfer form. Every offset, count and length is checked against the
// message first: what does not hold together gives rc::bad_argument. `entry`, when not null, describes a
// descriptor entry in place of the system template.
Result read_parts(const MessageHeader& message, Kind kind, Parts& parts,
                  const TemplateElement* entry = nullptr);

// The data of a status answer: its count, its second word and `rows` rows of the function.
Result status_answer_elements(StatusFunction function, std::uint16_t rows, Elements& elements);
// The data of a status answer that came in the transfer form, in the local form with its length word first.
// What does not hold together gives rc::bad_argument.
Result local_status_answer(StatusFunction function, ByteView data, std::vector<std::byte>& local);

// The data part that holds the parts, its length word first. In the local form offsets count from the start
// of a message whose data part begins at `base`, and a request's host variables lie on their boundary; in
// the transfer form they count from the data part.
Result write_parts(const Parts& parts, Kind kind, bool in_transfer_form, std::uint32_t base,
                   std::vector<std::byte>& written);

// A message with the model's header and that data part; the form flag says which form it holds.
Result message_of(const MessageHeader& model, ByteView written, bool in_transfer_form, Message& message);

// The answer of `icb`, which arrived in the transfer form, replaced by one with its header and the data part
// `written` in the local form. The received answer is freed.
Result replace_answer(ICB& icb, MessageHeader*& answer, ByteView written);

}  // namespace qel::sql::transfer
