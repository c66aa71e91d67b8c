// Runs a piece of a test in a child process with a time limit, so a call that would block
// for ever or end the process fails the test instead of hanging or killing the suite.
#pragma once
#include <cstdint>
#include <functional>

// The body's result (0..255) as the child's exit code; kChildTimedOut when the limit passed,
// or -1000 - n when signal n ended the child.
constexpr int kChildTimedOut = -2000;
int Fixture_RunInChild(unsigned seconds, const std::function<int()>& body);

// A child process that runs body with a word its parent sends it later (such as the port of a
// session the parent opens after the fork).
struct ChildProcess {
  int pid = -1;
  int pipe = -1;
};
ChildProcess Fixture_StartChild(unsigned seconds, const std::function<int(uint32_t word)>& body);
void Fixture_SendToChild(ChildProcess* child, uint32_t word);
// Waits for the child: its result as Fixture_RunInChild gives it.
int Fixture_WaitChild(ChildProcess* child);
