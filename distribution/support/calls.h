// The traced calls of the distribution programs. Each takes the context first and the number of attempts
// last, does nothing while the context holds a failure, tries again at once while the retry rule allows,
// and leaves the last attempt's result in the context, with a report prepared for LMALRT.
#pragma once

#include <span>

#include "distribution/support/context.h"
#include "qel/alerts.h"
#include "qel/semaphores.h"

namespace qel::distribution {

// A transaction queue as a distribution program keeps it.
struct QueueUse {
  ResourceBlock block;
  std::uint32_t handle = 0;
  bool open = false;

  bool named() const { return !block.text.blank(); }
};

// How long a distribution program waits for a message before it looks at its time-outs or ends.
inline constexpr Timeout idle_wait = 300'000;
inline constexpr int once = 1;
inline constexpr int persistently = 16;  // queue opens, reads and writes, semaphores and answers

// After a failed attempt: true to try again. The last failure prepares a report of the call.
bool CLM_RETRY(Context& context, const ResourceBlock& target, int& attempts);

// Joins the node and learns the own name.
void TWHOAMI(Context& context, int attempts);
void FTSTARTRS(Context& context, ResourceBlock& target, int attempts);
void TSTOPRES(Context& context, ResourceBlock& target, int attempts);
void TCPURGE(Context& context, ResourceBlock& target, int attempts);
void TPURGE(Context& context, ResourceBlock& target, int attempts);
void TQUERY(Context& context, ResourceBlock& target, int attempts);
// Both carry the context's result to the starter, whatever it is, when a starter waits for it.
void TSTARTACK(Context& context, int attempts);
void TSTOPACK(Context& context, int attempts);

// Normalises the message and sends it. With `report`, it is sent even after a failure, so that an answer
// still goes out, and a failed send is reported at once.
void TSEND(Context& context, ResourceBlock& target, ByteSpan message, bool report, int attempts);
// What TRECEIV read.
struct Received {
  std::size_t length = 0;
  TerminatedName sender;
};
// rc::buffer_too_small with ReceiveMode::keep ends the attempts without a report, so that the caller can
// take the message into a larger buffer. A data message is normalised.
Received TRECEIV(Context& context, ByteSpan buffer, ReceiveMode mode, int attempts);
// rc::sent_without_waiting counts as success. The exchange block is the caller's to delete.
void TSENDRES(Context& context, ResourceBlock& target, ByteSpan message, ByteSpan answer,
              SendReceiveBlock** exchange, int attempts);
void TREPLY(Context& context, ResourceBlock& target, Result result, ByteView data, int attempts);
// Counts attempts without the retry rule and prepares no report.
void TALERT(Context& context, ResourceBlock& target, const AlertBlock& alert, int attempts);

// The transaction-queue calls, on a queue's resource block and handle.
void TOPEN(Context& context, ResourceBlock& queue, std::uint32_t& handle, int attempts);
void TCLOSE(Context& context, ResourceBlock& queue, std::uint32_t handle, int attempts);
void TREAD(Context& context, ResourceBlock& queue, std::uint32_t handle, ByteSpan record, ByteSpan key,
           bool hold, int attempts);
void TGETNEX(Context& context, ResourceBlock& queue, std::uint32_t handle, ByteSpan record, ByteSpan key,
             bool hold, int attempts);
void TWRITE(Context& context, ResourceBlock& queue, std::uint32_t handle, ByteSpan record, int attempts);
void TADD(Context& context, ResourceBlock& queue, std::uint32_t handle, ByteSpan record, int attempts);
void TDELTE(Context& context, ResourceBlock& queue, std::uint32_t handle, ByteView key, int attempts);
void TRELEAS(Context& context, ResourceBlock& queue, std::uint32_t handle, ByteView key, int attempts);

// Adds a library table record, or rewrites the one that has its key.
void LMADDMN(Context& context, ResourceBlock& queue, std::uint32_t handle, ByteSpan record);

// A core lock; attempts are counted without a report.
void DGETSEM(Context& context, Lock& lock, int attempts);
void DCLRSEM(Context& context, Lock& lock, int attempts);

// A text of CLM.MSG with its inserts, cut to `room` bytes; empty after a failure, which is kept for LMALRT.
std::string DGETMSG(Context& context, std::uint16_t number, std::span<const std::string> inserts,
                    std::size_t room, int attempts);

// The report point: raises the pending failure as an alert to ALERT.LMDS, or, when that fails, has the
// base logger log 3305 with the call path. Clears the failure either way.
void LMALRT(Context& context);

// The alert destination of every distribution program.
inline constexpr std::string_view alert_destination = "ALERT.LMDS";

}  // namespace qel::distribution
