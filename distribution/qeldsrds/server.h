// The distribution server (QELDSRDS), the sending end of file and library distribution. Requests for the
// same file that come within the collection delay form one transfer, which a worker thread reads once and
// streams to each of its requesters, with one unanswered block for each at a time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>

#include "distribution/support/calls.h"
#include "distribution/support/clm_messages.h"
#include "qel/resource.h"

namespace qel::distribution {

inline constexpr std::size_t most_workers = 16;
inline constexpr std::size_t least_block_size = sizeof(BlockHeader);
inline constexpr std::chrono::seconds stop_wait{30};

// How the blocks of a text transfer are translated for the node of its requesters.
enum class Conversion : std::uint16_t {
  none = 0,
  widening = 1,          // the text may grow to twice its length: half a block is read
  whole_characters = 2,  // a lead byte at the end of a block goes with the next block
  shifted = 3,           // a double-byte run open at a block's end is closed there and opened again
};

// What the node's country data say about translating text for other nodes.
struct TextConversion {
  bool double_byte = false;  // no conversion on a node without double-byte characters
  std::uint16_t representation = 0;
  std::uint16_t own_page = 0;  // the code page in effect
  std::uint16_t partner_page = 0;
};

// The conversion for a requester of representation `partner` on a node of representation `own`.
Conversion conversion_between(std::uint16_t own, std::uint16_t partner);

// One requester of a transfer.
struct Recipient {
  TransferRequest request;
  ResourceBlock requester;
  bool answered = true;  // no answer to a block outstanding
  std::uint32_t sequence = 0;
  std::unique_ptr<SendReceiveBlock> exchange;  // of the last block, until its answer is collected
  BlockHeader header;
};

// The requests for one file that one worker serves.
struct ServerTransfer {
  RequestKind kind = RequestKind::file;
  FileField file;  // to send, once resolved
  FileField key;   // the request's file field as it came
  Code code;
  std::uint16_t size = 0;
  MemberName short_member;
  Conversion conversion = Conversion::none;
  std::list<Recipient> recipients;  // newest first
};

// The start text: the fields at their places.
struct ServerStart {
  Text<18> table_queue;
  Text<18> member_queue;
  Text<10> collection_delay;  // seconds
};

// What the main thread and the workers share. It outlives the main thread's object: a stop does not wait
// for ever for a busy worker.
struct Shared {
  std::mutex lock;  // guards everything below but the file lock
  std::condition_variable changed;
  std::list<ServerTransfer> transfers;  // those that requests may still join, newest first
  std::array<bool, most_workers> busy{};
  std::array<void*, most_workers> threads{};
  bool stopping = false;

  std::mutex file_open;  // the workers open files one at a time

  Node9 own_node;
  RESNAME own_name;
  QueueUse table;
  QueueUse members;
  std::chrono::milliseconds collection_delay{0};
  TextConversion text;
};

class DistributionServer : public Server {
 public:
  DistributionServer() : Server("QELDSRDS.QELNODE"), shared_(std::make_shared<Shared>()) {}

 private:
  Result on_start(const Start& start) override;
  void serve(Message message) override;
  bool may_stop(Message&) override;
  void drain(Message message) override { serve(std::move(message)); }
  Result on_stop() override;
  Timeout wait_time() const override { return idle_wait; }
  bool on_idle() override;

  void DSST(const TransferRequest& request);
  // True when the request made a new transfer, which then needs a worker.
  bool DSADDTL(const TransferRequest& request, ServerTransfer*& transfer);
  void DSRMVTL(ServerTransfer& transfer);
  void start_worker(ServerTransfer& transfer);

  Context context_;
  std::shared_ptr<Shared> shared_;
  bool idle_end_ = true;
};

// Sends the 100-byte answer that refuses a request, or answers an SFDR, to the requester that it names.
void DSERR(Context& context, const TransferRequest& request, Result status, Result result);

}  // namespace qel::distribution
