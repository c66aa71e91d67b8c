// Runs a piece of a test in a child process with a time limit, so a call that would block
// for ever or end the process fails the test instead of hanging or killing the suite.
#pragma once
#include <functional>

// The body's result (0..255) as the child's exit code; kChildTimedOut when the limit passed,
// or -1000 - n when signal n ended the child.
constexpr int kChildTimedOut = -2000;
int Fixture_RunInChild(unsigned seconds, const std::function<int()>& body);
