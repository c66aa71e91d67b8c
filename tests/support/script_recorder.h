// A script machine over plain piece arrays that records what the script asks of the unit side:
// the stand-in for the unit's object state in tests, fuzz targets and benchmarks.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "world/script.h"

struct RecordedPiece {
  int32_t offset[3] = {};
  int32_t angle[3] = {};
  int32_t flag[3] = {};
  bool operator==(const RecordedPiece&) const = default;
};

class RecordingScriptMachine : public ScriptMachine {
 public:
  // Attaches the file and makes one plain piece per script piece.
  explicit RecordingScriptMachine(ScriptFile* file = nullptr);

  void MovePieceNow(int32_t piece, int32_t axis, int32_t offset) override;
  void TurnPieceNow(int32_t piece, int32_t axis, int32_t angle) override;
  void SetPieceFlag0(int32_t piece, int32_t on) override;
  void SetPieceFlag1(int32_t piece, int32_t on) override;
  void SetPieceFlag2(int32_t piece, int32_t on) override;
  int32_t GetMoveOffset(int32_t piece, int32_t axis) override;
  int32_t GetTurnAngle(int32_t piece, int32_t axis) override;
  int32_t GetPieceFlag0(int32_t piece) override;
  int32_t GetPieceFlag1(int32_t piece) override;
  int32_t GetPieceFlag2(int32_t piece) override;
  void Hook3(int32_t operand, int32_t a, int32_t b) override;
  void Hook1(int32_t operand) override;
  void EmitAtPiece(int32_t piece, int32_t kind) override;
  void ExplodePiece(int32_t piece, int32_t flags) override;
  void AttachUnit(int32_t unitNumber, int32_t piece, int32_t value) override;
  void DropUnit(int32_t unitNumber) override;
  void SetValue(int32_t number, int32_t value) override;
  int32_t GetValue(int32_t number, int32_t a1, int32_t a2, int32_t a3, int32_t a4) override;
  int32_t IsCarrying(int32_t unitNumber) override;
  int32_t GetTransporter() override;

  std::vector<RecordedPiece> pieces;
  // One line per call into the unit side other than the piece reads, e.g. "Emit 2 7";
  // recording can be switched off for speed.
  std::vector<std::string> calls;
  bool record = true;
  int32_t valueAnswer = 0;  // what GetValue, IsCarrying and GetTransporter answer

 private:
  void Note(const std::string& line);
  // The piece, or null for numbers the machine should never have passed on.
  RecordedPiece* Piece(int32_t piece, int32_t axis);
};

// Records the values threads return to it.
class RecordingCallback : public ScriptCallback {
 public:
  void OnScriptReturn(int32_t value) override { values.push_back(value); }
  std::vector<int32_t> values;
};

struct ScriptFileDeleter {
  void operator()(ScriptFile* file) const { ScriptFile_Unload(file); }
};
using ScriptFilePtr = std::unique_ptr<ScriptFile, ScriptFileDeleter>;
// Assembles the source (which must be good) and loads it.
ScriptFilePtr Fixture_LoadScript(const std::string& source);
