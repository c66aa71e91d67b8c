/*
 * Loads scripts from source text and gives them a machine whose unit side is plain arrays and a
 * log. Moves, turns and flags are stored per piece and can be read back by the script or the test,
 * while flag changes, effects, unit requests and value queries also add a text line to calls.
 * Piece is the shared gate for piece state: it checks the numbers and logs bad ones, so its
 * callers need only test for null.
 */
#include "tests/support/script_recorder.h"

#include "tests/support/script_asm.h"

// A source that does not assemble aborts the process. If the loader refuses the bytes, the result
// is an empty pointer.
ScriptFilePtr Fixture_LoadScript(const std::string& source) {
  std::vector<uint8_t> bytes = ScriptAsm_AssembleOrDie(source);
  return ScriptFilePtr(ScriptFile_LoadBytes(bytes.data(), bytes.size(), "fixture"));
}

// The file is attached before PieceCount is asked, so that the array is sized for this script.
RecordingScriptMachine::RecordingScriptMachine(ScriptFile* file) {
  AttachFile(file);
  pieces.resize(size_t(PieceCount()));
}

// The callers build their text before this test, so switching record off saves the storing but not
// the formatting.
void RecordingScriptMachine::Note(const std::string& line) {
  if (record) calls.push_back(line);
}

// The pointer leads into the pieces vector and is good only until that vector is resized. Piece 9
// of 3 logs "bad piece 9 0" when asked with axis 0.
RecordedPiece* RecordingScriptMachine::Piece(int32_t piece, int32_t axis) {
  if (piece < 0 || size_t(piece) >= pieces.size() || axis < 0 || axis > 2) {
    Note("bad piece " + std::to_string(piece) + " " + std::to_string(axis));
    return nullptr;
  }
  return &pieces[size_t(piece)];
}

// A successful move or turn adds no line to calls; tests look at the stored offset or angle
// instead.
void RecordingScriptMachine::MovePieceNow(int32_t piece, int32_t axis, int32_t offset) {
  if (RecordedPiece* p = Piece(piece, axis)) p->offset[axis] = offset;
}
void RecordingScriptMachine::TurnPieceNow(int32_t piece, int32_t axis, int32_t angle) {
  if (RecordedPiece* p = Piece(piece, axis)) p->angle[axis] = angle;
}
// Flags have no axis, so 0 is passed just to satisfy the check in Piece. The call is noted even
// for a bad piece, which then leaves two lines: the "bad piece" one and this one.
void RecordingScriptMachine::SetPieceFlag0(int32_t piece, int32_t on) {
  if (RecordedPiece* p = Piece(piece, 0)) p->flag[0] = on;
  Note("Flag0 " + std::to_string(piece) + " " + std::to_string(on));
}
void RecordingScriptMachine::SetPieceFlag1(int32_t piece, int32_t on) {
  if (RecordedPiece* p = Piece(piece, 0)) p->flag[1] = on;
  Note("Flag1 " + std::to_string(piece) + " " + std::to_string(on));
}
void RecordingScriptMachine::SetPieceFlag2(int32_t piece, int32_t on) {
  if (RecordedPiece* p = Piece(piece, 0)) p->flag[2] = on;
  Note("Flag2 " + std::to_string(piece) + " " + std::to_string(on));
}
// A bad piece reads as 0, the same as one that never moved; the line in calls tells them apart.
int32_t RecordingScriptMachine::GetMoveOffset(int32_t piece, int32_t axis) {
  RecordedPiece* p = Piece(piece, axis);
  return p ? p->offset[axis] : 0;
}
int32_t RecordingScriptMachine::GetTurnAngle(int32_t piece, int32_t axis) {
  RecordedPiece* p = Piece(piece, axis);
  return p ? p->angle[axis] : 0;
}
int32_t RecordingScriptMachine::GetPieceFlag0(int32_t piece) {
  RecordedPiece* p = Piece(piece, 0);
  return p ? p->flag[0] : 0;
}
int32_t RecordingScriptMachine::GetPieceFlag1(int32_t piece) {
  RecordedPiece* p = Piece(piece, 0);
  return p ? p->flag[1] : 0;
}
int32_t RecordingScriptMachine::GetPieceFlag2(int32_t piece) {
  RecordedPiece* p = Piece(piece, 0);
  return p ? p->flag[2] : 0;
}
void RecordingScriptMachine::Hook3(int32_t operand, int32_t a, int32_t b) {
  Note("Hook3 " + std::to_string(operand) + " " + std::to_string(a) + " " + std::to_string(b));
}
void RecordingScriptMachine::Hook1(int32_t operand) { Note("Hook1 " + std::to_string(operand)); }
// The piece number is recorded as it came, without the range check, and no piece state changes.
void RecordingScriptMachine::EmitAtPiece(int32_t piece, int32_t kind) {
  Note("Emit " + std::to_string(piece) + " " + std::to_string(kind));
}
void RecordingScriptMachine::ExplodePiece(int32_t piece, int32_t flags) {
  Note("Explode " + std::to_string(piece) + " " + std::to_string(flags));
}
void RecordingScriptMachine::AttachUnit(int32_t unitNumber, int32_t piece, int32_t value) {
  Note("Attach " + std::to_string(unitNumber) + " " + std::to_string(piece) + " " +
       std::to_string(value));
}
void RecordingScriptMachine::DropUnit(int32_t unitNumber) { Note("Drop " + std::to_string(unitNumber)); }
void RecordingScriptMachine::SetValue(int32_t number, int32_t value) {
  Note("SetValue " + std::to_string(number) + " " + std::to_string(value));
}
// The answer does not depend on the arguments. IsCarrying and GetTransporter share the same
// valueAnswer, so a test that needs different answers must change it between calls.
int32_t RecordingScriptMachine::GetValue(int32_t number, int32_t a1, int32_t a2, int32_t a3,
                                         int32_t a4) {
  Note("GetValue " + std::to_string(number) + " " + std::to_string(a1) + " " +
       std::to_string(a2) + " " + std::to_string(a3) + " " + std::to_string(a4));
  return valueAnswer;
}
int32_t RecordingScriptMachine::IsCarrying(int32_t unitNumber) {
  Note("IsCarrying " + std::to_string(unitNumber));
  return valueAnswer;
}
int32_t RecordingScriptMachine::GetTransporter() {
  Note("GetTransporter");
  return valueAnswer;
}
