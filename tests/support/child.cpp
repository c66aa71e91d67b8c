/*
 * Forks child processes with an alarm set and turns the way they ended into one number. A child
 * either runs its body at once or first blocks on a pipe until the parent sends a word; waiting
 * closes the pipe and reaps the child.
 */
#include "tests/support/child.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace {
int Status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Signal 9, for example, gives -1009, which cannot be mistaken for an exit code.
  return WTERMSIG(status) == SIGALRM ? kChildTimedOut : -1000 - WTERMSIG(status);
}
}  // namespace

ChildProcess Fixture_StartChild(unsigned seconds, const std::function<int(uint32_t word)>& body) {
  int fds[2];
  ChildProcess child;
  if (::pipe(fds) != 0) return child;
  child.pid = ::fork();
  if (child.pid == 0) {
    ::close(fds[1]);
    // The default action ends the process, so the limit holds even if the parent had its own
    // handler for the signal.
    std::signal(SIGALRM, SIG_DFL);
    ::alarm(seconds);
    uint32_t word = 0;
    // If the parent closes its end without sending, the read comes up short and the child leaves
    // with 255.
    if (::read(fds[0], &word, sizeof word) != ssize_t(sizeof word)) ::_exit(255);
    ::_exit(body(word) & 255);
  }
  ::close(fds[0]);
  child.pipe = fds[1];
  return child;
}

void Fixture_SendToChild(ChildProcess* child, uint32_t word) {
  if (child->pipe >= 0 && ::write(child->pipe, &word, sizeof word) != ssize_t(sizeof word)) return;
}

int Fixture_WaitChild(ChildProcess* child) {
  // Closed before the wait, so that a child still waiting for its word sees the end of the pipe
  // and exits.
  if (child->pipe >= 0) ::close(child->pipe);
  child->pipe = -1;
  // Covers a failed pipe or fork, and a second wait on the same child.
  if (child->pid < 0) return -1;
  int status = 0;
  while (::waitpid(child->pid, &status, 0) < 0) {
  }
  child->pid = -1;
  return Status(status);
}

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
