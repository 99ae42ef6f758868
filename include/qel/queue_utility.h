// The generic request stub of QELCLS01, and the queue-utility requests that are built on it.
#pragma once

#include "qel/request.h"

namespace qel {

// The length of the data part, which counts its own length word.
using SizeCallback = std::uint32_t (*)(void* record);
using PackCallback = void (*)(void* record, void* body);
// The length word of the data part, which can be trusted, lies before `body`.
using UnpackCallback = Result (*)(ParameterBlock* block, void* record, const void* body);
// It may replace the message, and then frees the old one.
using ConvertCallback = Result (*)(MessageHeader** message);

struct UtilityText {
  U32 length;      // with the terminator; set by the stub
  Far<char> text;  // the answer's text replaces it, cut to that length
};

struct UtilityEntry {
  struct Data {
    I32 first_long;
    I16 first_integer;
    U16 first_word;
    I16 second_integer;
    U16 second_word;
    I32 second_long;
  };

  Data data;
  UtilityText texts[2];
};
QEL_ASSERT_SIZE(UtilityEntry, 32);

enum class UtilityFunction : std::uint16_t { to_utility = 1, second = 2, third = 3, fourth = 4 };

struct QueueUtilityRequest {
  static constexpr std::uint16_t with_entries = 5;

  // The fields without a meaning here are carried to the partner and back.
  struct Head {
    Far<UtilityEntry> entries;
    I32 carried_4;
    I32 carried_8;
    U16 entry_count;
    U16 kind;
    U16 carried_16;
    Field<UtilityFunction> function;
    U16 carried_20;
    I16 detail;  // returned
    I32 carried_24;
    U32 carried_28;
  };

  Head head;
  UtilityText texts[6];  // but for UtilityFunction::to_utility, the first names the target
};
QEL_ASSERT_SIZE(QueueUtilityRequest, 80);
QEL_ASSERT_OFFSET(QueueUtilityRequest::Head, detail, 22);

// How the body of such a request begins. The texts follow, each behind its length, and then the entries, each
// as its number of texts, its data and those texts.
struct QueueUtilityBody {
  U32 reserved[2];
  U32 text_count;
  QueueUtilityRequest::Head head;
};
QEL_ASSERT_SIZE(QueueUtilityBody, 44);

extern "C" {
// Any callback may be null. The last two are called only for a partner of another representation. For the
// types from tq_utility_first to tq_utility_last, the record must begin as a QueueUtilityRequest does.
Result QEL_TQ_API(ParameterBlock* block, void* record, SizeCallback size, PackCallback pack,
                  UnpackCallback unpack, ConvertCallback encode, ConvertCallback decode,
                  MessageType type) noexcept;
// The result is left in the block.
void QEL_TQ_UTIL(ParameterBlock* block, QueueUtilityRequest* request) noexcept;
}

}  // namespace qel
