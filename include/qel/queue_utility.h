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
  // The caller's and the partner's; the stub carries them there and back, converted by their types.
  struct Data {
    I32 reserved_0;
    I16 reserved_4;
    U16 reserved_6;
    I16 reserved_8;
    U16 reserved_10;
    I32 reserved_12;
  };

  Data data;
  UtilityText texts[2];
};
QEL_ASSERT_SIZE(UtilityEntry, 32);

// Where a request goes: to the utility resource that the call block names, or to the queue that the first
// text names, as one of the queue's own utility requests.
enum class UtilityFunction : std::uint16_t {
  to_utility = 1,
  to_queue_as_92 = 2,
  to_queue_as_93 = 3,
  to_queue_as_91 = 4
};

struct QueueUtilityRequest {
  static constexpr std::uint16_t with_entries = 5;

  // The fields without a meaning here are carried to the partner and back.
  struct Head {
    Far<UtilityEntry> entries;
    I32 reserved_4;
    I32 reserved_8;
    U16 entry_count;
    U16 kind;
    U16 reserved_16;
    Field<UtilityFunction> function;
    U16 reserved_20;
    I16 detail;  // returned
    I32 reserved_24;
    U32 reserved_28;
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
