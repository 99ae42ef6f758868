// The distribution requester (QELDSRDR), the receiving end of file and library distribution: it takes
// LMUT and DSRP requests, asks a distribution server for the file, writes the blocks that stream back to a
// temporary file on the target's drive, moves that over the target and answers the requester.
#pragma once

#include "distribution/qeldsrdr/transfers.h"
#include "distribution/support/calls.h"
#include "qel/resource.h"

namespace qel::distribution {

// The start text: the fields at their places.
struct RequesterStart {
  Text<18> table_queue;
  Text<18> second_queue;
  Text<10> buffer_size;
  Text<10> block_timeout;  // seconds
};

inline constexpr std::size_t largest_buffer = 60'000;
inline constexpr std::size_t first_receive_size = 96;

class Requester : public Server {
 public:
  Requester() : Server("QELDSRDR.QELNODE") {}

 private:
  Result on_start(const Start& start) override;
  void serve(Message message) override;
  bool may_stop(Message&) override;
  void drain(Message message) override;
  Result on_stop() override;
  Timeout wait_time() const override { return idle_wait; }
  bool on_idle() override;

  // The request pipeline.
  void DRPRPP(Message& request);
  void DRPRIN(std::vector<std::byte>& request, Result& status);
  Transfer* DRPRUL(std::vector<std::byte>& request, Result& status);
  void DRPRUT(Transfer& transfer, Result& status);
  void DRPRPA(Transfer*& transfer, Result& status);
  void DRPRSP(Transfer& transfer, Result& status);
  void DRSERR(Result result, std::span<std::byte> request);
  void DRABORT(Result status, Transfer*& transfer, bool keep);
  void answer_accepted(Transfer& transfer, Result& status);

  // The stream.
  void DRDATSTR(Message& block);
  void DRPOP(Transfer*& transfer, Result status);
  bool update_from_levels(Transfer& transfer, ByteView levels);
  bool update_after_move(Transfer& transfer);
  void reply_to_block(const MessageHeader& block, Result result);

  void LMTLCLR();
  void LMTLTIM();

  bool read_record(std::byte* record, RecordKind kind, std::string_view member, bool hold);

  Context context_;
  QueueUse table_;
  QueueUse second_;
  std::size_t buffer_size_ = first_receive_size;
  Timeout default_timeout_ = 0;
  Node9 own_node_;
  bool idle_end_ = true;
  TransferList transfers_;
  std::optional<TableRecord> record_;
};

}  // namespace qel::distribution
