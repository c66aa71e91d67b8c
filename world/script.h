// The unit-script machine: one unit's script state (eight threads, statics, per-piece
// animation) and the interpreter of its file's code. It knows nothing of units; everything it
// does to the world goes through its virtual operations, which the unit side implements.
//
// Scripts come from data files, so the machine checks what it runs: stack depth, local and
// static indices, jump targets and start counts. A failing instruction frees its thread as an
// unknown opcode does, reported once per file on stderr. Piece numbers past the file's pieces
// (and axes other than 0..2) make that one operation touch nothing; the thread goes on.
#pragma once
#include <cstdint>

#include "world/scriptfile.h"

class OrbaBank;

// Thread states: the top byte says runnable (1) or waiting (2), bits 20..23 the kind of wait.
constexpr uint32_t kThreadFree = 0;
constexpr uint32_t kThreadRunnable = 0x1000000;
constexpr uint32_t kThreadWaitTurn = 0x2100000;
constexpr uint32_t kThreadWaitMove = 0x2200000;
constexpr uint32_t kThreadSleeping = 0x2400000;
constexpr uint32_t kThreadWaitCall = 0x2800000;

constexpr int kScriptThreads = 8;
constexpr int kScriptStackSize = 32;
constexpr int kScriptMaxArgs = 4;  // values the engine places in a new thread
// Instructions one thread may run in one call; far above any real function, the same on every
// machine, so an endless loop only costs time and never diverges.
constexpr int kScriptInstructionBudget = 65536;

// Save box layout.
constexpr int kScriptThreadRecordSize = 164;
constexpr int kScriptSaveHeaderSize = 4 + kScriptThreads * kScriptThreadRecordSize + 4;  // 1320
constexpr int kScriptPieceRecordSize = 108;

// Opcodes, after masking the instruction word with 0x100FF000.
enum ScriptOpcode : uint32_t {
  OpMovePiece = 0x10001000,
  OpTurnPiece = 0x10002000,
  OpSpinPiece = 0x10003000,
  OpStopSpin = 0x10004000,
  OpShowPiece = 0x10005000,
  OpHidePiece = 0x10006000,
  OpSetPieceFlag1 = 0x10007000,
  OpClearPieceFlag1 = 0x10008000,
  OpHook3 = 0x10009000,
  OpHook1 = 0x1000A000,
  OpMovePieceNow = 0x1000B000,
  OpTurnPieceNow = 0x1000C000,
  OpSetPieceFlag2 = 0x1000D000,
  OpClearPieceFlag2 = 0x1000E000,
  OpEmitAtPiece = 0x1000F000,
  OpWaitForTurn = 0x10011000,
  OpWaitForMove = 0x10012000,
  OpSleep = 0x10013000,
  OpPush = 0x10021000,
  OpAddLocal = 0x10022000,
  OpPopTo = 0x10023000,
  OpDrop = 0x10024000,
  OpAdd = 0x10031000,
  OpSubtract = 0x10032000,
  OpMultiply = 0x10033000,
  OpDivide = 0x10034000,
  OpBitAnd = 0x10035000,
  OpBitOr = 0x10036000,
  OpBitXor = 0x10037000,
  OpBitNot = 0x10038000,
  OpRandom = 0x10041000,
  OpGetValue = 0x10042000,
  OpGetValueArgs = 0x10043000,
  OpIsCarrying = 0x10044000,
  OpGetTransporter = 0x10045000,
  OpLess = 0x10051000,
  OpLessEqual = 0x10052000,
  OpGreater = 0x10053000,
  OpGreaterEqual = 0x10054000,
  OpEqual = 0x10055000,
  OpNotEqual = 0x10056000,
  OpAnd = 0x10057000,
  OpOr = 0x10058000,
  OpXor = 0x10059000,
  OpNot = 0x1005A000,
  OpStartScript = 0x10061000,
  OpCallScript = 0x10062000,
  OpDiscard = 0x10063000,
  OpJump = 0x10064000,
  OpReturn = 0x10065000,
  OpJumpIfZero = 0x10066000,
  OpSignal = 0x10067000,
  OpSetSignalMask = 0x10068000,
  OpExplodePiece = 0x10071000,
  OpSetValue = 0x10082000,
  OpAttachUnit = 0x10083000,
  OpDropUnit = 0x10084000,
};
constexpr uint32_t kScriptOpcodeMask = 0x100FF000;
// Variable kinds in the low three bits of OpPush and OpPopTo.
constexpr uint32_t kScriptKindConstant = 1;
constexpr uint32_t kScriptKindLocal = 2;
constexpr uint32_t kScriptKindStatic = 4;

// Instruction length in words (opcode included) for a masked opcode; 0 for an unknown one.
int Script_InstructionLength(uint32_t opcode);

// Receives the return value of a thread the engine started with it.
class ScriptCallback {
 public:
  virtual void OnScriptReturn(int32_t value) = 0;

 protected:
  ~ScriptCallback() = default;
};

struct ScriptThread {
  uint32_t state;
  int32_t pc;           // next instruction word
  int32_t stackTop;     // -1 when empty
  int32_t sleepTicks;
  int32_t waitedPiece;  // of a turn or move wait
  int32_t waitedAxis;
  int32_t calledThread;  // slot waited for, -1 when the call started nothing
  uint32_t signalMask;
  ScriptCallback* callback;
  int32_t stack[kScriptStackSize];  // locals are entries addressed by absolute index
};

// Per-tick values; a turn target of -1 is an endless spin.
struct PieceAnimState {
  int32_t changed;
  int32_t moveTarget[3];
  int32_t moveSpeed[3];
  int32_t turnTarget[3];
  int32_t turnSpeed[3];
  int32_t spinTargetSpeed[3];
  int32_t spinAcceleration[3];
};

