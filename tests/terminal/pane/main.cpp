// What a test's terminal runs: `terminal_pane PROGRAM [ARGUMENT...]` runs the program to its end, then writes
// how it ended as the window's title, "ended 0" for an exit code and "ended signal 9" for a signal, and stays
// until the terminal is hung up.
//
// The terminal reads the title after everything that the program wrote, so a test that sees it knows that
// the screen is complete. Had the process that the terminal runs ended instead, the terminal could have
// closed while the program's last words were still on their way, and lost them.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <initializer_list>

namespace {

volatile pid_t program = 0;

// The program has this terminal as its own, but this process leads its session and so gets the hang-up.
void pass_on_hang_up(int) {
  const int saved = errno;
  if (program > 0) kill(program, SIGHUP);
  errno = saved;
}

void tell_end(int status) {
  if (WIFSIGNALED(status)) {
    std::printf("\033]2;ended signal %d\033\\", WTERMSIG(status));
  } else {
    std::printf("\033]2;ended %d\033\\", WEXITSTATUS(status));
  }
  std::fflush(stdout);
}

}  // namespace

int main(int count, char** arguments) {
  if (count < 2) return 2;
  // A handler, unlike SIG_IGN, does not pass on to the program. Keys such as Ctrl-C signal the whole
  // foreground of the terminal, this process too, and are the program's to handle.
  struct sigaction action {};
  action.sa_flags = SA_RESTART;
  action.sa_handler = [](int) {};
  for (const int signal : {SIGINT, SIGQUIT}) sigaction(signal, &action, nullptr);
  action.sa_handler = pass_on_hang_up;
  sigaction(SIGHUP, &action, nullptr);

  // Held back until the program's number is known.
  sigset_t hang_up, before;
  sigemptyset(&hang_up);
  sigaddset(&hang_up, SIGHUP);
  sigprocmask(SIG_BLOCK, &hang_up, &before);
  const pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    sigprocmask(SIG_SETMASK, &before, nullptr);
    execvp(arguments[1], arguments + 1);
    std::perror(arguments[1]);
    _exit(127);
  }
  program = child;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  program = 0;
  tell_end(status);
  // A hang-up ends the read.
  for (char key;;) {
    const ssize_t read_count = read(STDIN_FILENO, &key, sizeof key);
    if (read_count == 0 || (read_count < 0 && errno != EINTR)) break;
  }
  return 0;
}
