// QELBLUR0, the base-logger utility: reads the node's log for the browse screen, and lists it.
#include "logging/listing/listing_server.h"
#include "logging/log_file/log_file.h"
#include "logging/qelblur0/log_listings.h"

namespace qel::logging {
namespace {

class LogUtility : public ListingServer {
 public:
  LogUtility() : ListingServer(LogUtilityRequest::server, MessageType::log_utility) {}

 private:
  void serve_request(Message request) override {
    const bool foreign = request->in_transfer_form();
    if (const Result failure = read_request<LogUtilityRequest>(request)) {
      acknowledge(std::move(request), failure);
      return;
    }
    const Result result = ProcessBLUcmd(*request->body<LogUtilityRequest>(), request->MSGSRC);
    answer_request(std::move(request), result, foreign ? &template_of<LogUtilityRequest>() : nullptr);
  }

  Result ProcessBLUcmd(LogUtilityRequest& request, const RESNAME& requester) {
    switch (request.function) {
      case LogFunction::next:
      case LogFunction::previous:
      case LogFunction::top:
      case LogFunction::bottom:
        return ReadBaseLogger(request, requester);
      case LogFunction::print_log:
      case LogFunction::spool_log:
        return list(request, requester, request.function == LogFunction::spool_log, list_log);
      case LogFunction::print_catalogue:
      case LogFunction::spool_catalogue:
        return list(request, requester, request.function == LogFunction::spool_catalogue, list_catalogue);
    }
    return rc::ok;
  }

  Result ReadBaseLogger(LogUtilityRequest& request, const RESNAME& requester) const {
    const Result result =
        read_log_record(log_file_path(), request.function, request.position, request.record);
    if (!rc::record_shown.contains(result)) LogIt(result, requester);
    return result;
  }

  Result list(const LogUtilityRequest& request, const RESNAME& requester, bool spooled,
              decltype(list_log)* make) {
    const auto job = [this, requester, make, node = request.node](Listing& listing) {
      if (const Result failure = make(listing, node)) LogIt(failure, requester);
    };
    const Result failure = start_listing({spooled, request.printer, request.spooler}, job);
    return failure != rc::ok ? failure : rc::listing_started;
  }

  void LogIt(Result failure, const RESNAME& requester) const {
    log(MessageType::log_utility, failure, {.origin = requester.view(), .central_copy = false});
  }
};

}  // namespace
}  // namespace qel::logging

int main(int argc, char** argv) { return qel::logging::LogUtility().run_to_end(argc, argv); }
