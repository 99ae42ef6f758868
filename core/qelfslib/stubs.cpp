#include "qel/core.h"
#include "qel/record_files.h"
#include "runtime/kernel/bare_requests.h"

namespace qel {
namespace {

bool carries_record(FileFunction function) {
  return function == FileFunction::add || function == FileFunction::rewrite ||
         function == FileFunction::write_control;
}

Result submit(FileRequest* request, FileFunction function) {
  const SharedDataSegment* shared = shared_data();
  DirectoryEntry* server = shared ? shared->file_server.get() : nullptr;
  if (!server || !server->started()) return rc::no_file_server;
  const std::size_t carried = carries_record(function) ? request->length.get() : 0;
  if (carried != 0 && !request->record) return rc::bad_argument;

  // The record travels in the same block, which the server keeps even if this process dies.
  CorePtr<FileRequest> copy = allocate<FileRequest>(sizeof(FileRequest) + carried);
  if (!copy) return rc::no_memory;
  *copy = *request;
  QEL_MOVDATA(copy.get() + 1, request->record, carried);
  copy->record = nullptr;
  copy->function = function;
  copy->pending = {};
  copy->flags.merge(MessageFlag(MessageClass::file_request), MessageFlag::class_bits);
  kernel::prepare_bare_request(copy.get());
  if (QEL_ADDMSG(copy.get(), server) != rc::ok) return rc::no_file_server;
  if (!kernel::await_bare_request(copy.get())) {
    (void)copy.release();
    return rc::no_file_server;
  }
  if (!copy->record && carries_record(function)) copy->record = request->record;
  *request = *copy;
  return request->result;
}

}  // namespace

void QEL_FSCLEAR(FileRequest* request) noexcept {
  *request = {.file = "", .second_file = "", .key = "", .requester = "", .reserved_125 = "", .node = ""};
}

Result QEL_FS_INIT(DirectoryEntry* server) noexcept {
  SharedDataSegment* shared = shared_data();
  if (shared) shared->file_server = server;
  return shared ? rc::ok : rc::core_not_running;
}

Result QEL_FSOPEN_FILE(FileRequest* request) noexcept { return submit(request, FileFunction::open); }
Result QEL_FSCLOS_FILE(FileRequest* request) noexcept { return submit(request, FileFunction::close); }
Result QEL_FSCLEAR_OPENS(FileRequest* request) noexcept { return submit(request, FileFunction::clear_opens); }
Result QEL_FSRELS_LOCK(FileRequest* request) noexcept { return submit(request, FileFunction::release_lock); }
Result QEL_FSREAD_REC(FileRequest* request) noexcept { return submit(request, FileFunction::read); }
Result QEL_FSWRITE_REC(FileRequest* request) noexcept { return submit(request, FileFunction::rewrite); }
Result QEL_FSADD_REC(FileRequest* request) noexcept { return submit(request, FileFunction::add); }
Result QEL_FSDEL_REC(FileRequest* request) noexcept { return submit(request, FileFunction::remove); }
Result QEL_FSREAD_NEXT(FileRequest* request) noexcept { return submit(request, FileFunction::read_next); }
Result QEL_FSREAD_CTRL(FileRequest* request) noexcept { return submit(request, FileFunction::read_control); }
Result QEL_FSWRITE_CTRL(FileRequest* request) noexcept {
  return submit(request, FileFunction::write_control);
}
Result QEL_FSREAD_DRM(FileRequest* request) noexcept { return submit(request, FileFunction::read_directory); }
Result QEL_FSREAD_FSM(FileRequest* request) noexcept {
  return submit(request, FileFunction::read_free_space);
}
Result QEL_FSREAD_LT(FileRequest* request) noexcept { return submit(request, FileFunction::read_lock_table); }
Result QEL_FSCREATE(FileRequest* request) noexcept { return submit(request, FileFunction::create); }
Result QEL_FSFILE_COPY(FileRequest* request) noexcept { return submit(request, FileFunction::copy); }
Result QEL_FSFILE_INIT(FileRequest* request) noexcept { return submit(request, FileFunction::initialize); }

}  // namespace qel
