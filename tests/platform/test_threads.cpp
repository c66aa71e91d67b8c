#include "platform/threads.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/child.h"
#include "tests/support/tempdir.h"

namespace {

// Sets an environment variable for one test and puts the old value back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(InstanceLock, WithoutAUsableRuntimeFolderTheUserDataFolderHoldsIt) {
  TempDir temp;
  ScopedEnv runtime("XDG_RUNTIME_DIR", temp.File("no-such-folder"));
  ScopedEnv user("KELVANE_USER_DIR", temp.File("user"));
  ASSERT_TRUE(Sys_AcquireInstanceLock("LockProbe"));
  EXPECT_TRUE(FileExists(temp.File("user/LockProbe.instance.lock")));
  // A second copy, here or in another process, finds the lock taken.
  EXPECT_FALSE(Sys_AcquireInstanceLock("LockProbe"));
  EXPECT_EQ(Fixture_RunInChild(20, [] { return Sys_AcquireInstanceLock("LockProbe") ? 1 : 0; }), 0);
}

}  // namespace
