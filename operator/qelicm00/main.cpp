// QELICM00, the session starter: it opens and closes the windows in which started sessions run.
#include <algorithm>
#include <iterator>
#include <sstream>

#include "operator/launch/launch.h"
#include "platform/processes/programs.h"
#include "platform/windows/windows.h"
#include "qel/resource.h"

namespace qel::oi {
namespace {

// The program and its arguments, without what was meant for a command interpreter: "/C", and a command for
// the screen mode in front of "&".
std::vector<std::string> command_of(const OpenWindowRequest& request) {
  std::istringstream line(request.arguments.str());
  std::vector<std::string> words(std::istream_iterator<std::string>(line), {});
  if (request.program != command_interpreter) {
    words.insert(words.begin(), request.program.str());
  } else if (!words.empty() && words.front() == run_and_exit) {
    const auto joint = std::ranges::find(words, command_joint);
    words.erase(words.begin(), std::next(joint == words.end() ? words.begin() : joint));
  }
  return words;
}

class SessionStarter : public Server {
 public:
  SessionStarter() : Server(session_starter) {}

 private:
  void serve(Message request) override {
    const bool allowed = request->MSGTYPE == MessageType::request && !request->from_other_node() &&
                         same_name(request->MSGSRC.view(), interface_resource);
    CloseWindowRequest* head = allowed ? request->body<CloseWindowRequest>() : nullptr;
    if (!head) {
      refuse(std::move(request), rc::not_served);
      return;
    }
    const auto* opening = request->body<OpenWindowRequest>();
    const Result result = head->function == StarterFunction::start && opening ? open(*opening, *head)
                          : head->function == StarterFunction::end            ? close(head->window)
                                                                              : rc::unknown_function;
    request->set_data_length(sizeof *head);
    answer(std::move(request), result);
  }

  // The request is a copy, since the answer lies over it.
  Result open(const OpenWindowRequest request, CloseWindowRequest& answer) {
    std::vector<std::string> command = command_of(request);
    const std::optional<std::string> program =
        command.empty() ? std::nullopt : platform::find_program(command[0]);
    if (!program) return rc::cannot_run_program;
    command[0] = *program;
    const std::string title = request.title.str();
    if (!platform::open_window(title, command)) return rc::cannot_run_program;
    if (std::ranges::count(titles_, title) == 0) titles_.push_back(title);
    answer.window = std::ranges::find(titles_, title) - titles_.begin() + 1;
    answer.process_id = 0;
    return rc::ok;
  }

  Result close(std::size_t window) const {
    if (window == 0 || window > titles_.size()) return rc::bad_argument;
    platform::close_window(titles_[window - 1]);
    return rc::ok;
  }

  std::vector<std::string> titles_;  // by window number, from 1
};

}  // namespace
}  // namespace qel::oi

int main(int argc, char** argv) { return qel::oi::SessionStarter().run(argc, argv); }
