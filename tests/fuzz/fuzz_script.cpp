// Loads damaged script files and runs whatever code they hold for 200 ticks, and feeds damaged
// save boxes to a machine: nothing may crash, hang or step outside the machine's state.
#include <cstdint>
#include <vector>

#include "foundation/bank.h"
#include "tests/support/script_asm.h"
#include "tests/support/script_recorder.h"
#include "world/script.h"

namespace {

// Serves both as the script file seed and as the fixed script behind every save box, so a change
// here alters the saved box seed and the machine that loads it together. Loop never returns: each
// pass ends in a Sleep of a random multiple of 100 and jumps back.
const char kSeedScript[] = R"(
.statics 2
.piece base turret barrel
func Create
  Push 100
  TurnPieceNow turret y
  Push 900
  Push 65500
  TurnPiece turret y
  Push 30
  Push 1800
  SpinPiece barrel z
  StartScript Loop 0
  WaitForTurn turret y
  Push 1
  Push 2
  Push 3
  CallScript Sum 3
  Return
func Loop
  AddLocal
again:
  PushLocal 0
  Push 1
  Add
  PopLocal 0
  PushLocal 0
  PopStatic 1
  Push 2
  EmitAtPiece barrel
  Push 1
  Push 6
  Random
  Push 100
  Multiply
  Sleep
  Jump again
func Sum
  AddLocal
  AddLocal
  AddLocal
  PushLocal 0
  PushLocal 1
  Add
  PushLocal 2
  Divide
  PopStatic 0
  Push 1
  Return
)";

void RunFile(const uint8_t* data, size_t size) {
  ScriptFilePtr file(ScriptFile_LoadBytes(data, size, "fuzz"));
  if (!file) return;
  RecordingScriptMachine m(file.get());
  m.record = false;
  // Starts no more functions than kScriptThreads, however many the file claims; the fourth
  // argument grows with the index, so function 2 gets 100.
  for (int32_t i = 0; i < file->functionCount && i < kScriptThreads; ++i)
    m.StartScriptByIndex(i, nullptr, 1, i * 50, 1, 2, 3, 4);
  for (int tick = 0; tick < 200; ++tick) {
    m.RunAll(1);
    // Calls in at ticks 0, 50, 100 and 150. With three functions the remainders pick 0, 2, 1 and
    // 0; the count test prevents a remainder by zero in a file without functions.
    if (tick % 50 == 0 && file->functionCount > 0) {
      int32_t a = tick, b = 0;
      m.CallScriptByIndex(tick % file->functionCount, &a, &b, nullptr, nullptr);
    }
  }
}

void LoadBox(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> script = ScriptAsm_AssembleOrDie(kSeedScript);
  ScriptFilePtr file(ScriptFile_LoadBytes(script.data(), script.size(), "fuzz"));
  // The machine is given a raw pointer to the file, so file is declared first and destroyed last.
  RecordingScriptMachine m(file.get());
  m.record = false;
  OrbaBank bank;
  bank.SelectAccount("Units");
  // Account and box names must match those KelvaneFuzzSeeds saves under, so that the raw bytes
  // stand where LoadState is pointed. A refused box runs no ticks.
  bank.FindBoxByName("Script1", 1);
  bank.SelectBoxByName("Script1");
  bank.WriteBox(data, int32_t(size));
  if (m.LoadState(&bank))
    for (int tick = 0; tick < 200; ++tick) m.RunAll(1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Protects the read of data[0] and keeps size - 1 from wrapping.
  if (size == 0) return 0;
  // The first byte chooses: a script file, or a save box for a fixed script.
  if (data[0] & 1) LoadBox(data + 1, size - 1);
  else RunFile(data + 1, size - 1);
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  std::vector<uint8_t> script = ScriptAsm_AssembleOrDie(kSeedScript);
  // The leading 0 is even and sends the seed to RunFile; the box seed below starts with 1 for
  // LoadBox.
  std::vector<uint8_t> seed{0};
  seed.insert(seed.end(), script.begin(), script.end());
  seeds->push_back(seed);
  // A box saved in the middle of the seed script's animation.
  ScriptFilePtr file(ScriptFile_LoadBytes(script.data(), script.size(), "seed"));
  RecordingScriptMachine m(file.get());
  m.record = false;
  m.StartScriptNoArgs("Create", nullptr, 1);
  for (int tick = 0; tick < 40; ++tick) m.RunAll(1);
  OrbaBank bank;
  bank.SelectAccount("Units");
  bank.FindBoxByName("Script1", 1);
  bank.SelectBoxByName("Script1");
  m.SaveState(&bank);
  std::vector<uint8_t> box{1};
  // The bank is new and only one account and one box were selected in it, so both sit at index 0.
  const std::vector<uint8_t>& data = bank.Data()->accounts[0].boxes[0].data;
  box.insert(box.end(), data.begin(), data.end());
  seeds->push_back(box);
  return seeds->size();
}
