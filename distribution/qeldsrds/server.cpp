#include "distribution/qeldsrds/server.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "distribution/qeldsrds/worker.h"
#include "distribution/support/files.h"
#include "distribution/support/receiving.h"
#include "distribution/support/start.h"
#include "platform/processes/threads.h"
#include "qel/core.h"
#include "qel/distribution/msg.h"
#include "qel/nls.h"

namespace qel::distribution {
namespace {

constexpr std::size_t key_length_of(RequestKind kind) {
  return kind == RequestKind::long_member ? LongMemberName::size()
         : kind == RequestKind::member    ? MemberName::size()
                                          : FileField::size();
}

bool same_key(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

template <class Record>
ByteSpan bytes_of(Record& record) {
  return {reinterpret_cast<std::byte*>(&record), sizeof record};
}

// A report of the failed call that the current trace names, as the retry rule prepares it.
void report_failure(Context& context, Result failure) {
  context.result = failure;
  int no_more = 0;
  CLM_RETRY(context, context.own, no_more);
}

}  // namespace

Conversion conversion_between(std::uint16_t own, std::uint16_t partner) {
  switch (own) {
    case 0:
      return partner == 3                   ? Conversion::whole_characters
             : partner == 0 || partner == 4 ? Conversion::none
                                            : Conversion::widening;
    case 1:
      return partner != 1 ? Conversion::shifted : Conversion::none;
    case 4:
      return partner != 2 ? Conversion::shifted : Conversion::none;
    case 5:
      return partner == 0 || partner == 4 ? Conversion::whole_characters
             : partner != 3               ? Conversion::widening
                                          : Conversion::none;
    default:
      return Conversion::none;
  }
}

void DSERR(Context& context, const TransferRequest& request, Result status, Result result) {
  const Traced traced(context, TraceId::DSERR);
  if (context.run_state == RunState::starting) return;
  std::array<std::byte, answer_length> answer{};
  auto& header = *reinterpret_cast<BlockHeader*>(answer.data());
  header.header = request.header;
  header.header.code = request.header.code == code::member_request ? code::member_block
                       : request.header.code == code::file_delete  ? code::delete_answer
                                                                   : code::file_block;
  header.header.length = answer_length;
  header.number = result;
  header.status = status;
  ResourceBlock requester;
  requester.set(request.answer_to.view());
  TSEND(context, requester, answer, true, persistently);
}

Result DistributionServer::on_start(const Start& start) {
  const Traced traced(context_, TraceId::DSSTRT);
  take_own_name(context_, name());
  const auto fields = start_fields<ServerStart>(start);
  Shared& shared = *shared_;
  name_from(shared.table.block, fields.table_queue);
  name_from(shared.members.block, fields.member_queue);
  shared.collection_delay = std::chrono::seconds(std::labs(number_in(fields.collection_delay.raw())));
  shared.own_name = RESNAME(context_.own.view());
  shared.own_node = Node9(node_part(context_.own.view()));
  idle_end_ = entry().status.has(Status::on_demand);
  CountryRecord country{};
  if (const Result failure = QEL_CTRY(&country); failure != rc::ok) {
    report_failure(context_, failure);
    LMALRT(context_);
  } else {
    const std::uint16_t representation = country.representation;
    const bool host_side = representation == 1 || representation == 4;
    shared.text = {country.double_byte != 0, representation, country.code_page_in_effect,
                   host_side ? country.pc_code_page : country.host_code_page};
  }
  context_.run_state = RunState::running;
  open_queues(context_, {&shared.table, &shared.members});
  return rc::ok;
}

void DistributionServer::serve(Message message) {
  const Traced traced(context_, TraceId::DSMAIN);
  if (message->MSGTYPE != MessageType::data || to_internal_data(message) != rc::ok) return;
  const Code code = code_of(*message);
  const ByteSpan data = message->data();
  // What is shorter than a request is none, and is dropped.
  if ((code != code::member_request && code != code::file_transfer && code != code::file_delete) ||
      data.size() < sizeof(TransferRequest) || !CLM_NORMALIZE(data)) {
    return;
  }
  TransferRequest request;
  std::memcpy(&request, data.data(), sizeof request);
  end_text_fields(request);
  DSST(request);
  LMALRT(context_);
}

void DistributionServer::DSST(const TransferRequest& request) {
  const Traced traced(context_, TraceId::DSST);
  const RequestKind kind = request.header.kind;
  const bool member = kind == RequestKind::long_member || kind == RequestKind::member;
  if (context_.run_state != RunState::running) return DSERR(context_, request, msg::ended_by_stop, 0);
  if ((request.header.code == code::member_request && kind == RequestKind::file) ||
      (!member && kind != RequestKind::file)) {
    return DSERR(context_, request, msg::bad_request_kind, 0);
  }
  if (member && !shared_->table.open) return DSERR(context_, request, msg::table_not_open, 0);
  if (request.largest_message <= least_block_size) {
    return DSERR(context_, request, msg::requester_buffer_too_small, 0);
  }
  if (request.header.code == code::file_delete) {
    DFDELETE(context_, request.header.file.raw(), once);
    const Result status = context_.failed() ? msg::not_deleted : msg::done;
    const Result result = context_.result;
    context_.clear_failure();
    return DSERR(context_, request, status, status == msg::done ? 0 : result);
  }
  TransferRequest limited = request;
  limited.largest_message = std::min<std::uint16_t>(request.largest_message, 60'000);
  ServerTransfer* transfer = nullptr;
  if (!DSADDTL(limited, transfer)) return;
  start_worker(*transfer);
}

bool DistributionServer::DSADDTL(const TransferRequest& request, ServerTransfer*& transfer) {
  const Traced traced(context_, TraceId::DSADDTL);
  const RequestKind kind = request.header.kind;
  const std::size_t length = key_length_of(kind);
  const std::string_view key = request.header.file.raw().substr(0, length);
  transfer = nullptr;
  Conversion conversion = Conversion::none;
  if (shared_->text.double_byte &&
      (kind != RequestKind::file || is_text_transfer(request.header.file.raw()))) {
    const Traced resolving(context_, TraceId::RESOLVE_RES);
    std::uint16_t representation = 0;
    if (const Result failure =
            QEL_RESOLVE_RES(request.answer_to.raw().data(), nullptr, &representation, nullptr);
        failure != rc::ok) {
      report_failure(context_, failure);
      DSERR(context_, request, msg::ended_by_stop, failure);
      return false;
    }
    conversion = conversion_between(shared_->text.representation, representation);
  }
  const std::lock_guard guard(shared_->lock);
  bool added = false;
  for (ServerTransfer& listed : shared_->transfers) {
    if (listed.kind == kind && listed.code == request.header.code && listed.size == request.largest_message &&
        listed.conversion == conversion && same_key(listed.key.raw().substr(0, length), key)) {
      transfer = &listed;
      break;
    }
  }
  if (!transfer) {
    transfer = &shared_->transfers.emplace_front();
    transfer->kind = kind;
    transfer->file = request.header.file;
    transfer->key = request.header.file;
    transfer->code = request.header.code;
    transfer->size = request.largest_message;
    transfer->conversion = conversion;
    added = true;
  }
  Recipient& recipient = transfer->recipients.emplace_front();
  recipient.request = request;
  recipient.requester.set(request.answer_to.view());
  recipient.header.header = request.header;
  recipient.header.header.code =
      request.header.code == code::member_request ? code::member_block : code::file_block;
  recipient.header.header.length = request.largest_message;
  return added;
}

void DistributionServer::DSRMVTL(ServerTransfer& transfer) {
  const Traced traced(context_, TraceId::DSRMVTL);
  const std::lock_guard guard(shared_->lock);
  shared_->transfers.remove_if([&](const ServerTransfer& listed) { return &listed == &transfer; });
}

void DistributionServer::start_worker(ServerTransfer& transfer) {
  Shared& shared = *shared_;
  std::size_t slot = 0;
  {
    const Traced traced(context_, TraceId::DMUXWAT);
    std::unique_lock guard(shared.lock);
    // The main thread takes nothing while every worker is busy.
    shared.changed.wait(guard, [&] { return std::ranges::find(shared.busy, false) != shared.busy.end(); });
    slot = static_cast<std::size_t>(std::ranges::find(shared.busy, false) - shared.busy.begin());
    shared.busy[slot] = true;
  }
  // A slot is free only once its thread has made its last change; its end is waited for here.
  if (void* previous = std::exchange(shared.threads[slot], nullptr)) _QEL_CLEANUPTHREAD(previous);
  auto* work = new Work{shared_, context_, &transfer, slot};
  const Traced traced(context_, TraceId::DMAKETH);
  std::int16_t thread_id = 0;
  constexpr std::uint16_t stack_size = 12'000;
  const Result started = START_THREAD(DSPPT, stack_size, work, &thread_id, &shared.threads[slot]);
  if (started == rc::ok) return;
  context_.result = started;
  int no_more = 0;
  CLM_RETRY(context_, context_.own, no_more);
  LMALRT(context_);
  delete work;
  std::list<Recipient> refused;
  {
    const std::lock_guard guard(shared.lock);
    refused.swap(transfer.recipients);
    shared.busy[slot] = false;
  }
  for (const Recipient& recipient : refused) DSERR(context_, recipient.request, msg::ended_by_stop, started);
  DSRMVTL(transfer);
}

bool DistributionServer::may_stop(Message&) {
  context_.run_state = RunState::stopping;
  return true;
}

Result DistributionServer::on_stop() {
  const Traced traced(context_, TraceId::DSCLSE);
  Shared& shared = *shared_;
  std::unique_lock guard(shared.lock);
  shared.stopping = true;
  shared.changed.notify_all();
  shared.changed.wait_for(guard, stop_wait,
                          [&] { return std::ranges::find(shared.busy, true) == shared.busy.end(); });
  // The thread of a free slot has made its last change; a busy one keeps what it uses, which the end of the
  // process takes back.
  std::vector<void*> ended;
  for (std::size_t slot = 0; slot < most_workers; ++slot) {
    if (!shared.busy[slot] && shared.threads[slot])
      ended.push_back(std::exchange(shared.threads[slot], nullptr));
  }
  guard.unlock();
  for (void* thread : ended) _QEL_CLEANUPTHREAD(thread);
  context_.clear_failure();
  close_queues(context_, {&shared.table, &shared.members}, persistently);
  return rc::ok;
}

bool DistributionServer::on_idle() {
  const std::lock_guard guard(shared_->lock);
  return idle_end_ && std::ranges::find(shared_->busy, true) == shared_->busy.end();
}

}  // namespace qel::distribution
