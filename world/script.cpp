/*
 * Runs a unit's compiled scripts as small cooperative threads and turns the piece movements they
 * ask for into steps per tick. Attaching a file decodes its code words once into a table kept with
 * the file, and the interpreter then walks that table, taking common instruction sequences in one
 * step. RunAll gives the busy threads their turn in slot order and then animates the pieces, so a
 * thread sets targets and speeds and a later pass wakes it when a speed has dropped to 0. Thread
 * slots are tracked by a state, a running count and a bit mask that have to agree. Saving writes
 * all of this as little-endian words, and loading checks the whole image before it changes
 * anything.
 */
#include "world/script.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/bank.h"
#include "foundation/fixedmath.h"
#include "foundation/memory.h"
#include "foundation/timers.h"

namespace {

// Instruction lengths by bits 12..19 of a masked opcode (bit 28 set); 0 marks no instruction.
struct LengthTable {
  // Opcodes that the lists below leave out keep length 0, which DecodeFile and LengthOf treat as
  // no instruction.
  uint8_t words[256] = {};
  constexpr LengthTable() {
    // The lengths count the opcode word itself, so three means an opcode with two operand words,
    // such as a piece and an axis.
    const uint8_t three[] = {0x01, 0x02, 0x03, 0x04, 0x0B, 0x0C, 0x11, 0x12, 0x61, 0x62, 0x63};
    const uint8_t two[] = {0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0D, 0x0E, 0x0F,
                           0x21, 0x23, 0x64, 0x66, 0x71};
    const uint8_t one[] = {0x13, 0x22, 0x24, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38,
                           0x41, 0x42, 0x43, 0x44, 0x45, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56,
                           0x57, 0x58, 0x59, 0x5A, 0x65, 0x67, 0x68, 0x82, 0x83, 0x84};
    for (uint8_t k : three) words[k] = 3;
    for (uint8_t k : two) words[k] = 2;
    for (uint8_t k : one) words[k] = 1;
  }
};
constexpr LengthTable kLengths;

// The dense index of a masked opcode, for the dispatch.
constexpr uint32_t Key(uint32_t opcode) { return (opcode >> 12) & 0xFF; }

// The table index drops bit 28, so the bit is tested here; without the test a plain number with
// matching middle bits would pass for an instruction.
inline int LengthOf(uint32_t opcode) {
  return (opcode & 0x10000000) ? kLengths.words[(opcode >> 12) & 0xFF] : 0;
}

// 32-bit wrap-around arithmetic without signed overflow.
inline int32_t Wrap(uint32_t v) { return int32_t(v); }
inline int32_t AddWrap(int32_t a, int32_t b) { return Wrap(uint32_t(a) + uint32_t(b)); }
inline int32_t SubWrap(int32_t a, int32_t b) { return Wrap(uint32_t(a) - uint32_t(b)); }
inline int32_t MulWrap(int32_t a, int32_t b) { return Wrap(uint32_t(a) * uint32_t(b)); }
// Negating INT_MIN gives INT_MIN again instead of undefined behaviour.
inline int32_t NegWrap(int32_t a) { return Wrap(0u - uint32_t(a)); }
// Division by zero yields 0 so that a script cannot stop the program. INT_MIN / -1 does not fit in
// 32 bits and can trap on some processors, so it gives the wrapped quotient INT_MIN.
inline int32_t DivideChecked(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (a == INT_MIN && b == -1) return INT_MIN;
  return a / b;
}

// LoadState uses this to refuse a saved thread whose state word is not one that the interpreter
// handles.
bool KnownState(uint32_t state) {
  return state == kThreadFree || state == kThreadRunnable || state == kThreadWaitTurn ||
         state == kThreadWaitMove || state == kThreadSleeping || state == kThreadWaitCall;
}

// Fused runs: PushLocal x, PushLocal or Push y, an operator, then JumpIfZero or PopLocal
// (and a Jump after the PopLocal).
enum Fused : uint8_t {
  // The order matters: FusedForm adds an index to the first compare or the first store form, and
  // DecodeFile tests for stores with form >= kStoreAdd. A new form has to keep the stores last and
  // match the arrays in FusedForm.
  kFusedNone,
  kJumpUnlessLess, kJumpUnlessLessEqual, kJumpUnlessGreater, kJumpUnlessGreaterEqual,
  kJumpUnlessEqual, kJumpUnlessNotEqual,
  kStoreAdd, kStoreSubtract, kStoreMultiply, kStoreBitAnd, kStoreBitOr, kStoreBitXor,
};

constexpr int32_t kRunWords = 7;  // two pushes of two words, the operator, the last of two

// Picks the form for an operator and the instruction after it. Both arrays run parallel to the
// enum: OpGreater is entry 2 of compares, so before a JumpIfZero it gives kJumpUnlessLess + 2,
// which is kJumpUnlessGreater. Compares pair with JumpIfZero and arithmetic with PopTo; other
// pairs give kFusedNone.
uint8_t FusedForm(uint8_t op, uint8_t then) {
  const uint8_t compares[] = {Key(OpLess), Key(OpLessEqual), Key(OpGreater),
                              Key(OpGreaterEqual), Key(OpEqual), Key(OpNotEqual)};
  const uint8_t arithmetic[] = {Key(OpAdd), Key(OpSubtract), Key(OpMultiply),
                                Key(OpBitAnd), Key(OpBitOr), Key(OpBitXor)};
  for (uint8_t i = 0; i < 6; ++i) {
    if (then == Key(OpJumpIfZero) && op == compares[i]) return uint8_t(kJumpUnlessLess + i);
    if (then == Key(OpPopTo) && op == arithmetic[i]) return uint8_t(kStoreAdd + i);
  }
  return kFusedNone;
}

// Works in two passes. The first decodes an instruction at every word offset, operand words
// included, because a jump may land on any word. The second looks for runs that can be fused and
// needs the entries ahead of pc already decoded.
void DecodeFile(ScriptFile* f) {
  const uint32_t words = f->codeWords;
  // The extra entry at index words lets pc stand just past the code without an out-of-range read,
  // and gives the second pass room to look one instruction ahead.
  f->decoded.assign(size_t(words) + 1, ScriptDecoded{});
  f->decoded[words].length = 1;  // pc past the last instruction: the code ends
  for (uint32_t pc = 0; pc < words; ++pc) {
    ScriptDecoded& d = f->decoded[pc];
    const uint32_t word = ScriptFile_Word(f->code + 4 * size_t(pc));
    const int length = LengthOf(word & kScriptOpcodeMask);
    // The entry keeps key 0 and length 0, which Execute reports as an unknown instruction.
    if (length == 0) continue;
    // The operands would reach beyond the code. Key 0 with length 1 marks this like the end entry,
    // so Execute reports running past the end rather than an unknown instruction.
    if (words - pc < uint32_t(length)) {
      d.length = 1;
      continue;
    }
    d.key = uint8_t(Key(word));
    // The low three bits tell Push and PopTo whether they deal with a constant, a local or a
    // static.
    d.kind = uint8_t(word & 7);
    d.length = uint8_t(length);
    if (length > 1) d.operand1 = int32_t(ScriptFile_Word(f->code + 4 * size_t(pc) + 4));
    if (length > 2) d.operand2 = int32_t(ScriptFile_Word(f->code + 4 * size_t(pc) + 8));
  }
  // The unsigned compare rejects negative indices as well. RunFused indexes the stack with these
  // operands unchecked, so a local out of range must never become part of a run.
  auto isLocal = [](const ScriptDecoded& d, uint8_t key, uint8_t kind) {
    return d.key == key && d.kind == kind && uint32_t(d.operand1) < uint32_t(kScriptStackSize);
  };
  for (uint32_t pc = 0; pc < words; ++pc) {
    ScriptDecoded& d = f->decoded[pc];
    if (!isLocal(d, Key(OpPush), kScriptKindLocal)) continue;
    // A decoded Push has its operand inside the code, so pc + 2 is at most words and the extra
    // entry covers the case where the code ends there.
    const ScriptDecoded& s1 = f->decoded[pc + 2];
    const bool local = isLocal(s1, Key(OpPush), kScriptKindLocal);
    if (!local && !(s1.key == Key(OpPush) && s1.kind == kScriptKindConstant)) continue;
    const uint32_t p2 = pc + 4;
    if (p2 >= words || f->decoded[p2].length != 1) continue;
    const ScriptDecoded& s3 = f->decoded[p2 + 1];
    uint8_t form = FusedForm(f->decoded[p2].key, s3.key);
    if (form == kFusedNone) continue;
    // A store must go to a valid local and a branch must jump inside the code. Runs that fail this
    // stay unfused, and the interpreter reports the fault at the instruction that causes it.
    if (form >= kStoreAdd ? !isLocal(s3, Key(OpPopTo), kScriptKindLocal)
                          : uint32_t(s3.operand1) >= words)
      continue;
    // The ordinary key, length and operands of the entry stay as they are. Execute can therefore
    // still take the run one instruction at a time when stack or budget is short, and a jump into
    // its middle finds normal entries.
    d.fused = form;
    d.first = d.operand1;
    d.second = s1.operand1;
    d.secondIsLocal = local;
    d.last = s3.operand1;
    d.after = int32_t(pc + kRunWords);
    d.count = 4;
    // A store that ends a loop body takes the loop's jump along.
    const ScriptDecoded& s4 = f->decoded[p2 + 3];
    // With the run at word 10, the pushes are at 10 and 12, the operator at 14, the PopTo at 15
    // and the Jump at 17. The run then counts as five instructions and continues at the jump's
    // target instead of word 17.
    if (form >= kStoreAdd && s4.key == Key(OpJump) && uint32_t(s4.operand1) < words) {
      d.after = s4.operand1;
      d.count = 5;
    }
  }
}

// Runs fused runs from pc for as long as they come and the budget allows; returns the pc
// of the first instruction it leaves. A fused run does what its instructions do, leftover
// stack entries included; it is only entered when none of them can fail (room for its two
// pushes, budget for all of them), which holds for every run here as the stack top does not
// move. Kept apart from the interpreter so that its few values stay in registers.
int32_t RunFused(const ScriptDecoded* decoded, int32_t* stack, int32_t top, int32_t pc,
                 int* budget) {
  int left = *budget;
  for (;;) {
    const ScriptDecoded& d = decoded[pc];
    // A run is charged for the instructions it replaces. When the budget does not cover all of
    // them the run is left to the interpreter, so a thread is cut off after the same instruction
    // with or without fusing.
    if (!d.fused || left < d.count) break;
    left -= d.count;
    // The order follows the two pushes: x is stored before y is read. If the second local is entry
    // top + 1 itself, y has to be the x just written, as the second Push would have found it.
    const int32_t x = stack[d.first];
    stack[top + 1] = x;
    const int32_t y = d.secondIsLocal ? stack[d.second] : d.second;
    stack[top + 2] = y;
    // The next pc is formed by a branch and an addition where it can be, not read from the
    // run, so that the processor need not wait for that read before it goes on.
#define SCRIPT_BRANCH_RUN(expr)                \
  {                                            \
    const int32_t r = (expr);                  \
    stack[top + 1] = r;                        \
    if (__builtin_expect(r == 0, 0))           \
      pc = d.last;                             \
    else                                       \
      pc += kRunWords;                         \
    continue;                                  \
  }
// The result goes to entry top + 1 first, where the operator leaves it before PopTo takes it, and
// then to the local. With x = 5, y = 1 and an add, entry top + 1 ends as 6, top + 2 as 1 and the
// local as 6.
#define SCRIPT_STORE_RUN(expr)                 \
  {                                            \
    const int32_t r = (expr);                  \
    stack[top + 1] = r;                        \
    stack[d.last] = r;                         \
    if (d.count == 5)                          \
      pc = d.after;                            \
    else                                       \
      pc += kRunWords;                         \
    continue;                                  \
  }
    switch (d.fused) {
      case kJumpUnlessLess: SCRIPT_BRANCH_RUN(x < y)
      case kJumpUnlessLessEqual: SCRIPT_BRANCH_RUN(x <= y)
      case kJumpUnlessGreater: SCRIPT_BRANCH_RUN(x > y)
      case kJumpUnlessGreaterEqual: SCRIPT_BRANCH_RUN(x >= y)
      case kJumpUnlessEqual: SCRIPT_BRANCH_RUN(x == y)
      case kJumpUnlessNotEqual: SCRIPT_BRANCH_RUN(x != y)
      case kStoreAdd: SCRIPT_STORE_RUN(AddWrap(x, y))
      case kStoreSubtract: SCRIPT_STORE_RUN(SubWrap(x, y))
      case kStoreMultiply: SCRIPT_STORE_RUN(MulWrap(x, y))
      case kStoreBitAnd: SCRIPT_STORE_RUN(x & y)
      case kStoreBitOr: SCRIPT_STORE_RUN(x | y)
      default: SCRIPT_STORE_RUN(x ^ y)
    }
#undef SCRIPT_BRANCH_RUN
#undef SCRIPT_STORE_RUN
  }
  *budget = left;
  // pc now stands at an entry that is not fused or costs more than what is left, so the
  // interpreter takes the next instruction itself.
  return pc;
}

// Little-endian words into and out of the save box.
struct BoxWriter {
  std::vector<uint8_t> bytes;
  // Writing by shifts makes the bytes independent of the host's byte order: 0x01020304 becomes 04
  // 03 02 01.
  void Put(int32_t v) {
    uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(u >> (8 * i)));
  }
};
// Get does no bounds check; LoadState compares the box size with SaveSize before it creates a
// reader.
struct BoxReader {
  const uint8_t* p;
  int32_t Get() {
    int32_t v = int32_t(ScriptFile_Word(p));
    p += 4;
    return v;
  }
};

