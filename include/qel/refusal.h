// What a program throws inside itself when a request cannot go on.
//
//   void check(const Description& request, BlockFile& file) {
//     must(file.open());                                  // ends the request with what open() gave
//     require(request.size > 0, rc::bad_element_size);    // or with this
//     if (file.size() < request.size) throw Refusal{.result = rc::read_error, .path = file.path()};
//   }
//
//   try {
//     check(request, file);
//   } catch (const Refusal& refusal) {
//     answer(std::move(message), refusal.result);
//   }
//
// Whoever serves the request catches it where it answers, logs or shows the request's result; an exported
// function never lets one out. A refusal says what went wrong, and each server takes from it what its answer,
// its log entry or its panel has room for.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "qel/resource.h"

namespace qel {

// A field of a request, by the number that the request's own enumeration gives it; 0 is none. Any such
// enumeration converts to it.
class RequestField {
 public:
  constexpr RequestField() = default;
  template <class Field>
  requires std::is_enum_v<Field>
  constexpr RequestField(Field field) : number_(static_cast<std::uint16_t>(field)) {}

  template <class Field>
  constexpr Field as() const {
    return static_cast<Field>(number_);
  }

 private:
  std::uint16_t number_ = 0;
};

struct Refusal {
  Result result = rc::ok;          // rc::ok: the request ends quietly
  std::vector<LogInsert> inserts;  // for the message that tells it
  // Where the user puts it right: the panel field that gets the cursor, and its row in a table.
  std::string_view field;
  std::uint16_t row = 0;
  std::uint16_t reason = 0;  // an error number of the platform, or the result of a server that refused
  std::string path;          // of the file concerned
  RequestField request_field;
};

// Ends the request with `result` unless that is rc::ok.
inline void must(Result result) {
  if (result != rc::ok) throw Refusal{result};
}

// Ends the request with `refusal` unless `condition` holds.
inline void require(bool condition, Result refusal) {
  if (!condition) throw Refusal{refusal};
}
// The same, naming the field of the request that is wrong.
inline void require(bool condition, Result refusal, RequestField field) {
  if (!condition) throw Refusal{.result = refusal, .request_field = field};
}

}  // namespace qel
