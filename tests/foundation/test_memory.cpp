/*
 * Exercises the memory manager in its normal mode and in the fussy mode that command-line switches
 * select, where blocks get pages of their own with a guard behind them. Tests in the test process
 * compare statistics taken before and after, since the counters also cover what new allocates.
 * Tests that change protection or use the fussy mode run in child processes, which either die by
 * the expected signal or report failed checks through their exit code. The switches and the
 * out-of-memory handler are global, so tests that change them in the test process put them back.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/memory.h"
#include "foundation/support.h"
#include "platform/memory.h"

namespace {

// Runs with the given library switches until the end of the scope, then in the normal mode
// again.
class Switches {
 public:
  // The line is stored before the reset, so that switches read afterwards come from it.
  explicit Switches(const char* line) {
    Crash_SetCommandLine(line);
    Lib_ResetSwitches();
  }
  ~Switches() {
    Crash_SetCommandLine("");
    Lib_ResetSwitches();
  }
};

// Checks inside a child process: a failed check is said on standard error and makes the
// child's exit code non-zero.
int g_childFailures = 0;
void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "check failed: %s\n", what);
  ++g_childFailures;
}
// _Exit skips destructors and exit handlers, so the child leaves without running the cleanup it
// inherited from the test program.
[[noreturn]] void EndChild() { std::_Exit(g_childFailures == 0 ? 0 : 1); }

size_t Page() { return VMem_PageSize(); }
uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

int g_handlerCalls = 0;
int g_handlerKeepsFor = 0;
// The manager retries as long as a handler is set, so a handler that cannot free memory has to
// remove itself at some call or the request would not end.
void CountingHandler(size_t) {
  if (++g_handlerCalls >= g_handlerKeepsFor) Mem_SetOutOfMemoryHandler(nullptr);
}
// Stays installed, so it must not be combined with an impossible request through Mem_Alloc, which
// would retry without end.
void NeverRemovedHandler(size_t) { ++g_handlerCalls; }

// So close to the top of size_t that adding more than 4 bytes of overhead would wrap round to a
// tiny size.
constexpr size_t kImpossible = SIZE_MAX - 4;
// Multiples of 16, so with that alignment each block can end exactly at a page end.
constexpr size_t kWholeUnitSizes[] = {16, 4096, 3 * 4096 + 32, 64};

}  // namespace

TEST(MemoryFill, TailsTakeTheFirstBytesOfTheValue) {
  struct Case {
    const char* line;
    unsigned char bytes[4];  // the value in memory order
  };
  const Case cases[] = {
      {"-memset", {0xEF, 0xBE, 0xAD, 0xDE}},
      {"-memset=0x11223344", {0x44, 0x33, 0x22, 0x11}},
      {"-memset 16909060", {0x04, 0x03, 0x02, 0x01}},
  };
  for (const auto& c : cases) {
    // Sizes 1 to 7 cover tails with and without a whole value before them. Size 6 with 0x11223344
    // must read 44 33 22 11 44 33.
    for (size_t size = 1; size <= 7; ++size) {
      std::vector<unsigned char> got(size);
      {
        // The bytes are copied out and the block freed inside this scope, so the comparisons below
        // run in the normal mode again.
        Switches on(c.line);
        auto* p = static_cast<unsigned char*>(Mem_Alloc("Fill", size));
        std::memcpy(got.data(), p, size);
        Mem_Free(p);
      }
      for (size_t i = 0; i < size; ++i)
        EXPECT_EQ(got[i], c.bytes[i % 4]) << c.line << " size " << size << " byte " << i;
    }
  }
}

TEST(MemoryFill, OffWithoutMemsetAndWithMemnoset) {
  for (const char* line : {"", "-memset -memnoset"}) {
    unsigned char first[8];
    {
      Switches on(line);
      auto* p = static_cast<unsigned char*>(Mem_AllocZeroed(1, 8));
      std::memcpy(first, p, 8);
      Mem_Free(p);
    }
    for (unsigned char b : first) EXPECT_EQ(b, 0) << line;
  }
}

TEST(MemoryBlocks, FreeAndReallocEdgeCases) {
  MemStatistics before = Mem_GetStatistics();
  Mem_Free(nullptr);
  MemStatistics afterNull = Mem_GetStatistics();
  EXPECT_EQ(afterNull.liveBlocks, before.liveBlocks);
  EXPECT_EQ(afterNull.allocations, before.allocations);

  char* p = static_cast<char*>(Mem_Realloc(nullptr, "Grow", 10));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Mem_BlockSize(p), 10u);
  std::memcpy(p, "abcdefghij", 10);
  p = static_cast<char*>(Mem_Realloc(p, "Grow", 5000));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Mem_BlockSize(p), 5000u);
  EXPECT_EQ(std::memcmp(p, "abcdefghij", 10), 0);
  p = static_cast<char*>(Mem_ReallocUntagged(p, 3));
  EXPECT_EQ(Mem_BlockSize(p), 3u);
  EXPECT_EQ(std::memcmp(p, "abc", 3), 0);
  // A failed resize leaves the block as it was.
  EXPECT_EQ(Mem_Realloc(p, "Huge", kImpossible), nullptr);
  EXPECT_EQ(std::memcmp(p, "abc", 3), 0);
  // The block has shrunk to 3 bytes by now. Resizing it to 0 frees it, so the live bytes must fall
  // by 3 and p must not be used again.
  MemStatistics live = Mem_GetStatistics();
  EXPECT_EQ(Mem_Realloc(p, "Gone", 0), nullptr);
  MemStatistics freed = Mem_GetStatistics();
  EXPECT_EQ(freed.liveBlocks, live.liveBlocks - 1);
  EXPECT_EQ(freed.liveBytes, live.liveBytes - 3);

  EXPECT_EQ(Mem_BlockSize(nullptr), 0u);
  EXPECT_EQ(Mem_StrDup(nullptr), nullptr);
  char* copy = Mem_StrDup("tag");
  EXPECT_STREQ(copy, "tag");
  EXPECT_EQ(Mem_BlockSize(copy), 4u);
  Mem_Free(copy);
  // The product of count and size overflows size_t, which must give null and not a block of the
  // wrapped size.
  EXPECT_EQ(Mem_AllocZeroed(SIZE_MAX / 2, 3), nullptr);
  // Here the product is 0 despite the huge count, and a request for 0 bytes still returns a block
  // that has to be freed.
  void* empty = Mem_AllocZeroed(SIZE_MAX, 0);
  EXPECT_NE(empty, nullptr);
  Mem_Free(empty);
}

TEST(MemoryStatistics, CountsAllocationsLiveBlocksAndBytes) {
  // Other code in the process has allocated too, so only differences between snapshots mean
  // anything.
  MemStatistics a = Mem_GetStatistics();
  void* p = Mem_Alloc("Stats", 1000);
  void* q = Mem_Alloc("Stats", 24);
  MemStatistics b = Mem_GetStatistics();
  Mem_Free(p);
  Mem_Free(q);
  MemStatistics c = Mem_GetStatistics();
  EXPECT_EQ(b.allocations, a.allocations + 2);
  EXPECT_EQ(b.liveBlocks, a.liveBlocks + 2);
  EXPECT_GE(b.maxLiveBlocks, b.liveBlocks);
  EXPECT_EQ(b.liveBytes, a.liveBytes + 1024);
  EXPECT_GE(b.maxLiveBytes, b.liveBytes);
  // The running total is split into billions and a remainder. Joining them keeps the comparison
  // right across a carry: 999999500 plus 1024 becomes 1 billion and 524.
  EXPECT_EQ(uint64_t(b.billionsAllocated) * 1000000000 + b.bytesAllocated,
            uint64_t(a.billionsAllocated) * 1000000000 + a.bytesAllocated + 1024);
  EXPECT_EQ(c.liveBlocks, a.liveBlocks);
  EXPECT_EQ(c.liveBytes, a.liveBytes);
}

TEST(MemoryOutOfMemory, CallbackOrder) {
  // The handler in place is taken out and kept, to be set again at the end of the test.
  OutOfMemoryHandler previous = Mem_SetOutOfMemoryHandler(nullptr);
  struct Case {
    int keepsFor;  // the call after which the handler removes itself
  };
  for (Case c : {Case{1}, Case{3}}) {
    g_handlerCalls = 0;
    g_handlerKeepsFor = c.keepsFor;
    EXPECT_EQ(Mem_SetOutOfMemoryHandler(CountingHandler), nullptr);
    EXPECT_EQ(Mem_Alloc("Huge", kImpossible), nullptr);
    // Called, then tried again while it stays set; once it removed itself, null at once.
    EXPECT_EQ(g_handlerCalls, c.keepsFor);
    // The setter returns the handler it replaces, so null here shows that the handler did remove
    // itself.
    EXPECT_EQ(Mem_SetOutOfMemoryHandler(nullptr), nullptr);
  }
  g_handlerCalls = 0;
  g_handlerKeepsFor = 2;
  Mem_SetOutOfMemoryHandler(CountingHandler);
  void* block = Mem_Alloc("Small", 8);
  // The block outlives the failed resize and is still owned here, hence the free below.
  EXPECT_EQ(Mem_Realloc(block, "Huge", kImpossible), nullptr);
  EXPECT_EQ(g_handlerCalls, 2) << "a failed resize calls the handler too";
  Mem_Free(block);

  // The per-call allocation never calls the handler.
  g_handlerCalls = 0;
  EXPECT_EQ(Mem_SetOutOfMemoryHandler(NeverRemovedHandler), nullptr);
  EXPECT_EQ(Mem_TryAlloc("Huge", kImpossible), nullptr);
  EXPECT_EQ(g_handlerCalls, 0);
  void* small = Mem_TryAlloc("Small", 16);
  EXPECT_NE(small, nullptr);
  Mem_Free(small);
  // Getting this handler back shows that the per-call allocation left it installed.
  EXPECT_EQ(Mem_SetOutOfMemoryHandler(previous), NeverRemovedHandler);
}

TEST(MemoryNew, GoesThroughTheManager) {
  MemStatistics a = Mem_GetStatistics();
  auto* numbers = new int[100];
  MemStatistics b = Mem_GetStatistics();
  // The manager knows the exact size asked for, 400 bytes with a 4-byte int, so the array came
  // from it.
  EXPECT_EQ(Mem_BlockSize(numbers), 100 * sizeof(int));
  delete[] numbers;
  MemStatistics c = Mem_GetStatistics();
  EXPECT_EQ(b.liveBlocks, a.liveBlocks + 1);
  EXPECT_EQ(c.liveBlocks, a.liveBlocks);
}

// ---- Page protection, in child processes where a fault can end them.

TEST(MemoryProtection, WholePagesInsideANormalBlock) {
  // An interior page of a block over three pages becomes read-only: a write faults.
  EXPECT_EXIT(
      {
        auto* p = static_cast<char*>(Mem_Alloc("Table", 3 * Page()));
        Mem_ProtectReadOnly(p);
        char* interior = reinterpret_cast<char*>((Address(p) + Page()) / Page() * Page());
        interior[10] = 1;
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  // Rounding finds the first page boundary past the block's start: with 4096-byte pages, a block
  // at 0x10010 gives 0x11000. Three pages of length ensure that the page from there lies wholly
  // inside the block. The pointer is volatile so that the read after protecting really goes to
  // memory.
  EXPECT_EXIT(
      {
        auto* p = static_cast<char*>(Mem_Alloc("Table", 3 * Page()));
        volatile char* interior =
            reinterpret_cast<char*>((Address(p) + Page()) / Page() * Page());
        interior[10] = 5;
        Mem_ProtectReadOnly(p);
        Check(interior[10] == 5, "reads still work");
        Mem_ProtectReadWrite(p);
        interior[10] = 1;
        // The parts outside whole pages were never protected.
        p[0] = 1;
        p[3 * Page() - 1] = 1;
        EndChild();
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(MemoryProtection, SmallBlockAndGonzoStayWritable) {
  // A block of 100 bytes contains no whole page, so nothing of it can be protected. With -gonzo
  // even a block of three pages stays writable.
  EXPECT_EXIT(
      {
        auto* p = static_cast<char*>(Mem_Alloc("Small", 100));
        Mem_ProtectReadOnly(p);
        std::memset(p, 1, 100);
        {
          Switches gonzo("-gonzo");
          auto* big = static_cast<char*>(Mem_Alloc("Table", 3 * Page()));
          Mem_ProtectReadOnly(big);
          std::memset(big, 1, 3 * Page());
          Mem_ProtectReadWrite(big);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(MemoryProtection, FussyBlockProtectsItsPages) {
  // The same 100 bytes that stay writable in normal mode do fault here, because a fussy block does
  // not share its page with others.
  EXPECT_EXIT(
      {
        Switches fussy("-memfussy");
        auto* p = static_cast<char*>(Mem_Alloc("Table", 100));
        Mem_ProtectReadOnly(p);
        p[0] = 1;
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
}

// ---- The fussy allocator.

TEST(MemoryFussy, BlocksEndAtTheirPageEndBeforeAGuard) {
  // With 4096-byte pages this block starts at offset 4080, so p[15] is the last byte of its page.
  EXPECT_EXIT(
      {
        Switches fussy("-memfussy");
        auto* p = static_cast<char*>(Mem_Alloc("Fussy", 16));
        p[15] = 1;
        p[16] = 1;  // the first byte of the guard
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  // The sizes in the loop need 1, 1, 4 and 1 pages of 4096 bytes and are not freed. That makes 7
  // before the two small blocks add theirs, so 7 is a lower bound for the committed pages.
  EXPECT_EXIT(
      {
        Switches fussy("-memfussy");
        for (size_t n : kWholeUnitSizes) {
          auto* p = static_cast<char*>(Mem_Alloc("Fussy", n));
          Check((Address(p) + n) % Page() == 0,
                "a block of whole alignment units ends at its page end");
          Check(Mem_BlockSize(p) == n, "block size");
          std::memset(p, 7, n);
        }
        // Blocks that are not whole units of the heap's alignment keep it: they end at the last
        // aligned place, their few bytes of slack before the page end.
        auto* one = static_cast<char*>(Mem_Alloc("Fussy", 1));
        Check(Address(one) % alignof(std::max_align_t) == 0, "aligned");
        Check(Page() - Address(one) % Page() == alignof(std::max_align_t), "last aligned place");
        auto* zero = static_cast<char*>(Mem_Alloc("Fussy", 0));
        Check(Mem_BlockSize(zero) == 1, "a request of 0 counts as 1");
        int local = 0;
        Check(Mem_BlockSize(&local) == 0, "not a live block");
        MemStatistics s = Mem_GetStatistics();
        Check(s.committedBytes >= 7 * Page(), "committed pages counted");
        Mem_Free(one);
        Mem_Free(zero);
        EndChild();
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(MemoryFussy, FrontAlignedBlocksStartAtTheirPage) {
  EXPECT_EXIT(
      {
        Switches fussy("-memfrontalign");
        auto* p = static_cast<char*>(Mem_Alloc("Fussy", 100));
        Check(Address(p) % Page() == 0, "starts at its page");
        std::memset(p, 1, 100);
        Mem_Free(p);
        EndChild();
      },
      ::testing::ExitedWithCode(0), "");
  // The length is a full page because a shorter front-aligned block has slack behind it, where an
  // overrun does not fault at once.
  EXPECT_EXIT(
      {
        Switches fussy("-memfrontalign");
        auto* p = static_cast<char*>(Mem_Alloc("Fussy", Page()));
        p[Page()] = 1;
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
}

TEST(MemoryFussy, DamagedSlackIsCaughtOnFree) {
  // With 4096-byte pages and an alignment of 16, the block starts at offset 4064 and ends at 4084.
  // The 12 bytes after it are writable, so the stray write is noticed only when the block is
  // freed, by a trap and not a fault.
  EXPECT_EXIT(
      {
        Switches fussy("-memfussy");
        auto* p = static_cast<char*>(Mem_Alloc("Fussy", 20));
        p[20] = 0;  // in the slack between the block and the page end
        Mem_Free(p);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGTRAP), "");
  EXPECT_EXIT(
      {
        Switches fussy("-memfussy");
        auto* p = static_cast<char*>(Mem_Alloc("Fussy", 20));
        p[-1] = 0;  // in the slack before the block
        Mem_Free(p);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGTRAP), "");
  // A front-aligned block has its slack behind it, here from byte 20 to the page end.
  EXPECT_EXIT(
      {
        Switches fussy("-memfrontalign");
        auto* p = static_cast<char*>(Mem_Alloc("Fussy", 20));
        p[21] = 0;
        Mem_Free(p);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGTRAP), "");
}

TEST(MemoryFussy, FreedBlocksFaultAndAreNotReusedSoon) {
  // The volatile pointer keeps the compiler from dropping the read after the free. Were the page
  // still readable, the child would exit normally and the test would fail.
  EXPECT_EXIT(
      {
        Switches fussy("-memfussy");
        auto* p = static_cast<volatile char*>(Mem_Alloc("Fussy", 64));
        p[0] = 1;
        Mem_Free(const_cast<char*>(p));
        std::_Exit(p[0]);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  EXPECT_EXIT(
      {
        Switches fussy("-memfussy");
        void* first = Mem_Alloc("Fussy", 64);
        Mem_Free(first);
        std::vector<void*> later;
        for (int i = 0; i < 100; ++i) {
          // The vector grows through new, so its own storage also comes from the fussy allocator
          // between these blocks.
          later.push_back(Mem_Alloc("Fussy", 64));
          Check(later.back() != first, "a freed address stays out of use");
        }
        // Resizing keeps the contents and moves the block.
        auto* r = static_cast<char*>(Mem_Alloc("Fussy", 10));
        std::memcpy(r, "0123456789", 10);
        auto* grown = static_cast<char*>(Mem_Realloc(r, "Fussy", 9000));
        Check(grown != r && std::memcmp(grown, "0123456789", 10) == 0, "realloc copies");
        Check(Mem_BlockSize(r) == 0, "the old block is gone");
        Check(Mem_Realloc(grown, "Fussy", 0) == nullptr, "size 0 frees");
        for (void* p : later) Mem_Free(p);
        MemStatistics s = Mem_GetStatistics();
        Check(s.maxCommittedBytes >= s.committedBytes, "maximum kept");
        EndChild();
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(MemoryFussy, NormalBlocksFromBeforeAreStillFreed) {
  // The block is made before the switch is set. Resizing it afterwards must recognise it as a
  // normal block, copy its contents and release it the normal way, although new blocks are now
  // fussy.
  EXPECT_EXIT(
      {
        auto* normal = static_cast<char*>(Mem_Alloc("Normal", 40));
        std::memcpy(normal, "normal", 7);
        Switches fussy("-memfussy");
        auto* moved = static_cast<char*>(Mem_Realloc(normal, "Fussy", 80));
        Check(std::memcmp(moved, "normal", 7) == 0, "contents kept");
        Mem_Free(moved);
        EndChild();
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(PlatformMemory, WorkingSetFigures) {
  WorkingSet ws{};
  ASSERT_TRUE(VMem_GetWorkingSet(&ws));
  EXPECT_GT(ws.current, 0u);
  EXPECT_GE(ws.peak, ws.current);
  // The sum of the private and shared parts is allowed to exceed the current figure by one page.
  EXPECT_LE(ws.privateBytes + ws.sharedBytes, ws.current + Page());
}

TEST(MemoryFussy, ABlockBeyondTheRegionsTakesNewAddressSpace) {
  // The small block comes first so that reserving the initial regions is already done when the
  // first snapshot is taken.
  EXPECT_EXIT(
      {
        Switches fussy("-memfussy");
        Mem_Free(Mem_Alloc("Fussy", 16));  // the first regions are reserved
        MemStatistics before = Mem_GetStatistics();
        constexpr size_t kBig = size_t(300) << 20;  // its span is larger than one region
        auto* big = static_cast<char*>(Mem_Alloc("Fussy", kBig));
        MemStatistics after = Mem_GetStatistics();
        Check(big != nullptr, "allocated");
        if (big) {
          // Touching the first and last byte shows that both ends are usable without filling 300
          // MiB.
          big[0] = 1;
          big[kBig - 1] = 1;
          Check(after.fussyWraps == before.fussyWraps + 2, "the search wrapped round twice");
          // The size is a whole number of pages, so nothing is rounded up, and the equality shows
          // that guard space is not counted as committed.
          Check(after.committedBytes == before.committedBytes + kBig, "committed");
          Mem_Free(big);
        }
        EndChild();
      },
      ::testing::ExitedWithCode(0), "");
}
