// The library controller (QELLMR00) keeps the library table and the member records of its node for the
// table and verify utilities: it adds, replaces and erases records on LMRT requests and reports a member's
// levels on LMVR requests. Each request is answered with the same record, its own name as the answering
// resource and a number of CLM.MSG as the result.
#include <charconv>
#include <cstring>

#include "distribution/support/calls.h"
#include "distribution/support/clm_messages.h"
#include "distribution/support/receiving.h"
#include "distribution/support/start.h"
#include "qel/common.h"
#include "qel/core.h"
#include "qel/distribution/msg.h"
#include "qel/resource.h"

namespace qel::distribution {
namespace {

// Layout of the start data, from which on_start takes the names of the two queues.
struct ControllerStart {
  Text<18> table_queue;
  Text<18> member_queue;
};

// Gives a view of the record's own bytes, not a copy: a read into it fills the record, and the
// record must outlive it.
template <class Record>
ByteSpan bytes_of(Record& record) {
  return {reinterpret_cast<std::byte*>(&record), sizeof record};
}

template <class Record>
Record blank_record() {
  Record record;
  // The blanks go over every byte, number fields included, so a number left unset would hold blank
  // bytes rather than zero. This is why record_from sets the counts itself.
  std::memset(static_cast<void*>(&record), ' ', sizeof record);
  return record;
}

// The number of registrations that a level field counts, in four digits.
Text<4> next_count(const Text<4>& level) {
  unsigned count = 0;
  const std::string_view digits = level.view();
  // from_chars stops at the first character that is no digit and leaves count alone when no digit
  // leads. A blank level therefore counts as 0, and the next one is "0001".
  std::from_chars(digits.data(), digits.data() + digits.size(), count);
  char text[8];
  // The remainder keeps the text to four digits: "0041" gives "0042", and "9999" goes round to
  // "0000".
  std::snprintf(text, sizeof text, "%04u", (count + 1) % 10000);
  return Text<4>(std::string_view(text, 4));
}

// A read or delete that finds no such record; an empty queue says so in a word of its own.
bool absent(Result result) { return result == rc::no_such_key || result == rc::keyed_queue_empty; }

// Serves one message at a time: serve filters and copies it, LCPROC picks the function, and the
// function's return value becomes the result in the answer. The functions share one context, whose
// result belongs to the last call made with it, so it has to be read or cleared before the next
// call.
class Controller final : public Server {
 public:
  Controller() : Server("QELLMR00.QELNODE", idle_wait) {}

 private:
  Result on_start(const Start& start) override {
    const Traced main(context_, TraceId::LCMAIN), traced(context_, TraceId::LCSTRT);
    take_own_name(context_, name());
    const auto fields = start_fields<ControllerStart>(start);
    name_from(table_.block, fields.table_queue);
    name_from(members_.block, fields.member_queue);
    const Result result = open_queues(context_, {&members_, &table_});
    // When a queue does not open, the state stays at starting and the failure goes back to the
    // caller.
    context_.run_state = result == rc::ok ? RunState::running : RunState::starting;
    return result;
  }

  Result on_stop() override {
    const Traced traced(context_, TraceId::LCCLSE);
    // A failure left by earlier work is dropped here, and the stop reports ok whatever the closing
    // of the queues gives.
    context_.clear_failure();
    close_queues(context_, {&table_, &members_}, once);
    return rc::ok;
  }

  void serve(Message message) override {
    const Traced traced(context_, TraceId::LCMAIN);
    // Messages of other types, those that cannot be converted and those with another code are
    // dropped without an answer.
    if (message->MSGTYPE != MessageType::data && message->MSGTYPE != MessageType::request) return;
    if (to_internal_data(message) != rc::ok) return;
    const Code code = code_of(*message);
    if (code != code::table && code != code::verify) return;
    // Shorter than its kind, it is no request that could be answered.
    if (!CLM_NORMALIZE(message->data())) return;
    // Copies just the length that the code calls for, which the check above has made sure is
    // there. Bytes beyond it are left behind, such as the one that the verify utility sends after
    // its record.
    std::vector<std::byte> request(message->data().begin(), message->data().begin() + *length_of(code));
    LCPROC(request);
    LMALRT(context_);
  }

