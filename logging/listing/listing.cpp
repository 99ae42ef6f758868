#include "logging/listing/listing.h"

namespace qel::logging {

Listing::~Listing() {
  if (job_open_) spool(SpoolFunction::close_and_hold, {});
  if (!order_.spooled && order_.pieces == PrintState::more_follows) print(PrintState::last_piece, {});
}

bool Listing::put(std::string_view text) {
  if (cancelled_) return false;
  if (!order_.spooled) return print(order_.pieces, text);
  if (job_open_) return spool(SpoolFunction::add, text);
  return job_open_ = spool(SpoolFunction::open, text);
}

bool Listing::print(PrintState state, std::string_view text) {
  Call block = utility_.call(order_.printer.view(), order_.timeout);
  const PrintBlock piece{state, text.size(), text.data()};
  return check(QEL_PRINT(&block, &piece), MessageType::print, order_.printer);
}

bool Listing::spool(SpoolFunction function, std::string_view text) {
  Call block = utility_.call(order_.spooler.view(), order_.timeout);
  job_.function = function;
  job_.printer = order_.printer.data();
  job_.length = text.size();
  job_.data = text.data();
  return check(QEL_SPOOL(&block, &job_), MessageType::spool, order_.spooler);
}

bool Listing::check(Result result, MessageType operation, const RESNAME& target) const {
  if (result != rc::ok)
    utility_.log(operation, result, {.destination = target.view(), .central_copy = false});
  return result == rc::ok;
}

}  // namespace qel::logging
