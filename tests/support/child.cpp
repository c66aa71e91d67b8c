#include "tests/support/child.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

int Fixture_RunInChild(unsigned seconds, const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    std::signal(SIGALRM, SIG_DFL);
    ::alarm(seconds);
    ::_exit(body() & 255);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WTERMSIG(status) == SIGALRM ? kChildTimedOut : -1000 - WTERMSIG(status);
}