  // Turns the request into its own answer in the same buffer: the function reads its fields, then
  // the result and this controller's name are written over the header and the whole is sent back.
  void LCPROC(std::vector<std::byte>& request) {
    const Traced traced(context_, TraceId::LCPROC);
    auto& header = *reinterpret_cast<RequestHeader*>(request.data());
    // The last character is made blank before the name is used as an address, whatever the sender
    // put there.
    header.reply_to[ResourceName::size() - 1] = ' ';
    // Stands unless a function below matches, so an unknown function is answered too and not
    // dropped.
    Result result = msg::unknown_function;
    if (header.code == code::verify) {
      if (header.function == "RVER") result = LCVER(*reinterpret_cast<VerifyRequest*>(request.data()));
    } else {
      auto& table = *reinterpret_cast<TableRequest*>(request.data());
      // Each function name occurs once, so at most one of them runs: "RADS" calls LCADDS, for
      // example.
      constexpr std::pair<std::string_view, Result (Controller::*)(const TableRequest&)> functions[] = {
          {"RADC", &Controller::LCADDC}, {"RADD", &Controller::LCADDD}, {"RADS", &Controller::LCADDS},
          {"RDLC", &Controller::LCDELC}, {"RDLD", &Controller::LCDELD}, {"RDLS", &Controller::LCDELS}};
      for (const auto& [function, act] : functions) {
        if (header.function == function) result = (this->*act)(table);
      }
    }
    // The outcome is already held in result, so a failure still in the context can go before the
    // answer is sent.
    context_.clear_failure();
    ResourceBlock requester;
    // The requester's name must be taken before reply_to is overwritten with this controller's
    // own, or the answer would be addressed to the controller itself.
    requester.set(header.reply_to.view());
    header.result = static_cast<std::int16_t>(result);
    header.reply_to = ResourceName(context_.own.view());
    TSEND(context_, requester, request, true, persistently);
  }

  // A verify needs both queues; adding and erasing test just the one that they use.
  bool tables_open() const { return table_.open && members_.open; }

  // The record of `kind` that `request` names, read into `record`; false when there is none.
  bool read_record(const TableRequest& request, RecordKind kind, TableRecord& record, bool hold) {
    record = blank_record<TableRecord>();
    record.node = request.node;
    record.member = request.member;
    record.kind = static_cast<char>(kind);
    std::array<std::byte, table_key_length> key;
    // The key is cut out of a blank record with its fields set, so it has the layout and blank
    // padding of a stored one. It is a copy because the read writes over the record.
    std::memcpy(key.data(), bytes_of(record).data() + table_key_offset, key.size());
    TREAD(context_, table_.block, table_.handle, bytes_of(record), key, hold, once);
    // Absence is an ordinary outcome and is cleared. Another failure also returns false but stays
    // in the context, for the caller to deal with.
    if (absent(context_.result)) {
      context_.clear_failure();
      return false;
    }
    return !context_.failed();
  }

  // Builds a record from the request alone. The levels, date and time stay blank, for the caller
  // to fill where it has them.
  TableRecord record_from(const TableRequest& request, RecordKind kind) const {
    auto record = blank_record<TableRecord>();
    record.head = request.record_head;
    record.node = request.node;
    record.member = request.member;
    record.kind = static_cast<char>(kind);
    record.server = request.server;
    record.file = request.file;
    record.count_1 = record.count_2 = record.count_3 = record.update_number = 0;
    record.message_identifier = request.message_identifier;
    record.notify = request.notify;
    return record;
  }

  // Makes a function's result from the last queue call. The failure is copied before the alert is
  // raised, so the value returned does not depend on what LMALRT leaves in the context.
  Result stored() {
    if (!context_.failed()) return msg::done;
    const Result failure = context_.result;
    LMALRT(context_);
    return failure;
  }

  // A registration counts itself in the first level, and its date and time are the other two.
  Result LCADDC(const TableRequest& request) {
    const Traced traced(context_, TraceId::LCADDC);
    if (!table_.open) return msg::table_not_open;
    TableRecord earlier;
    const bool known = read_record(request, RecordKind::central, earlier, false);
    TableRecord record = record_from(request, RecordKind::central);
    // An earlier level of "0007" becomes "0008"; a first registration gets "0001".
    record.level_1 = next_count(known ? earlier.level_1 : Text<4>());
    _COTDTE(nullptr, 0, record.level_2.data(), record.level_3.data());
    LMADDMN(context_, table_.block, table_.handle, bytes_of(record));
    return stored();
  }

  // A new definition has no levels until its first transfer; a replaced one keeps those it has.
  Result LCADDD(const TableRequest& request) {
    const Traced traced(context_, TraceId::LCADDD);
    if (!table_.open) return msg::table_not_open;
    TableRecord earlier;
    const bool known = read_record(request, RecordKind::definition, earlier, false);
    TableRecord record = record_from(request, RecordKind::definition);
    // The new record is built from the request, which carries no levels. Without this copy,
    // replacing a definition would blank its levels, date and time.
    if (known) {
      record.level_1 = earlier.level_1;
      record.level_2 = earlier.level_2;
      record.level_3 = earlier.level_3;
      record.date = earlier.date;
      record.time = earlier.time;
    }
    LMADDMN(context_, table_.block, table_.handle, bytes_of(record));
    return stored();
  }