class ScriptMachine {
 public:
  ScriptMachine();
  virtual ~ScriptMachine();
  ScriptMachine(const ScriptMachine&) = delete;
  ScriptMachine& operator=(const ScriptMachine&) = delete;

  // What the machine does to the unit's pieces and the world.
  virtual void MovePieceNow(int32_t piece, int32_t axis, int32_t offset) = 0;
  virtual void TurnPieceNow(int32_t piece, int32_t axis, int32_t angle) = 0;
  virtual void SetPieceFlag0(int32_t piece, int32_t on) = 0;
  virtual void SetPieceFlag1(int32_t piece, int32_t on) = 0;
  virtual void SetPieceFlag2(int32_t piece, int32_t on) = 0;
  virtual int32_t GetMoveOffset(int32_t piece, int32_t axis) = 0;
  virtual int32_t GetTurnAngle(int32_t piece, int32_t axis) = 0;
  virtual int32_t GetPieceFlag0(int32_t piece);
  virtual int32_t GetPieceFlag1(int32_t piece);
  virtual int32_t GetPieceFlag2(int32_t piece);
  virtual void Hook3(int32_t operand, int32_t a, int32_t b);
  virtual void Hook1(int32_t operand);
  virtual void EmitAtPiece(int32_t piece, int32_t kind);
  virtual void ExplodePiece(int32_t piece, int32_t flags);
  virtual void AttachUnit(int32_t unitNumber, int32_t piece, int32_t value);
  virtual void DropUnit(int32_t unitNumber);
  virtual void SetValue(int32_t number, int32_t value);
  virtual int32_t GetValue(int32_t number, int32_t a1, int32_t a2, int32_t a3, int32_t a4);
  virtual int32_t IsCarrying(int32_t unitNumber);
  virtual int32_t GetTransporter();

  // Records the file; a file also (re)allocates the piece states (cleared) and the statics
  // (kept as far as they reach, new ones zero).
  void AttachFile(ScriptFile* file);
  int32_t FindScript(const char* name) const;
  int32_t StartThread(int32_t index);
  int32_t StartThreadByName(const char* name);
  // The count sets the new thread's stack top (count - 1); it is clamped to 0..4.
  int StartScriptByIndex(int32_t index, ScriptCallback* callback, int runNow, int32_t count,
                         int32_t value1, int32_t value2, int32_t value3, int32_t value4);
  int StartScript(const char* name, ScriptCallback* callback, int runNow, int32_t count,
                  int32_t value1, int32_t value2, int32_t value3, int32_t value4);
  int StartScriptNoArgs(const char* name, ScriptCallback* callback, int runNow);
  int StartScriptNoArgsByIndex(int32_t index, ScriptCallback* callback, int runNow);
  // Virtual so that the engine's callers can be tested against scripted answers.
  virtual int CallScript(const char* name, int32_t* value1, int32_t* value2, int32_t* value3,
                         int32_t* value4);
  int CallScriptByIndex(int32_t index, int32_t* value1, int32_t* value2, int32_t* value3,
                        int32_t* value4);
  void ForgetCallback(const ScriptCallback* callback);

  void RunAll(int32_t elapsed);
  void RunThread(int slot, int32_t elapsed);
  void Animate(int32_t elapsed);

  // Into (from) the bank's current box, from its start. A box that is not exactly this
  // machine's size, carries another file's checksum or holds any impossible thread or piece
  // value is refused whole: result 0 and nothing changed.
  int SaveState(OrbaBank* bank);
  int LoadState(OrbaBank* bank);

  int32_t TickRate() const { return tickRate_; }
  const ScriptFile* File() const { return file_; }
  uint32_t Checksum() const { return checksum_; }
  int32_t PieceCount() const { return file_ ? file_->pieceCount : 0; }
  int32_t StaticCount() const { return file_ ? file_->staticCount : 0; }
  const int32_t* Statics() const { return statics_; }
  const PieceAnimState* PieceStates() const { return pieces_; }
  int32_t AnimationPending() const { return animationPending_; }
  const ScriptThread& Thread(int slot) const { return threads_[slot]; }
  int32_t RunningCount() const { return runningCount_; }
  int32_t SaveSize() const;

 private:
  bool ValidPiece(int32_t piece) const { return uint32_t(piece) < uint32_t(PieceCount()); }
  void FreeSlot(int slot);
  void WakeCallers(int slot);
  void Fault(int slot, const char* why);
  // Starts function (an operand) with count values popped from the caller; -1 none started.
  int32_t StartFromScript(ScriptThread& caller, int32_t function, int32_t count);
  // Executes from the thread's pc until it stops; false when an instruction fails.
  bool Execute(int slot, const char** why);
  void SignalThreads(uint32_t mask);
  // Sets the piece's changed flag (and its mask bit) and asks for an animation step.
  void MarkPieceChanged(int32_t piece);
  // The first piece from the given one on whose changed flag is set; -1 none.
  int32_t NextChangedPiece(int32_t from) const;

  // The changed flags of the first pieces are mirrored in a mask, so that the animation step
  // reads the states of changed pieces only.
  static constexpr int32_t kMaskedPieces = 64;

  int32_t tickRate_;
  ScriptFile* file_ = nullptr;
  uint32_t checksum_ = 0;
  int32_t* statics_ = nullptr;
  PieceAnimState* pieces_ = nullptr;
  int32_t animationPending_ = 0;
  uint64_t changedPieces_ = 0;  // bit p mirrors pieces_[p].changed for p < kMaskedPieces
  ScriptThread threads_[kScriptThreads];
  int32_t runningCount_ = 0;
  uint32_t busySlots_ = 0;  // bit i set while slot i is in use, so idle slots cost nothing
  int32_t staticsAllocated_ = 0;
};
