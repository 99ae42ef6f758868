// Connection control for application communication programs (QELNCLIB): chains of blocks linked through the
// four bytes in front of each, the connection control block (ICCB) that such a program keeps for each
// connection with its queue of messages, and requests, answers and look-ups of the core.
//
// Nothing here takes a lock: a program that shares a chain or an ICCB between threads serialises its calls.
#pragma once

#include "qel/directory.h"

namespace qel::connection {

// Selects the candidates of QELFINDOLDICCB: those with `reusable` set and `in_use` clear.
enum class IccbFlag : std::uint16_t { reusable = 0x04, in_use = 0x08 };

struct ICCB {
  U32 word_0;  // the caller's, kept by a rebuild
  Flags<IccbFlag> flags;
  Bytes<2> reserved_6;
  Far<MessageHeader> messages;  // in priority order; kept by a rebuild
  Text<8> first_name;
  Text<8> second_name;
  Text<8> next_first_name;  // what a rebuild makes the names
  Text<8> next_second_name;
  Bytes<8> reserved_44;
  U32 id;
  I32 built;  // seconds since 1970
  U32 word_60;
  Bytes<16> reserved_64;
  Far<void> owned;  // freed by a rebuild
  Bytes<72> reserved_84;
};
QEL_ASSERT_SIZE(ICCB, 156);
QEL_ASSERT_OFFSET(ICCB, id, 52);
QEL_ASSERT_OFFSET(ICCB, owned, 80);

// The communication program's block that heads its chain of ICCBs.
struct ProgramBlock {
  Bytes<82> reserved_0;
  Far<ICCB> iccbs;
};
QEL_ASSERT_OFFSET(ProgramBlock, iccbs, 82);

// A numbered list for QELFINDCARD: its head lies in the record of a directory entry.
struct CardRecord {
  Bytes<44> reserved_0;
  Far<void> first;
};
struct Card {
  Bytes<66> reserved_0;
  U16 number;
  Bytes<38> reserved_68;
  Far<void> value;
};
QEL_ASSERT_OFFSET(Card, value, 106);

enum class ResourceRequest : std::uint16_t { start = 1, stop = 2 };

extern "C" {

// Chains: `head` holds the first element, and each element's link lies in the 4 bytes before it.
Result QELCHAINNTE(void* element, Far<void>* head) noexcept;
Result QELDCHAINNTE(void* element, Far<void>* head) noexcept;
Result QELGETNNTE(void** next, void* current, Far<void>* head) noexcept;
std::int16_t QELCOMP_REG(const void* a, const void* b) noexcept;

Result QELFINDICCBC(ICCB** found, Far<void>* head, std::uint16_t id) noexcept;
Result QELGNTICCBLR(ICCB** found, ICCB* current, Far<void>* head, const char* name) noexcept;
Result QELGNTICCBRR(ICCB** found, ICCB* current, Far<void>* head, const char* name) noexcept;
Result QELFINDOLDICCB(ICCB** found, Far<void>* head) noexcept;
Result QELBLDICCB(ICCB** built, const char* first_name, const char* second_name, Far<void>* head) noexcept;
Result QELRBLDICCB(ICCB* iccb) noexcept;
Result QELPUTM2(void* owner, ICCB* iccb, MessageHeader* message) noexcept;
Result QELGETM2(void* owner, ICCB* iccb, MessageHeader** message) noexcept;
Result QELNCRELICCB(ICCB* iccb, ProgramBlock* owner, std::uint16_t code) noexcept;

Result QELNCREQ(ResourceRequest function, const char* caller, const char* target, std::uint16_t ack_wanted,
                std::uint32_t timeout) noexcept;
Result QELNCRESP(MessageHeader* message, std::uint16_t code) noexcept;
Result QELGETSTOPCCB(DirectoryEntry** found, DirectoryEntry* start, const char* name,
                     std::uint16_t selector) noexcept;
Result QELNCGETCCB(DirectoryEntry** found, DirectoryEntry* start, const char* name,
                   std::uint16_t selector) noexcept;
Result QELFINDCARD(void** found, DirectoryEntry* block, std::uint16_t number) noexcept;
void QELNCOUTSRV(void** data, std::uint32_t* length, MessageHeader* message) noexcept;
Result QELTSEC(std::uint32_t* seconds) noexcept;
// Stops the node and ends the calling process once it is down; returns only when the stop cannot be asked.
Result RSTIAPX286() noexcept;

}  // extern "C"

}  // namespace qel::connection
