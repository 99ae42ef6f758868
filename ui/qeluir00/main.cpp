// QELUIR00, the windowed UI resource: it starts the UI thread, which owns the windows, and hands it every
// UI request and notification that arrives. Start and stop it serves itself.
#include <algorithm>
#include <cstdio>

#include "platform/national/national_calls.h"
#include "platform/processes/threads.h"
#include "qel/nls.h"
#include "qel/resource.h"
#include "qel/ui/msg.h"
#include "qel/ui_protocol.h"
#include "qel/ui_server.h"

namespace qel::ui {
namespace {

constexpr std::uint16_t ui_thread_stack = 45'000;
constexpr std::uint16_t plain_code_page = 1;

// A type missing from this list is refused by serve with rc::not_served, so a new request meant
// for the UI thread has to be entered here too.
constexpr MessageType forwarded[] = {MessageType::notification, connect_request,   disconnect_request,
                                     message_request,           display_request,   get_panel_request,
                                     panel_action_request,      user_exit_request, alert_request};

bool is_forwarded(MessageType type) { return std::ranges::find(forwarded, type) != std::end(forwarded); }

// A blank-filled field of the settings, zero-ended.
template <std::size_t From, std::size_t To>
void copy_text(const Text<From>& field, Text<To>& target) {
  // The target must be strictly longer, because the zero needs a place of its own: a full field of
  // 8 characters needs at least 9.
  static_assert(To > From);
  target = Text<To>::terminated("");
  QEL_NULL_TERM(target.data(), field.data(), From, FieldForm::terminated);
}

class UiResource : public Server {
 public:
  UiResource() : Server("QELUIR00.QELNODE") {}

 protected:
  Result on_start(const Start&) override {
    // The settings are read before the thread exists: a failure here ends the start with nothing
    // to undo, and the thread finds a complete configuration.
    if (const Result failure = configure()) return failure;
    if (const std::uint16_t page = QEL_GTCP(); page != plain_code_page) DosSetProcCp(page, 0);
    own_name_ = TerminatedName::terminated(name());
    // The record holds pointers, so the name and the configuration are members that outlive this
    // call. Assigning the whole record also puts its remaining fields back to their defaults
    // before the thread gets its address.
    record_ = {.own_name = own_name_.data(), .configuration = &configuration_};

    std::int16_t thread = 0;
    // A thread that cannot be started is reported through the log, the console and the start's
    // acknowledgement, while the result stays rc::ok.
    if (const Result failure = START_THREAD(UI_THREAD, ui_thread_stack, &record_, &thread, &stack_)) {
      log(op::none, msg::ui_thread_not_started, {.number = failure});
      std::printf("UI Thread Creation failed rc = %d\n", failure);
      std::fflush(stdout);
      acknowledge_start_with(msg::ui_thread_not_started);
      return rc::ok;
    }
    // The result is read after this wait, since the thread reports through the same record while
    // it initializes.
    await_change(record_, 0, 0);
    if (record_.result != rc::ok) {
      log(op::none, msg::ui_thread_failed, {.inserts = {record_.result.get()}});
      std::printf("UI Thread initialization failed rc = %d\n", record_.result.get());
      std::fflush(stdout);
      _QEL_CLEANUPTHREAD(stack_);
      // With the pointer null, running() is false, so serve turns requests away and on_stop has
      // nothing left to end.
      stack_ = nullptr;
      acknowledge_start_with(msg::ui_thread_failed);
    }
    return rc::ok;
  }

  void serve(Message message) override {
    const MessageType type = message->MSGTYPE;
    if (!is_forwarded(type)) return (void)refuse(std::move(message), rc::not_served);
    if (!running()) {
      // Nothing would answer it: the caller hears at once, from the name that it waits on.
      if (type != MessageType::notification) refuse_request(message.release(), msg::ui_thread_failed);
      return;
    }
    // Ownership leaves the Message here. Once the post succeeds the block belongs to the UI
    // thread, which may already be working on it, so it must not be touched again; if the post
    // fails it is still held here and is refused.
    MessageHeader* handed = message.release();
    if (!WinPostMsg(record_.object_window, number_of(type), Far<MessageHeader>(handed).value(), 0)) {
      refuse_request(handed, msg::ui_thread_failed);
    }
  }

  Result on_stop() override {
    if (!stack_) return rc::ok;
    if (running()) {
      // The thread still runs on stack_, so it is told to end and waited for before the stack is
      // cleaned up. If it has already ended, the cleanup alone remains.
      WinPostMsg(record_.object_window, window_message::destroy, 0, 0);
      await_change(record_, 1, 0);
    }
    _QEL_CLEANUPTHREAD(stack_);
    stack_ = nullptr;
    return rc::ok;
  }

  int exit_code(Result failure) const override { return exit_code_of(failure); }

 private:
  bool running() const { return stack_ && record_.running == 1; }

  Result configure() {
    const auto* segment = locate_segment<WindowedUiSegment>();
    if (!segment) return rc::no_such_segment;
    configuration_ = {};
    configuration_.alert_indication = segment->alert_indication;
    configuration_.alert_pop_up = segment->alert_pop_up;
    configuration_.file_set_word = toolkits_file_set_word;
    for (std::size_t i = 0; i < std::size(segment->files); ++i) {
      copy_text(segment->files[i].directory, configuration_.files[i].directory);
      copy_text(segment->files[i].name, configuration_.files[i].name);
      UiConfiguration::Parts& parts = configuration_.parts[i];
      // The split name goes to the same index as its file. The first name that cannot be split
      // ends the start.
      if (const Result failure = PARSE_FILENAME(configuration_.files[i].name.data(), parts.name.data(),
                                                parts.extension.data())) {
        log(op::none, failure);
        return failure;
      }
    }
    return rc::ok;
  }

  UiConfiguration configuration_{};
  TerminatedName own_name_;
  // Shared with the UI thread, which keeps its address: the record must stay in place until that
  // thread has ended.
  alignas(4) UiThreadRecord record_{};
  void* stack_ = nullptr;
};

}  // namespace
}  // namespace qel::ui

int main(int argc, char** argv) { return qel::ui::UiResource().run(argc, argv); }