  Result LCADDS(const TableRequest& request) {
    const Traced traced(context_, TraceId::LCADDS);
    if (!members_.open) return msg::table_not_open;
    auto record = blank_record<MemberRecord>();
    record.node = request.node;
    record.long_member = request.long_member;
    record.member = request.member;
    TADD(context_, members_.block, members_.handle, bytes_of(record), persistently);
    // The member is registered already, so its record is replaced. What is read into held is not
    // looked at: the read asks for a hold on the record ahead of the write.
    if (context_.result == rc::key_exists) {
      context_.clear_failure();
      MemberRecord held;
      std::array<std::byte, member_key_length> key;
      std::memcpy(key.data(), &record, key.size());
      TREAD(context_, members_.block, members_.handle, bytes_of(held), key, true, persistently);
      TWRITE(context_, members_.block, members_.handle, bytes_of(record), persistently);
    }
    return stored();
  }

  // Shared by both queues. A record that is not there gives a result of its own without an alert;
  // other failures go through stored.
  Result erase(QueueUse& queue, ByteView key) {
    if (!queue.open) return msg::table_not_open;
    TDELTE(context_, queue.block, queue.handle, key, once);
    if (absent(context_.result)) {
      context_.clear_failure();
      return msg::no_such_record;
    }
    return stored();
  }

  Result erase_record(const TableRequest& request, RecordKind kind) {
    auto record = blank_record<TableRecord>();
    record.node = request.node;
    record.member = request.member;
    record.kind = static_cast<char>(kind);
    return erase(table_, bytes_of(record).subspan(table_key_offset, table_key_length));
  }

  Result LCDELC(const TableRequest& request) {
    const Traced traced(context_, TraceId::LCDELC);
    return erase_record(request, RecordKind::central);
  }

  // A definition goes with the transfer that it has started.
  Result LCDELD(const TableRequest& request) {
    const Traced traced(context_, TraceId::LCDELD);
    const Result result = erase_record(request, RecordKind::definition);
    // The result of this second erase is not passed on: a definition that has started no transfer
    // has no such record, and the request is still done.
    if (result == msg::done) erase_record(request, RecordKind::transfer);
    return result;
  }

  // The key is the node and the long name; the short member name in the request plays no part.
  Result LCDELS(const TableRequest& request) {
    const Traced traced(context_, TraceId::LCDELS);
    auto record = blank_record<MemberRecord>();
    record.node = request.node;
    record.long_member = request.long_member;
    return erase(members_, bytes_of(record).first(member_key_length));
  }

  // The levels of the member's central record and of its definition; the member is named by its name, or
  // by its long name through the member record.
  Result LCVER(VerifyRequest& request) {
    const Traced traced(context_, TraceId::LCVER);
    if (!tables_open()) return msg::table_not_open;
    // Serves only to carry the node and member to read_record, which takes a table request.
    TableRequest named = blank_record<TableRequest>();
    named.node = request.node;
    named.member = request.member;
    // A member name takes precedence; the long name is looked up only when the name is blank.
    if (request.member.blank()) {
      auto member = blank_record<MemberRecord>();
      member.node = request.node;
      member.long_member = request.long_member;
      std::array<std::byte, member_key_length> key;
      std::memcpy(key.data(), &member, key.size());
      TREAD(context_, members_.block, members_.handle, bytes_of(member), key, false, once);
      // Any failure of this read, not just a missing record, is answered as a missing definition.
      if (context_.failed()) {
        context_.clear_failure();
        return msg::no_member_definition;
      }
      named.member = member.member;
    }
    TableRecord central, definition;
    const bool has_central = read_record(named, RecordKind::central, central, false);
    const bool has_definition = read_record(named, RecordKind::definition, definition, false);
    // read_record may have left a failure other than absence; here it counts as having no record.
    context_.clear_failure();
    // All six levels are written even when a record is missing, so that bytes which the request
    // brought in these places do not go back as levels.
    request.central_level_1 = has_central ? central.level_1 : Text<4>();
    request.central_level_2 = has_central ? central.level_2 : Text<8>();
    request.central_level_3 = has_central ? central.level_3 : Text<8>();
    request.definition_level_1 = has_definition ? definition.level_1 : Text<4>();
    request.definition_level_2 = has_definition ? definition.level_2 : Text<8>();
    request.definition_level_3 = has_definition ? definition.level_3 : Text<8>();
    // One of the two records is enough; the levels of the other go back empty.
    return has_central || has_definition ? msg::done : msg::no_member_definition;
  }

  Context context_;
  QueueUse table_;
  QueueUse members_;
};

}  // namespace
}  // namespace qel::distribution

int main(int argc, char** argv) { return qel::distribution::Controller().run(argc, argv); }