// Six triples of targets, speeds and accelerations make 18 words, the current offsets and angles
// add 6, and the three flags are words 24 to 26.
constexpr int kPieceWords = kScriptPieceRecordSize / 4;  // 27

}  // namespace

int Script_InstructionLength(uint32_t opcode) { return LengthOf(opcode & kScriptOpcodeMask); }

// The tick rate is held at 1 or more because the piece instructions divide speeds by it.
ScriptMachine::ScriptMachine() : tickRate_(std::max(Env_GetTickRate(), 1)) {
  std::memset(threads_, 0, sizeof threads_);
}

// The machine owns its statics and piece states; the attached file is not released here.
ScriptMachine::~ScriptMachine() {
  Mem_Free(statics_);
  Mem_Free(pieces_);
}

// These defaults answer 0 or do nothing. Execute still pushes the 0 for a query, so a script's
// stack depth does not depend on whether the unit side supports the call.
int32_t ScriptMachine::GetPieceFlag0(int32_t) { return 0; }
int32_t ScriptMachine::GetPieceFlag1(int32_t) { return 0; }
int32_t ScriptMachine::GetPieceFlag2(int32_t) { return 0; }
void ScriptMachine::Hook3(int32_t, int32_t, int32_t) {}
void ScriptMachine::Hook1(int32_t) {}
void ScriptMachine::EmitAtPiece(int32_t, int32_t) {}
void ScriptMachine::ExplodePiece(int32_t, int32_t) {}
void ScriptMachine::AttachUnit(int32_t, int32_t, int32_t) {}
void ScriptMachine::DropUnit(int32_t) {}
void ScriptMachine::SetValue(int32_t, int32_t) {}
int32_t ScriptMachine::GetValue(int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
int32_t ScriptMachine::IsCarrying(int32_t) { return 0; }
int32_t ScriptMachine::GetTransporter() { return 0; }

// Makes the file current, clears all piece animation and fits the statics to the new count.
// Running threads are left in their slots. A null file merely detaches: pieces and statics stay
// allocated, and no thread can start.
void ScriptMachine::AttachFile(ScriptFile* file) {
  file_ = file;
  if (!file) return;
  // A decoded file has at least the end entry, so an empty table means it has not been decoded
  // yet. Machines that share the file share the table.
  if (file->decoded.empty()) DecodeFile(file);
  checksum_ = ScriptFile_GetChecksum(file);
  Mem_Free(pieces_);
  pieces_ = nullptr;
  changedPieces_ = 0;
  if (file->pieceCount > 0) {
    size_t bytes = sizeof(PieceAnimState) * size_t(file->pieceCount);
    pieces_ = static_cast<PieceAnimState*>(Mem_Alloc("Object States", bytes));
    std::memset(pieces_, 0, bytes);
  }
  // The statics keep their values as far as the new count reaches; new ones start at 0 so
  // that every machine of a game starts alike.
  int32_t count = file->staticCount;
  // Going from 5 statics to 8 copies 5 and zeroes 3; going from 5 to 3 copies 3. The old block is
  // freed after the copy because it is the source.
  if (count != staticsAllocated_) {
    auto* statics = count > 0 ? static_cast<int32_t*>(Mem_Alloc("Static Varibles", 4 * size_t(count)))
                              : nullptr;
    int32_t kept = std::min(count, staticsAllocated_);
    if (kept > 0) std::memcpy(statics, statics_, 4 * size_t(kept));
    if (count > kept) std::memset(statics + kept, 0, 4 * size_t(count - kept));
    Mem_Free(statics_);
    statics_ = statics;
    staticsAllocated_ = count;
  }
}

// Without a file the answer is -1, which StartThread refuses, so the start and call functions
// taking a name need no check of their own.
int32_t ScriptMachine::FindScript(const char* name) const {
  return file_ ? ScriptFile_FindFunction(file_, name) : -1;
}

// Claims a slot and prepares its thread without running it. The result is the slot, or -1 for no
// file, a bad index or no free slot. Stack entries keep their old contents, so callers place
// arguments before the thread runs.
int32_t ScriptMachine::StartThread(int32_t index) {
  if (!file_ || index < 0 || index >= file_->functionCount) return -1;
  // The lowest free slot, found from the mask so that busy threads' records are not read.
  const uint32_t free = ~busySlots_ & ((1u << kScriptThreads) - 1);
  if (free == 0) return -1;
  // With slots 0, 1 and 3 busy the lowest free bit is bit 2, so the thread gets slot 2.
  const int slot = std::countr_zero(free);
  ScriptThread& t = threads_[slot];
  t.state = kThreadRunnable;
  t.pc = ScriptFile_FunctionStart(file_, index);
  t.stackTop = -1;
  t.callback = nullptr;
  t.signalMask = 1;
  ++runningCount_;
  busySlots_ |= 1u << slot;
  return slot;
}

int32_t ScriptMachine::StartThreadByName(const char* name) { return StartThread(FindScript(name)); }

// Starts a thread with up to four arguments in entries 0 to 3. When it cannot start, the callback
// is told 0 at once, so its owner is not left waiting for a script that never ran.
int ScriptMachine::StartScriptByIndex(int32_t index, ScriptCallback* callback, int runNow,
                                      int32_t count, int32_t value1, int32_t value2,
                                      int32_t value3, int32_t value4) {
  int32_t slot = StartThread(index);
  if (slot < 0) {
    if (callback) callback->OnScriptReturn(0);
    return 0;
  }
  ScriptThread& t = threads_[slot];
  t.callback = callback;
  t.stack[0] = value1;
  t.stack[1] = value2;
  t.stack[2] = value3;
  t.stack[3] = value4;
  // The count can come from the network: it never sets the top past the four values placed.
  t.stackTop = std::clamp(count, 0, kScriptMaxArgs) - 1;
  // Running with 0 elapsed ticks lets the new thread begin now, along with the other runnable
  // ones, while positive sleeps do not advance and Animate returns at once.
  if (runNow) RunAll(0);
  return 1;
}

int ScriptMachine::StartScript(const char* name, ScriptCallback* callback, int runNow,
                               int32_t count, int32_t value1, int32_t value2, int32_t value3,
                               int32_t value4) {
  return StartScriptByIndex(FindScript(name), callback, runNow, count, value1, value2, value3,
                            value4);
}

// The stack stays empty, with its top at -1. Unlike StartScriptByIndex, a failed start returns 0
// without telling the callback.
int ScriptMachine::StartScriptNoArgsByIndex(int32_t index, ScriptCallback* callback, int runNow) {
  int32_t slot = StartThread(index);
  if (slot < 0) return 0;
  threads_[slot].callback = callback;
  if (runNow) RunAll(0);
  return 1;
}

int ScriptMachine::StartScriptNoArgs(const char* name, ScriptCallback* callback, int runNow) {
  return StartScriptNoArgsByIndex(FindScript(name), callback, runNow);
}

// Runs the new thread at once, alone, and copies entries 0 to 3 back through the pointers that are
// not null. If the script sleeps or waits, the values are those at that moment and the thread goes
// on in later passes. Reading after the return works because FreeSlot leaves the stack in place.
int ScriptMachine::CallScriptByIndex(int32_t index, int32_t* value1, int32_t* value2,
                                     int32_t* value3, int32_t* value4) {
  int32_t slot = StartThread(index);
  if (slot < 0) return 0;
  int32_t* values[4] = {value1, value2, value3, value4};
  ScriptThread& t = threads_[slot];
  for (int i = 0; i < 4; ++i) t.stack[i] = values[i] ? *values[i] : 0;
  t.stackTop = 3;
  RunThread(slot, 0);
  for (int i = 0; i < 4; ++i)
    if (values[i]) *values[i] = t.stack[i];
  return 1;
}

int ScriptMachine::CallScript(const char* name, int32_t* value1, int32_t* value2,
                              int32_t* value3, int32_t* value4) {
  return CallScriptByIndex(FindScript(name), value1, value2, value3, value4);
}

// Threads that lose their callback run on. Their return then pops no value and notifies nobody.
void ScriptMachine::ForgetCallback(const ScriptCallback* callback) {
  for (uint32_t busy = busySlots_; busy; busy &= busy - 1) {
    ScriptThread& t = threads_[std::countr_zero(busy)];
    if (t.callback == callback) t.callback = nullptr;
  }
}

void ScriptMachine::RunAll(int32_t elapsed) {
  // The mask is read afresh for each slot: a thread started in this pass into a higher slot
  // runs in it.
  if (runningCount_ != 0)
    for (int slot = 0; slot < kScriptThreads; ++slot)
      if (busySlots_ & (1u << slot)) RunThread(slot, elapsed);
  // Animation comes after the threads, so a speed set in this pass already moves its piece by this
  // pass's elapsed ticks.
  Animate(elapsed);
}

// Changes state, count and mask together, which must stay in agreement. The pc and stack are left
// alone: Fault prints the pc afterwards and CallScriptByIndex reads the stack. Call it for a busy
// slot, or the count goes wrong.
void ScriptMachine::FreeSlot(int slot) {
  threads_[slot].state = kThreadFree;
  --runningCount_;
  busySlots_ &= ~(1u << slot);
}

// Makes threads that called into this slot runnable without running them. A caller in a higher
// slot than the one now running still gets its turn in the same RunAll pass; one in a lower slot
// waits for the next.
void ScriptMachine::WakeCallers(int slot) {
  for (uint32_t busy = busySlots_; busy; busy &= busy - 1) {
    ScriptThread& t = threads_[std::countr_zero(busy)];
    if (t.state == kThreadWaitCall && t.calledThread == slot) t.state = kThreadRunnable;
  }
}

void ScriptMachine::Fault(int slot, const char* why) {
  // Deliberately the waiters are not woken, as for an unknown opcode: every machine of the game
  // does the same, so replicas stay alike.
  FreeSlot(slot);
  // The flag lives in the file, so a faulty script used by many units prints one message rather
  // than one per unit.
  if (file_ && !file_->faultReported) {
    file_->faultReported = true;
    std::fprintf(stderr, "Unit script: %s at word %d; the thread was stopped\n", why,
                 threads_[slot].pc);
  }
}

// Stops the threads whose signal mask shares a bit with mask: a thread with mask 6 is hit by
// signal 2 but not by signal 1. The loop walks a copy of the busy mask, so slots can be freed on
// the way. The thread that sent the signal may be among those stopped, and no callback is told.
void ScriptMachine::SignalThreads(uint32_t mask) {
  for (uint32_t busy = busySlots_; busy; busy &= busy - 1) {
    const int slot = std::countr_zero(busy);
    if (!(threads_[slot].signalMask & mask)) continue;
    FreeSlot(slot);
    WakeCallers(slot);
  }
}

// Moves count values from the caller's stack into a new thread that inherits the caller's signal
// mask. With the caller's top at 4 and count 2, entries 3 and 4 become entries 0 and 1 and the
// caller's top drops to 2. Execute has checked that count fits. The new thread's top stays at -1,
// and AddLocal later takes the values in without overwriting them.
int32_t ScriptMachine::StartFromScript(ScriptThread& caller, int32_t function, int32_t count) {
  int32_t slot = StartThread(function);
  if (slot < 0) return -1;
  ScriptThread& t = threads_[slot];
  // The last value pushed lands in entry count - 1.
  caller.stackTop -= count;
  std::memcpy(t.stack, caller.stack + (caller.stackTop + 1), 4 * size_t(count));
  t.signalMask = caller.signalMask;
  return slot;
}

// Gives one thread its turn: first checks whether its wait is over, then executes it if it is
// runnable. A thread waiting for a call is not tested here, as WakeCallers ends that wait.
void ScriptMachine::RunThread(int slot, int32_t elapsed) {
  if (slot < 0 || slot >= kScriptThreads) return;
  ScriptThread& t = threads_[slot];
  switch (t.state) {
    case kThreadFree:
      return;
    // A movement counts as finished when its speed is 0. Animate sets that on arrival, and the
    // immediate move and turn instructions set it straight away.
    case kThreadWaitTurn:
    case kThreadWaitMove: {
      bool turn = t.state == kThreadWaitTurn;
      // A wait outlives its piece only when another file was attached meanwhile.
      if (!ValidPiece(t.waitedPiece) ||
          (turn ? pieces_[t.waitedPiece].turnSpeed[t.waitedAxis]
                : pieces_[t.waitedPiece].moveSpeed[t.waitedAxis]) == 0)
        t.state = kThreadRunnable;
      break;
    }
    case kThreadSleeping:
      // A sleep of 3 ticks with 2 elapsed has 1 left and stays asleep. A sleep that came out as 0
      // ticks ends at the thread's next turn, even with 0 elapsed.
      t.sleepTicks = SubWrap(t.sleepTicks, elapsed);
      if (t.sleepTicks <= 0) t.state = kThreadRunnable;
      break;
    default:
      break;
  }
  if (t.state != kThreadRunnable) return;
  const char* why = nullptr;
  if (!Execute(slot, &why)) Fault(slot, why);
}

// Interprets the thread until it waits, sleeps, returns, is stopped or uses up its budget, and
// returns true for all of these. False means a fault, with why set for the caller, which frees the
// slot. The pc and stack top are held in local copies, so they must be written back before other
// code looks at the thread.
bool ScriptMachine::Execute(int slot, const char** why) {
  ScriptThread& t = threads_[slot];
  if (!file_) {
    *why = "no script file";
    return false;
  }
  const ScriptDecoded* const decoded = file_->decoded.data();
  const uint32_t words = file_->codeWords;
  // Held as unsigned so that one comparison rejects negative indices together with those that are
  // too large.
  const uint32_t staticCount = uint32_t(file_->staticCount);
  const uint32_t pieceCount = uint32_t(file_->pieceCount);
  int32_t* const stack = t.stack;
  int32_t pc = t.pc;
  int32_t top = t.stackTop;
  // The pc to go on at after the current instruction; jumps overwrite it.
  int32_t next = pc;

// Saves the pc of the failing instruction rather than next, since Fault reports that word.
#define SCRIPT_FAIL(text)  \
  do {                     \
    t.pc = pc;             \
    t.stackTop = top;      \
    *why = text;           \
    return false;          \
  } while (0)
// The top is the index of the last value, so -1 is an empty stack.
#define SCRIPT_POP(v)                                  \
  do {                                                 \
    if (top < 0) SCRIPT_FAIL("stack underflow");       \
    (v) = stack[top--];                                \
  } while (0)
#define SCRIPT_PUSH(v)                                                  \
  do {                                                                  \
    if (top >= kScriptStackSize - 1) SCRIPT_FAIL("stack overflow");     \
    stack[++top] = (v);                                                 \
  } while (0)
// The right operand was pushed last and comes off first: after pushing 7 and 3, Subtract sees a =
// 7 and b = 3 and leaves 4. The expressions passed in rely on the names a and b.
#define SCRIPT_BINARY(expr)                             \
  do {                                                  \
    if (top < 1) SCRIPT_FAIL("stack underflow");        \
    int32_t b = stack[top--];                           \
    int32_t a = stack[top];                             \
    stack[top] = (expr);                                \
  } while (0)
  // Around a call into the unit side, which may start or stop threads of this machine.
#define SCRIPT_CALLOUT(stmt)                         \
  do {                                               \
    t.pc = next;                                     \
    t.stackTop = top;                                \
    stmt;                                            \
    if (t.state != kThreadRunnable) return true;     \
    top = t.stackTop;                                \
    next = t.pc;                                     \
  } while (0)
// Stores next, so a thread that waits or sleeps resumes behind the instruction that stopped it.
#define SCRIPT_STOP()      \
  do {                     \
    t.pc = next;           \
    t.stackTop = top;      \
    return true;           \
  } while (0)

  int budget = kScriptInstructionBudget;
  while (budget > 0) {
    // A pc equal to words is let through because the end entry stands there and gives its own
    // fault below.
    if (uint32_t(pc) > words) SCRIPT_FAIL("runs past the end of the code");
    const ScriptDecoded& d = decoded[pc];
    // These are the conditions under which RunFused takes at least one run, so the loop moves
    // forward. The stack test leaves room for the entries top + 1 and top + 2.
    if (d.fused && top < kScriptStackSize - 2 && budget >= d.count) {
      pc = RunFused(decoded, stack, top, pc, &budget);
      continue;
    }
    --budget;
    if (d.key == 0) SCRIPT_FAIL(d.length ? "runs past the end of the code" : "unknown instruction");
    // Rebuilds the opcode without its low bits, so that cases shared by two instructions can tell
    // which one they have.
    const uint32_t op = 0x10000000u | (uint32_t(d.key) << 12);
    const int32_t operand1 = d.operand1;
    const int32_t operand2 = d.operand2;
    next = pc + d.length;
    // Piece operations touch nothing for pieces and axes past the file's.
    const bool piece = uint32_t(operand1) < pieceCount;
    const bool pieceAxis = piece && uint32_t(operand2) < 3;
    const int axis = operand2;

    switch (d.key) {
      // Operands are popped before the piece is checked, so an invalid piece still leaves the
      // stack as the code expects. Speeds arrive per second: at 30 ticks per second, 300 becomes
      // 10 per tick, negated when the target lies below the current offset.
      case Key(OpMovePiece): {
        int32_t target, speed;
        SCRIPT_POP(target);
        SCRIPT_POP(speed);
        if (!pieceAxis) break;
        int32_t perTick = speed / tickRate_;
        int32_t current;
        SCRIPT_CALLOUT(current = GetMoveOffset(operand1, axis));
        if (!ValidPiece(operand1)) break;  // the unit side attached another file meanwhile
        if (target < current) perTick = NegWrap(perTick);
        // The pointer is taken after the callout, because attaching a file frees the old piece
        // array.
        PieceAnimState* const ps = &pieces_[operand1];
        ps->moveTarget[axis] = target;
        ps->moveSpeed[axis] = perTick;
        MarkPieceChanged(operand1);
        break;
      }
      case Key(OpTurnPiece): {
        int32_t angle, speed;
        SCRIPT_POP(angle);
        SCRIPT_POP(speed);
        if (!pieceAxis) break;
        int32_t target = angle & 0xFFFF;
        int32_t perTick = speed / tickRate_;
        int32_t current;
        SCRIPT_CALLOUT(current = GetTurnAngle(operand1, axis));
        if (!ValidPiece(operand1)) break;
        PieceAnimState* const ps = &pieces_[operand1];
        // A full circle is 65536. From 60000 to 1000, d is -59000: negative and longer than half a
        // circle, so both tests hold and the piece turns forwards over the wrap, 6536 units. From
        // 1000 to 60000 just the length test holds, so it turns backwards.
        int64_t d = int64_t(target) - current;
        // The shorter way round: backwards when exactly one of the two holds.
        if (d == 0)
          perTick = 0;
        else if ((d < 0) != ((d < 0 ? -d : d) > 32768))
          perTick = NegWrap(perTick);
        ps->turnTarget[axis] = target;
        // Ends the acceleration of an earlier spin, which Animate would otherwise go on adding to
        // the turn speed.
        ps->spinAcceleration[axis] = 0;
        ps->turnSpeed[axis] = perTick;
        MarkPieceChanged(operand1);
        break;
      }
      case Key(OpSpinPiece): {
        int32_t speed, acceleration;
        SCRIPT_POP(speed);
        SCRIPT_POP(acceleration);
        if (!pieceAxis) break;
        PieceAnimState* const ps = &pieces_[operand1];
        // The value -1 cannot be an angle, as those lie in 0 to 65535. It tells Animate to turn
        // the piece without an end.
        ps->turnTarget[axis] = -1;
        ps->spinTargetSpeed[axis] = speed / tickRate_;
        ps->spinAcceleration[axis] = acceleration / tickRate_;
        if (ps->spinAcceleration[axis] == 0) ps->turnSpeed[axis] = ps->spinTargetSpeed[axis];
        MarkPieceChanged(operand1);
        break;
      }
      case Key(OpStopSpin): {
        int32_t deceleration;
        SCRIPT_POP(deceleration);
        if (!pieceAxis) break;
        PieceAnimState* const ps = &pieces_[operand1];
        ps->spinTargetSpeed[axis] = 0;
        // The spin slows through a negative acceleration towards 0: a speed of 10 with 3 per tick
        // goes 7, 4, 1 and then stops at 0. A deceleration that divides down to 0 stops it at
        // once.
        ps->spinAcceleration[axis] = NegWrap(deceleration / tickRate_);
        if (ps->spinAcceleration[axis] == 0) ps->turnSpeed[axis] = 0;
        break;
      }
      case Key(OpShowPiece):
      case Key(OpHidePiece):
        if (piece) SCRIPT_CALLOUT(SetPieceFlag0(operand1, op == OpShowPiece));
        break;
      case Key(OpSetPieceFlag1):
      case Key(OpClearPieceFlag1):
        if (piece) SCRIPT_CALLOUT(SetPieceFlag1(operand1, op == OpSetPieceFlag1));
        break;
      case Key(OpSetPieceFlag2):
      case Key(OpClearPieceFlag2):
        if (piece) SCRIPT_CALLOUT(SetPieceFlag2(operand1, op == OpSetPieceFlag2));
        break;
      case Key(OpHook3): {
        int32_t a, b;
        SCRIPT_POP(b);
        SCRIPT_POP(a);
        SCRIPT_CALLOUT(Hook3(operand1, a, b));
        break;
      }
      case Key(OpHook1):
        SCRIPT_CALLOUT(Hook1(operand1));
        break;
      case Key(OpMovePieceNow): {
        int32_t offset;
        SCRIPT_POP(offset);
        if (!pieceAxis) break;
        PieceAnimState* const ps = &pieces_[operand1];
        // The state is written before the callout because ps may no longer be valid after it. The
        // speed of 0 also ends a wait on this axis.
        ps->moveTarget[axis] = offset;
        ps->moveSpeed[axis] = 0;
        SCRIPT_CALLOUT(MovePieceNow(operand1, axis, offset));
        break;
      }
      case Key(OpTurnPieceNow): {
        int32_t angle;
        SCRIPT_POP(angle);
        if (!pieceAxis) break;
        PieceAnimState* const ps = &pieces_[operand1];
        ps->turnTarget[axis] = angle & 0xFFFF;
        ps->spinAcceleration[axis] = 0;
        ps->turnSpeed[axis] = 0;
        SCRIPT_CALLOUT(TurnPieceNow(operand1, axis, angle & 0xFFFF));
        break;
      }
      case Key(OpEmitAtPiece): {
        int32_t kind;
        SCRIPT_POP(kind);
        if (piece) SCRIPT_CALLOUT(EmitAtPiece(operand1, kind));
        break;
      }
      case Key(OpExplodePiece): {
        int32_t flags;
        SCRIPT_POP(flags);
        if (piece) SCRIPT_CALLOUT(ExplodePiece(operand1, flags));
        break;
      }
      case Key(OpWaitForTurn):
      case Key(OpWaitForMove):
        if (!pieceAxis) break;  // nothing to wait for: the thread goes on
        // The instruction merely records what is awaited; RunThread tests the speed from the
        // thread's next turn on.
        t.state = op == OpWaitForTurn ? kThreadWaitTurn : kThreadWaitMove;
        t.waitedPiece = operand1;
        t.waitedAxis = axis;
        SCRIPT_STOP();
      case Key(OpSleep): {
        int32_t ms;
        SCRIPT_POP(ms);
        // The product is formed in 64 bits so that long sleeps do not overflow. The result rounds
        // towards zero: at 30 ticks per second, 50 ms is 1 tick and 20 ms is 0.
        t.sleepTicks = int32_t(int64_t(ms) * tickRate_ / 1000);
        t.state = kThreadSleeping;
        SCRIPT_STOP();
      }
      case Key(OpPush): {
        int32_t value = 0;  // an unknown kind pushes 0, keeping the stack as the code expects
        switch (d.kind) {
          case kScriptKindConstant:
            value = operand1;
            break;
          case kScriptKindLocal:
            if (uint32_t(operand1) >= uint32_t(kScriptStackSize)) SCRIPT_FAIL("local index out of range");
            value = stack[operand1];
            break;
          case kScriptKindStatic:
            if (uint32_t(operand1) >= staticCount) SCRIPT_FAIL("static index out of range");
            value = statics_[operand1];
            break;
          default:
            break;
        }
        SCRIPT_PUSH(value);
        break;
      }
      // Claims an entry without writing it. Arguments placed in the lowest entries thereby become
      // the first locals with their values intact; clearing the entry here would lose them.
      case Key(OpAddLocal):
        if (top >= kScriptStackSize - 1) SCRIPT_FAIL("stack overflow");
        ++top;
        break;
      case Key(OpPopTo): {
        uint32_t kind = d.kind;
        if (kind == kScriptKindLocal) {
          if (uint32_t(operand1) >= uint32_t(kScriptStackSize)) SCRIPT_FAIL("local index out of range");
          int32_t v;
          SCRIPT_POP(v);
          stack[operand1] = v;
        } else if (kind == kScriptKindStatic) {
          if (uint32_t(operand1) >= staticCount) SCRIPT_FAIL("static index out of range");
          int32_t v;
          SCRIPT_POP(v);
          statics_[operand1] = v;
        }
        break;
      }
      case Key(OpDrop): {
        int32_t v;
        SCRIPT_POP(v);
        (void)v;
        break;
      }
      case Key(OpAdd): SCRIPT_BINARY(AddWrap(a, b)); break;
      case Key(OpSubtract): SCRIPT_BINARY(SubWrap(a, b)); break;
      case Key(OpMultiply): SCRIPT_BINARY(MulWrap(a, b)); break;
      case Key(OpDivide): SCRIPT_BINARY(DivideChecked(a, b)); break;
      case Key(OpBitAnd): SCRIPT_BINARY(a & b); break;
      case Key(OpBitOr): SCRIPT_BINARY(a | b); break;
      case Key(OpBitXor):
      case Key(OpXor): SCRIPT_BINARY(a ^ b); break;
      case Key(OpLess): SCRIPT_BINARY(a < b); break;
      case Key(OpLessEqual): SCRIPT_BINARY(a <= b); break;
      case Key(OpGreater): SCRIPT_BINARY(a > b); break;
      case Key(OpGreaterEqual): SCRIPT_BINARY(a >= b); break;
      case Key(OpEqual): SCRIPT_BINARY(a == b); break;
      case Key(OpNotEqual): SCRIPT_BINARY(a != b); break;
      // Unlike the bitwise operators, And and Or treat every non-zero value as true and leave 1 or
      // 0.
      case Key(OpAnd): SCRIPT_BINARY(a != 0 && b != 0); break;
      case Key(OpOr): SCRIPT_BINARY(a != 0 || b != 0); break;
      case Key(OpBitNot):
        if (top < 0) SCRIPT_FAIL("stack underflow");
        stack[top] = ~stack[top];
        break;
      case Key(OpNot):
        if (top < 0) SCRIPT_FAIL("stack underflow");
        stack[top] = stack[top] == 0;
        break;
      case Key(OpRandom): {
        int32_t hi, lo;
        SCRIPT_POP(hi);
        SCRIPT_POP(lo);
        // Counts the values from lo to hi with both ends included: 3 and 7 give 5. If hi is not
        // above lo, the result is lo and no random number is drawn.
        int32_t n = AddWrap(SubWrap(hi, lo), 1);
        SCRIPT_PUSH(AddWrap(lo, n < 2 ? 0 : Math_Random(uint32_t(n))));
        break;
      }
      case Key(OpGetValue): {
        int32_t number, value;
        SCRIPT_POP(number);
        // The argument is off the stack before the callout and the result goes on after it, since
        // the callout saves the top and reads it back.
        SCRIPT_CALLOUT(value = GetValue(number, 0, 0, 0, 0));
        SCRIPT_PUSH(value);
        break;
      }
      case Key(OpGetValueArgs): {
        int32_t a1, a2, a3, a4, number, value;
        SCRIPT_POP(a4);
        SCRIPT_POP(a3);
        SCRIPT_POP(a2);
        SCRIPT_POP(a1);
        SCRIPT_POP(number);
        SCRIPT_CALLOUT(value = GetValue(number, a1, a2, a3, a4));
        SCRIPT_PUSH(value);
        break;
      }
      case Key(OpIsCarrying): {
        int32_t unit, value;
        SCRIPT_POP(unit);
        SCRIPT_CALLOUT(value = IsCarrying(unit));
        SCRIPT_PUSH(value);
        break;
      }
      case Key(OpGetTransporter): {
        int32_t value;
        SCRIPT_CALLOUT(value = GetTransporter());
        SCRIPT_PUSH(value);
        break;
      }
      case Key(OpStartScript):
      case Key(OpCallScript): {
        // The stack holds top + 1 values, so a larger count would copy from below entry 0.
        // StartFromScript relies on this check.
        if (operand2 < 0 || operand2 > top + 1) SCRIPT_FAIL("start count beyond the stack");
        t.stackTop = top;
        int32_t started = StartFromScript(t, operand1, operand2);
        top = t.stackTop;
        if (op == OpStartScript) break;
        // The caller sleeps until the started thread returns or is stopped by a signal, when
        // WakeCallers looks for this slot number.
        t.calledThread = started;
        t.state = kThreadWaitCall;
        SCRIPT_STOP();
      }
      case Key(OpDiscard):
        if (operand2 < 0 || operand2 > top + 1) SCRIPT_FAIL("discard count beyond the stack");
        top -= operand2;
        break;
      case Key(OpJump):
        if (uint32_t(operand1) >= words) SCRIPT_FAIL("jump outside the code");
        next = operand1;
        break;
      case Key(OpJumpIfZero): {
        int32_t v;
        SCRIPT_POP(v);
        // A jump that is not taken does not have its target checked, so a bad target faults when
        // it is really used.
        if (v != 0) break;
        if (uint32_t(operand1) >= words) SCRIPT_FAIL("jump outside the code");
        next = operand1;
        break;
      }
      case Key(OpReturn): {
        // A return value is popped just when somebody wants it. The pop comes before the slot is
        // freed, so that an empty stack still faults with the slot busy, as FreeSlot requires.
        ScriptCallback* callback = t.callback;
        int32_t value = 0;
        if (callback) SCRIPT_POP(value);
        t.pc = next;
        t.stackTop = top;
        // The slot is free before the callback hears of it, so the callback may start scripts.
        FreeSlot(slot);
        WakeCallers(slot);
        // Nothing may touch the thread after this call, as its slot could already belong to a
        // script that the callback started.
        if (callback) callback->OnScriptReturn(value);
        return true;
      }
      case Key(OpSignal): {
        int32_t mask;
        SCRIPT_POP(mask);
        // The thread is written back first, and its state is tested afterwards, because the signal
        // may match its own mask and stop it.
        t.pc = next;
        t.stackTop = top;
        SignalThreads(uint32_t(mask));
        if (t.state != kThreadRunnable) return true;
        break;
      }
      case Key(OpSetSignalMask): {
        int32_t mask;
        SCRIPT_POP(mask);
        // A thread with mask 0 shares no bit with any signal and so cannot be stopped by one.
        t.signalMask = uint32_t(mask);
        break;
      }
      case Key(OpSetValue): {
        int32_t number, value;
        SCRIPT_POP(value);
        SCRIPT_POP(number);
        SCRIPT_CALLOUT(SetValue(number, value));
        break;
      }
      case Key(OpAttachUnit): {
        int32_t a, b, c;
        SCRIPT_POP(c);
        SCRIPT_POP(b);
        SCRIPT_POP(a);
        SCRIPT_CALLOUT(AttachUnit(a, b, c));
        break;
      }
      case Key(OpDropUnit): {
        int32_t unit;
        SCRIPT_POP(unit);
        SCRIPT_CALLOUT(DropUnit(unit));
        break;
      }
      default:
        SCRIPT_FAIL("unknown instruction");
    }
    pc = next;
  }
  // Out of budget: the thread stays runnable and goes on at its next run.
  t.pc = pc;
  t.stackTop = top;
  // Shares the flag with Fault, so whichever happens first is the one message for this file.
  if (!file_->faultReported) {
    file_->faultReported = true;
    std::fprintf(stderr, "Unit script: a thread ran %d instructions without stopping\n",
                 kScriptInstructionBudget);
  }
  return true;
#undef SCRIPT_FAIL
#undef SCRIPT_POP
#undef SCRIPT_PUSH
#undef SCRIPT_BINARY
#undef SCRIPT_CALLOUT
#undef SCRIPT_STOP
}

// Advances the changed pieces by the elapsed ticks. Each piece leaves the changed set before it is
// worked on and goes back in if an axis is still moving, so pieces at rest cost nothing in later
// passes.
void ScriptMachine::Animate(int32_t elapsed) {
  if (elapsed == 0 || !animationPending_) return;
  animationPending_ = 0;
  for (int32_t piece = NextChangedPiece(0); piece >= 0; piece = NextChangedPiece(piece + 1)) {
    PieceAnimState& ps = pieces_[piece];
    ps.changed = 0;
    if (piece < kMaskedPieces) changedPieces_ &= ~(uint64_t(1) << piece);
    for (int axis = 0; axis < 3; ++axis) {
      if (ps.moveSpeed[axis] != 0) {
        int32_t speed = ps.moveSpeed[axis];
        int32_t now = AddWrap(GetMoveOffset(piece, axis), MulWrap(elapsed, speed));
        int32_t target = ps.moveTarget[axis];
        // The test depends on the direction, and the step is cut at the target: from 10 towards 12
        // at speed 5, one tick gives 15, which becomes 12. The speed of 0 then releases threads
        // waiting for the move.
        if (speed > 0 ? now >= target : now <= target) {
          now = target;
          ps.moveSpeed[axis] = 0;
        } else {
          ps.changed = 1;
        }
        MovePieceNow(piece, axis, now);
      }
      if (ps.spinAcceleration[axis] != 0) {
        int32_t acceleration = ps.spinAcceleration[axis];
        int32_t speed = AddWrap(ps.turnSpeed[axis], acceleration);
        int32_t goal = ps.spinTargetSpeed[axis];
        // The speed stops exactly at its goal and the acceleration is cleared. This runs before
        // the turn below, so the new speed already counts in this step.
        if (acceleration > 0 ? speed >= goal : speed <= goal) {
          speed = goal;
          ps.spinAcceleration[axis] = 0;
        }
        ps.turnSpeed[axis] = speed;
      }
      if (ps.turnSpeed[axis] != 0) {
        int32_t speed = ps.turnSpeed[axis];
        int32_t step = MulWrap(elapsed, speed);
        int32_t current = GetTurnAngle(piece, axis);
        int32_t now = AddWrap(current, step);
        int32_t target = ps.turnTarget[axis];
        if (target == -1) {
          ps.changed = 1;
        } else {
          // The distance left in the direction of travel, modulo a full circle. From 65000 to 1000
          // at positive speed it is 1536, so a step of 500 goes on, while a step of 2000 would
          // land on 1000. A plain comparison would fail where the angle wraps.
          uint32_t remaining = (speed > 0 ? uint32_t(target) - uint32_t(current)
                                          : uint32_t(current) - uint32_t(target)) & 0xFFFF;
          // Taken in 64 bits because the size of INT_MIN does not fit in 32.
          int64_t size = step < 0 ? -int64_t(step) : int64_t(step);
          if (int64_t(remaining) > size) {
            ps.changed = 1;
          } else {
            now = target;
            ps.turnSpeed[axis] = 0;
          }
        }
        TurnPieceNow(piece, axis, now & 0xFFFF);
      }
    }
    if (ps.changed) MarkPieceChanged(piece);
  }
}

// Sets the record's flag, the mask bit for pieces the mask covers, and the pending flag that
// Animate checks first. Leaving out the last would keep the piece still until something else was
// marked.
void ScriptMachine::MarkPieceChanged(int32_t piece) {
  pieces_[piece].changed = 1;
  if (piece < kMaskedPieces) changedPieces_ |= uint64_t(1) << piece;
  animationPending_ = 1;
}

// Finds the next changed piece at or after from, or -1. The mask answers for the low pieces
// without reading their records: with bits 2 and 9 set, a search from 3 gives 9. Pieces beyond the
// mask are found by scanning their flags.
int32_t ScriptMachine::NextChangedPiece(int32_t from) const {
  if (from < kMaskedPieces) {
    const uint64_t ahead = changedPieces_ & (~uint64_t(0) << from);
    if (ahead) return std::countr_zero(ahead);
    from = kMaskedPieces;
  }
  for (; from < PieceCount(); ++from)
    if (pieces_[from].changed) return from;
  return -1;
}

// Depends on the attached file's counts, so it is also the exact size that LoadState demands of a
// box.
int32_t ScriptMachine::SaveSize() const {
  return kScriptSaveHeaderSize + 4 * StaticCount() + kScriptPieceRecordSize * PieceCount();
}

// Writes checksum, threads, running count, statics and pieces in the order LoadState reads them; a
// change here needs the same change there. Returns 1 if the whole image was written.
int ScriptMachine::SaveState(OrbaBank* bank) {
  BoxWriter w;
  w.Put(int32_t(checksum_));
  for (const ScriptThread& t : threads_) {
    // The last of the nine words stands where the callback belongs and is written as 0, since a
    // pointer means nothing in a later session.
    for (int32_t v : {int32_t(t.state), t.pc, t.stackTop, t.sleepTicks, t.waitedPiece,
                      t.waitedAxis, t.calledThread, int32_t(t.signalMask), 0})
      w.Put(v);
    for (int32_t v : t.stack) w.Put(v);
  }
  w.Put(runningCount_);
  for (int32_t i = 0; i < StaticCount(); ++i) w.Put(statics_[i]);
  for (int32_t piece = 0; piece < PieceCount(); ++piece) {
    const PieceAnimState& ps = pieces_[piece];
    for (const int32_t* triple : {ps.moveTarget, ps.moveSpeed, ps.turnTarget, ps.turnSpeed,
                                  ps.spinTargetSpeed, ps.spinAcceleration})
      for (int axis = 0; axis < 3; ++axis) w.Put(triple[axis]);
    // The machine keeps targets and speeds, while the current offsets and angles come from the
    // unit side and have to be asked for.
    for (int axis = 0; axis < 3; ++axis) w.Put(GetMoveOffset(piece, axis));
    for (int axis = 0; axis < 3; ++axis) w.Put(GetTurnAngle(piece, axis));
    w.Put(GetPieceFlag0(piece));
    w.Put(GetPieceFlag1(piece));
    w.Put(GetPieceFlag2(piece));
  }
  bank->SeekBox(0);
  return bank->WriteBox(w.bytes.data(), int32_t(w.bytes.size())) == int32_t(w.bytes.size());
}

// Restores what SaveState wrote, provided that the same script file is attached. Returns 0 with
// the machine unchanged when the size, checksum or any checked value does not fit.
int ScriptMachine::LoadState(OrbaBank* bank) {
  const int32_t size = SaveSize();
  if (bank->GetBoxSize() != size) return 0;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  bank->SeekBox(0);
  if (bank->ReadBox(bytes.data(), size) != size) return 0;
  BoxReader r{bytes.data()};
  if (uint32_t(r.Get()) != checksum_) return 0;

  // Everything is read and checked before anything is applied.
  ScriptThread threads[kScriptThreads];
  int busy = 0;
  const uint32_t words = file_ ? file_->codeWords : 0;
  for (ScriptThread& t : threads) {
    t.state = uint32_t(r.Get());
    t.pc = r.Get();
    t.stackTop = r.Get();
    t.sleepTicks = r.Get();
    t.waitedPiece = r.Get();
    t.waitedAxis = r.Get();
    t.calledThread = r.Get();
    t.signalMask = uint32_t(r.Get());
    r.Get();  // the callback: no restored thread notifies anyone
    t.callback = nullptr;
    for (int32_t& v : t.stack) v = r.Get();
    if (!KnownState(t.state)) return 0;
    // The remaining fields of a free slot are not checked, as StartThread sets the state, pc and
    // top before the slot is used again.
    if (t.state == kThreadFree) continue;
    ++busy;
    // The interpreter indexes with these values, so they must be in range before they are
    // accepted. A top of -1 is an empty stack, and a called thread of -1 is what a failed start
    // returns.
    if (uint32_t(t.pc) >= words || t.stackTop < -1 || t.stackTop >= kScriptStackSize ||
        t.calledThread < -1 || t.calledThread >= kScriptThreads)
      return 0;
    if ((t.state == kThreadWaitTurn || t.state == kThreadWaitMove) &&
        (!ValidPiece(t.waitedPiece) || uint32_t(t.waitedAxis) >= 3))
      return 0;
  }
  int32_t running = r.Get();
  // The stored count must match the busy slots just read, or RunAll could skip threads that are
  // waiting to run.
  if (running != busy) return 0;
  // The statics and piece records are remembered as positions and read in the second half, after
  // the flag check has passed.
  const uint8_t* statics = r.p;
  r.p += 4 * size_t(StaticCount());
  const uint8_t* pieceRecords = r.p;
  for (int32_t piece = 0; piece < PieceCount(); ++piece)
    for (int flag = 24; flag < kPieceWords; ++flag) {
      int32_t v = int32_t(ScriptFile_Word(pieceRecords + kScriptPieceRecordSize * size_t(piece) + 4 * size_t(flag)));
      if (v != 0 && v != 1) return 0;
    }

  std::memcpy(threads_, threads, sizeof threads_);
  runningCount_ = running;
  // The mask is not in the save and is rebuilt from the thread states.
  busySlots_ = 0;
  for (int slot = 0; slot < kScriptThreads; ++slot)
    if (threads_[slot].state != kThreadFree) busySlots_ |= 1u << slot;
  for (int32_t i = 0; i < StaticCount(); ++i) statics_[i] = int32_t(ScriptFile_Word(statics + 4 * size_t(i)));
  for (int32_t piece = 0; piece < PieceCount(); ++piece) {
    BoxReader pr{pieceRecords + kScriptPieceRecordSize * size_t(piece)};
    int32_t record[kPieceWords];
    for (int32_t& v : record) v = pr.Get();
    PieceAnimState& ps = pieces_[piece];
    // Marks every piece whether it moves or not; the next Animate drops those at rest.
    MarkPieceChanged(piece);
    SetPieceFlag0(piece, record[24]);
    SetPieceFlag1(piece, record[25]);
    SetPieceFlag2(piece, record[26]);
    int32_t* triples[] = {ps.moveTarget, ps.moveSpeed, ps.turnTarget, ps.turnSpeed,
                          ps.spinTargetSpeed, ps.spinAcceleration};
    // The triples lie one after another in the order listed above, so the turn speed of axis 2 is
    // word 3 * 3 + 2 = 11.
    for (int k = 0; k < 6; ++k)
      for (int axis = 0; axis < 3; ++axis) triples[k][axis] = record[3 * k + axis];
    for (int axis = 0; axis < 3; ++axis) {
      // Hands the saved current positions back to the unit side, from which Animate takes its next
      // step.
      MovePieceNow(piece, axis, record[18 + axis]);
      TurnPieceNow(piece, axis, record[21 + axis]);
    }
  }
  animationPending_ = 1;
  return 1;
}
