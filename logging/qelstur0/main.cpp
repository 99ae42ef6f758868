// QELSTUR0, the trace utility resource: reads the node's trace files for the trace screen, and lists them.
#include <algorithm>

#include "logging/listing/listing_server.h"
#include "logging/trace_file/trace_file.h"
#include "logging/trace_file/trace_text.h"
#include "qel/common.h"

namespace qel::logging {
namespace {

constexpr Timeout output_wait = 180'000;

ByteView captured_part(const StoredRecord& record) {
  return text_bytes(record.data).subspan(std::min(sizeof(TraceRecordHeader), record.data.size()));
}

// Where a page that is wanted at `index` begins, and what the answer says about its place in the file.
std::pair<std::uint16_t, Result> place_page(unsigned index, unsigned records) {
  if (records <= trace_page_slots) return {0, rc::at_newest_record};
  if (index + trace_page_slots >= records) return {records - trace_page_slots, rc::at_newest_record};
  return {index, index == 0 ? rc::at_oldest_record : rc::ok};
}

class TraceUtility : public ListingServer {
 public:
  TraceUtility() : ListingServer(TraceUtilityRequest::server, MessageType::trace_utility) {}

 private:
  void serve_request(Message message) override {
    const bool foreign = message->in_transfer_form();
    const RESNAME requester = message->MSGSRC;
    Result result = message->MSGFORM == form_needs_no_conversion ? rc::core_not_running
                                                                 : read_request<TraceUtilityRequest>(message);
    if (result == rc::ok) result = make_room_for_reply(message);
    if (result != rc::ok) {
      acknowledge(std::move(message), result);
      return;
    }
    auto& request = *message->body<TraceUtilityRequest>();
    result = ProcessSTUCmd(request, message->data().subspan(sizeof request), requester);
    const Template layout = trace_answer_layout(request.action, message->data().size());
    answer_request(std::move(message), result, foreign ? &layout : nullptr);
  }

  Result make_room_for_reply(Message& message) const {
    TraceUtilityRequest request = *message->body<TraceUtilityRequest>();
    request.reply_size = reply_size_of(request.action);
    request.reserved_6 = 0;
    Message larger = with_new_data(*message, sizeof request + request.reply_size);
    if (!larger) return LogIt({MessageType::trace_utility, rc::no_memory}, message->MSGSRC);
    *larger->body<TraceUtilityRequest>() = request;
    message = std::move(larger);
    return rc::ok;
  }

  Result ProcessSTUCmd(TraceUtilityRequest& request, ByteSpan reply, const RESNAME& requester) {
    if (request.must_be_zero != 0) return rc::function_not_valid;
    const TraceSegment& options = *locate_segment<TraceSegment>();
    if (request.file.blank()) request.file = options.files[options.current_file != 0].view();
    if (request.directory.blank()) request.directory = locate_segment<NodeSegment>()->directory.view();

    if (request.action == TraceAction::print || request.action == TraceAction::spool) {
      const ListingOrder order{request.action == TraceAction::spool, request.printer, request.spooler,
                               PrintState::whole_job, output_wait};
      return start_listing(order, [=, this](Listing& listing) { LogIt(list(listing, request), requester); });
    }
    if (reply.empty()) return rc::function_not_valid;
    // Opening checks the kind, so that no other record file can be read this way.
    TraceFile file(path_of(request), *this);
    if (const Result failure = LogIt(file.open(), requester)) return failure;
    return request.action == TraceAction::read_page
               ? ScrollFunction(file, request, *record_in<TracePage>(reply), requester)
               : GetRestFunction(file, request.index, reply, requester);
  }

  Result ScrollFunction(const TraceFile& file, TraceUtilityRequest& request, TracePage& page,
                        const RESNAME& requester) const {
    if (file.control().in_use == 0) return rc::file_is_empty;
    auto [index, place] = place_page(request.index, file.control().in_use);
    for (TraceSlot& slot :
         std::span(page).first(std::min<std::size_t>(page.size(), file.control().in_use - index))) {
      StoredRecord record;
      const FileOutcome outcome = file.read(index, record);
      if (outcome.result == rc::end_of_file) break;
      if (outcome.failed()) return LogIt(outcome, requester);
      record.data.resize(TraceSlot::record_length, ' ');
      copy_bytes(slot.record(), text_bytes(record.data));
      index = record.number;
      slot.index = index - 1;
    }
    request.index = index;
    return place;
  }

  Result GetRestFunction(const TraceFile& file, std::uint16_t index, ByteSpan reply,
                         const RESNAME& requester) const {
    StoredRecord record;
    if (const Result failure = LogIt(file.read(index, record), requester)) return failure;
    std::ranges::fill(reply, std::byte{' '});
    copy_bytes(reply, captured_part(record));
    return rc::ok;
  }

  FileOutcome list(Listing& listing, const TraceUtilityRequest& request) const {
    TraceFile file(path_of(request), *this);
    if (const FileOutcome opened = file.open(); opened.failed()) return opened;
    if (file.control().in_use == 0 || file.control().largest_record < sizeof(TraceRecordHeader)) return {};
    const TracePrinter printer(*this, TracePrinter::Form::listing);
    if (!listing.put(printer.banner(request.file.view(), request.directory.view()))) return {};
    // No further than the file went at first: on a traced printer the listing would feed itself.
    StoredRecord record;
    for (unsigned left = file.control().in_use; left > 0; --left) {
      const FileOutcome outcome = file.read(record.number, record);
      if (outcome.failed()) return outcome.result == rc::end_of_file ? FileOutcome() : outcome;
      const std::string text =
          printer.record(record.as<TraceRecordHeader>(), captured_part(record), record.number - 1);
      if (!listing.put(listing.spooled() ? text + "\f" : text)) break;
    }
    return {};
  }

  static std::string path_of(const TraceUtilityRequest& request) {
    return make_path(request.directory.view(), request.file.view());
  }

  // Logs a failure, and returns the result.
  Result LogIt(const FileOutcome& outcome, const RESNAME& requester) const {
    if (outcome.failed())
      log(outcome.operation, outcome.result, {.origin = requester.view(), .central_copy = false});
    return outcome.result;
  }
};

}  // namespace
}  // namespace qel::logging

int main(int argc, char** argv) { return qel::logging::TraceUtility().run_to_end(argc, argv); }
