#include "distribution/qeldsrdr/requester.h"

#include <cstdlib>
#include <cstring>

#include "distribution/support/receiving.h"
#include "distribution/support/start.h"
#include "qel/core.h"
#include "qel/distribution/msg.h"

namespace qel::distribution {
Result Requester::on_start(const Start& start) {
  const Traced traced(context_, TraceId::DRSTRT);
  take_own_name(context_, name());
  const auto fields = start_fields<RequesterStart>(start);
  name_from(table_.block, fields.table_queue);
  name_from(second_.block, fields.second_queue);
  const long size = number_in(fields.buffer_size.raw());
  // The first receive of a message takes its header whatever the configured size.
  buffer_size_ = std::clamp<std::size_t>(size < 0 ? largest_buffer : static_cast<std::size_t>(size),
                                         first_receive_size, largest_buffer);
  default_timeout_ = static_cast<Timeout>(std::labs(number_in(fields.block_timeout.raw())) * 1000);
  own_node_ = Node9(node_part(context_.own.view()));
  idle_end_ = entry().status.has(Status::on_demand);
  context_.run_state = RunState::running;
  open_queues(context_, {&second_, &table_});
  return rc::ok;
}

void Requester::serve(Message message) {
  const Traced traced(context_, TraceId::DRMAIN);
  if (message->MSGTYPE != MessageType::data && message->MSGTYPE != MessageType::request) return;
  if (to_internal_data(message) != rc::ok) return;
  const Code code = code_of(*message);
  if (code == code::member_block || code == code::file_block) {
    DRDATSTR(message);
  } else if (code == code::move || code == code::file_request) {
    DRPRPP(message);
  }
  LMALRT(context_);
}

bool Requester::may_stop(Message&) {
  context_.run_state = RunState::stopping;
  LMTLCLR();
  return true;
}

void Requester::drain(Message message) {
  const Traced traced(context_, TraceId::DRMAIN);
  if (message->MSGTYPE != MessageType::data && message->MSGTYPE != MessageType::request) return;
  if (to_internal_data(message) != rc::ok) return;
  const Code code = code_of(*message);
  if (code == code::member_block || code == code::file_block) {
    DRDATSTR(message);
  } else if ((code == code::move || code == code::file_request) && CLM_NORMALIZE(message->data())) {
    DRSERR(msg::ended_by_stop, message->data());
  }
  LMALRT(context_);
}

Result Requester::on_stop() {
  const Traced traced(context_, TraceId::DRCLOSE);
  context_.clear_failure();
  close_queues(context_, {&second_, &table_}, persistently);
  return rc::ok;
}

bool Requester::on_idle() {
  if (transfers_.empty()) return idle_end_;
  LMTLTIM();
  LMALRT(context_);
  return false;
}

void Requester::LMTLCLR() {
  const Traced list(context_, TraceId::LMDLIST), clear(context_, TraceId::LMTLCLR);
  transfers_.for_each([&](Transfer& transfer) {
    Transfer* ended = &transfer;
    DRABORT(msg::ended_by_stop, ended, false);
    LMALRT(context_);
  });
}

void Requester::LMTLTIM() {
  const Traced list(context_, TraceId::LMDLIST), time(context_, TraceId::LMTLTIM);
  transfers_.for_each([&](Transfer& transfer) {
    transfer.waited += idle_wait;
    if (transfer.waited < transfer.timeout) return;
    Transfer* ended = &transfer;
    DRABORT(msg::transfer_timed_out, ended, false);
  });
}

}  // namespace qel::distribution
