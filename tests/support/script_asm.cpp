/*
 * Turns unit-script text into a binary script file and back, with one mnemonic table driving both
 * directions. Assembly takes two passes: ParseSource records statements and gives labels and
 * functions their word positions, then ScriptAsm_Assemble resolves operands and lays out the
 * bytes, so a jump may name a label that comes later. Disassembly loads the bytes through the
 * script reader, walks the code once to find instruction boundaries and jump targets, and walks it
 * again to write text. Whatever the mnemonics cannot express exactly comes out as raw .word lines.
 */
#include "tests/support/script_asm.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "world/script.h"
#include "world/scriptfile.h"

namespace {

// The kind decides which names an operand may use; a plain number is accepted for each kind, and
// Int takes nothing else.
enum class Arg { Int, Piece, Axis, Label, Function };

struct Mnemonic {
  const char* name;
  uint32_t word;  // the opcode word as the assembler writes it
  // Operand kinds in the order they are written in the source. The ignored word of Discard is not
  // listed here, so code that counts or reads words has to allow for it separately.
  std::vector<Arg> args;
};

// The table is built once and never changes, so pointers to its entries stay valid in statements
// and lookup maps. Push and PopTo appear once per kind with the kind already merged into the word,
// which lets the disassembler find the mnemonic by comparing the whole word.
const std::vector<Mnemonic>& Mnemonics() {
  using A = Arg;
  static const std::vector<Mnemonic> table = {
      {"MovePiece", OpMovePiece, {A::Piece, A::Axis}},
      {"TurnPiece", OpTurnPiece, {A::Piece, A::Axis}},
      {"SpinPiece", OpSpinPiece, {A::Piece, A::Axis}},
      {"StopSpin", OpStopSpin, {A::Piece, A::Axis}},
      {"ShowPiece", OpShowPiece, {A::Piece}},
      {"HidePiece", OpHidePiece, {A::Piece}},
      {"SetPieceFlag1", OpSetPieceFlag1, {A::Piece}},
      {"ClearPieceFlag1", OpClearPieceFlag1, {A::Piece}},
      {"Hook3", OpHook3, {A::Int}},
      {"Hook1", OpHook1, {A::Int}},
      {"MovePieceNow", OpMovePieceNow, {A::Piece, A::Axis}},
      {"TurnPieceNow", OpTurnPieceNow, {A::Piece, A::Axis}},
      {"SetPieceFlag2", OpSetPieceFlag2, {A::Piece}},
      {"ClearPieceFlag2", OpClearPieceFlag2, {A::Piece}},
      {"EmitAtPiece", OpEmitAtPiece, {A::Piece}},
      {"WaitForTurn", OpWaitForTurn, {A::Piece, A::Axis}},
      {"WaitForMove", OpWaitForMove, {A::Piece, A::Axis}},
      {"Sleep", OpSleep, {}},
      {"Push", OpPush | kScriptKindConstant, {A::Int}},
      {"PushLocal", OpPush | kScriptKindLocal, {A::Int}},
      {"PushStatic", OpPush | kScriptKindStatic, {A::Int}},
      {"AddLocal", OpAddLocal, {}},
      {"PopLocal", OpPopTo | kScriptKindLocal, {A::Int}},
      {"PopStatic", OpPopTo | kScriptKindStatic, {A::Int}},
      {"Drop", OpDrop, {}},
      {"Add", OpAdd, {}},
      {"Subtract", OpSubtract, {}},
      {"Multiply", OpMultiply, {}},
      {"Divide", OpDivide, {}},
      {"BitAnd", OpBitAnd, {}},
      {"BitOr", OpBitOr, {}},
      {"BitXor", OpBitXor, {}},
      {"BitNot", OpBitNot, {}},
      {"Random", OpRandom, {}},
      {"GetValue", OpGetValue, {}},
      {"GetValueArgs", OpGetValueArgs, {}},
      {"IsCarrying", OpIsCarrying, {}},
      {"GetTransporter", OpGetTransporter, {}},
      {"Less", OpLess, {}},
      {"LessEqual", OpLessEqual, {}},
      {"Greater", OpGreater, {}},
      {"GreaterEqual", OpGreaterEqual, {}},
      {"Equal", OpEqual, {}},
      {"NotEqual", OpNotEqual, {}},
      {"And", OpAnd, {}},
      {"Or", OpOr, {}},
      {"Xor", OpXor, {}},
      {"Not", OpNot, {}},
      {"StartScript", OpStartScript, {A::Function, A::Int}},
      {"CallScript", OpCallScript, {A::Function, A::Int}},
      {"Discard", OpDiscard, {A::Int}},
      {"Jump", OpJump, {A::Label}},
      {"Return", OpReturn, {}},
      {"JumpIfZero", OpJumpIfZero, {A::Label}},
      {"Signal", OpSignal, {}},
      {"SetSignalMask", OpSetSignalMask, {}},
      {"ExplodePiece", OpExplodePiece, {A::Piece}},
      {"SetValue", OpSetValue, {}},
      {"AttachUnit", OpAttachUnit, {}},
      {"DropUnit", OpDropUnit, {}},
  };
  return table;
}

// Words an instruction occupies: Discard writes its ignored word as well.
size_t WordsOf(const Mnemonic& m) { return m.word == OpDiscard ? 3 : 1 + m.args.size(); }

// The casts to uint8_t matter: passing a negative char to isalpha or isalnum is undefined.
bool IsIdentifier(const std::string& s) {
  if (s.empty() || !(std::isalpha(uint8_t(s[0])) || s[0] == '_')) return false;
  for (char c : s)
    if (!(std::isalnum(uint8_t(c)) || c == '_')) return false;
  return true;
}

// Accepts what fits 32 bits as either signed or unsigned, so -1 and 0xFFFFFFFF both end up as the
// same word. Base 0 lets strtoll read the 0x prefix, and also makes a leading 0 mean octal: 010 is
// 8. A number too long for strtoll saturates and then fails the range test.
bool ParseInt(const std::string& s, int64_t* v) {
  if (s.empty()) return false;
  char* end = nullptr;
  long long x = std::strtoll(s.c_str(), &end, 0);
  if (*end != 0 || x < INT32_MIN || x > int64_t(UINT32_MAX)) return false;
  *v = x;
  return true;
}

struct Statement {
  // Kept so that errors found in the second pass can still name the source line.
  int line;
  const Mnemonic* mnemonic;      // null for .word
  std::vector<std::string> args;  // operand tokens (or the raw words)
};

struct Source {
  int32_t statics = 0;
  std::vector<std::string> pieces;
  // The index in this list is the function number that StartScript and CallScript encode, not the
  // start word.
  std::vector<std::pair<std::string, uint32_t>> functions;  // name, start word
  std::map<std::string, uint32_t> labels;
  std::vector<Statement> statements;
};

// Returns false in every case, so a caller can report and leave in one statement.
bool Fail(std::string* error, int line, const std::string& why) {
  *error = "line " + std::to_string(line) + ": " + why;
  return false;
}

// First pass. position counts the words that the statements so far will occupy, so it must grow by
// exactly what ScriptAsm_Assemble later emits, or labels and function starts would point at the
// wrong words. After a first statement "Push 5", a label stands for 2, because Push takes two
// words.
bool ParseSource(const std::string& text, Source* src, std::string* error) {
  std::map<std::string, const Mnemonic*> byName;
  for (const Mnemonic& m : Mnemonics()) byName[m.name] = &m;
  std::istringstream in(text);
  std::string raw;
  uint32_t position = 0;
  for (int line = 1; std::getline(in, raw); ++line) {
    // With no comment on the line, find_first_of gives npos and substr keeps the whole line.
    raw = raw.substr(0, raw.find_first_of(";#"));
    std::istringstream words(raw);
    std::vector<std::string> tokens;
    for (std::string t; words >> t;) tokens.push_back(t);
    if (tokens.empty()) continue;
    const std::string& head = tokens[0];
    std::vector<std::string> rest(tokens.begin() + 1, tokens.end());
    // A label has to stand alone on its line. With anything after it, or as a bare colon, the line
    // falls through to the mnemonic lookup and is refused there.
    if (head.size() > 1 && head.back() == ':' && rest.empty()) {
      std::string label = head.substr(0, head.size() - 1);
      // emplace leaves an existing entry alone and reports false, which is how a repeated label is
      // caught.
      if (!IsIdentifier(label) || !src->labels.emplace(label, position).second)
        return Fail(error, line, "bad or repeated label " + label);
    } else if (head == "func") {
      if (rest.size() != 1 || !IsIdentifier(rest[0])) return Fail(error, line, "func needs one name");
      for (const auto& f : src->functions)
        if (f.first == rest[0]) return Fail(error, line, "function " + rest[0] + " defined twice");
      src->functions.emplace_back(rest[0], position);
    } else if (head == ".piece") {
      // Names are not checked for repeats. Where two pieces share a name, the name means the first
      // one and the other needs its number.
      for (const std::string& p : rest) src->pieces.push_back(p);
    } else if (head == ".statics") {
      int64_t n;
      if (rest.size() != 1 || !ParseInt(rest[0], &n) || n < 0 || n > kScriptMaxStatics)
        return Fail(error, line, ".statics needs a count");
      src->statics = int32_t(n);
    } else if (head == ".word") {
      src->statements.push_back({line, nullptr, rest});
      // The words are only counted here; whether they are numbers is checked in the second pass.
      position += uint32_t(rest.size());
    } else {
      auto it = byName.find(head);
      if (it == byName.end()) return Fail(error, line, "unknown mnemonic " + head);
      const Mnemonic* m = it->second;
      // Discard occupies three words but takes one operand in the source, since the assembler
      // supplies the ignored word.
      size_t want = m->word == OpDiscard ? 1 : m->args.size();
      if (rest.size() != want) return Fail(error, line, head + " takes " + std::to_string(want) + " operands");
      src->statements.push_back({line, m, rest});
      position += uint32_t(WordsOf(*m));
    }
  }
  return true;
}

// Second pass for one operand. Numbers are tried first, so a piece called "12" can only be reached
// by its index. Names are then looked up by kind alone: the same name may serve as a piece, a
// label and a function without conflict.
bool ResolveOperand(const Source& src, const Statement& st, Arg kind, const std::string& token,
                    uint32_t* word, std::string* error) {
  int64_t v;
  if (ParseInt(token, &v)) {
    *word = uint32_t(v);
    return true;
  }
  if (kind == Arg::Axis && token.size() == 1 && token[0] >= 'x' && token[0] <= 'z') {
    *word = uint32_t(token[0] - 'x');
    return true;
  }
  if (kind == Arg::Piece)
    for (size_t i = 0; i < src.pieces.size(); ++i)
      if (src.pieces[i] == token) {
        *word = uint32_t(i);
        return true;
      }
  if (kind == Arg::Label) {
    auto it = src.labels.find(token);
    if (it != src.labels.end()) {
      *word = it->second;
      return true;
    }
  }
  if (kind == Arg::Function)
    for (size_t i = 0; i < src.functions.size(); ++i)
      if (src.functions[i].first == token) {
        *word = uint32_t(i);
        return true;
      }
  return Fail(error, st.line, "cannot resolve operand " + token);
}

// Writes the low byte first whatever the host's byte order: 0x10021001 becomes 01 10 02 10. The
// four bytes must already exist in out.
void PutWord(std::vector<uint8_t>* out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + size_t(i)] = uint8_t(v >> (8 * i));
}

}  // namespace

// out is left untouched on failure, and error is written only on failure.
bool ScriptAsm_Assemble(const std::string& source, std::vector<uint8_t>* out, std::string* error) {
  Source src;
  if (!ParseSource(source, &src, error)) return false;
  std::vector<uint32_t> code;
  for (const Statement& st : src.statements) {
    if (!st.mnemonic) {
      for (const std::string& t : st.args) {
        int64_t v;
        if (!ParseInt(t, &v)) return Fail(error, st.line, "bad word " + t);
        code.push_back(uint32_t(v));
      }
      continue;
    }
    code.push_back(st.mnemonic->word);
    // The ignored word goes between the opcode and the count, matching the three words that
    // WordsOf reports.
    if (st.mnemonic->word == OpDiscard) code.push_back(0);
    for (size_t i = 0; i < st.args.size(); ++i) {
      uint32_t w = 0;
      if (!ResolveOperand(src, st, st.mnemonic->args[i], st.args[i], &w, error)) return false;
      code.push_back(w);
    }
  }
  for (const auto& f : src.functions)
    if (f.second >= code.size()) return Fail(error, 0, "function " + f.first + " has no code");

  // Header, start table, name table, piece table, (empty) 8-byte table, names, code last.
  const size_t n = src.functions.size(), p = src.pieces.size();
  // All offsets count bytes from the start of the file, and each table holds one 4-byte word per
  // entry. With 2 functions and 3 pieces, the name table lies 8 bytes after the start table, the
  // piece table 16 and the strings 28.
  const size_t starts = kScriptHeaderSize, names = starts + 4 * n, pieces = names + 4 * n;
  const size_t table = pieces + 4 * p;
  std::string strings;
  // Function names come first, then piece names, so the entry for piece i is at n + i.
  std::vector<uint32_t> nameOffsets;
  for (const auto& f : src.functions) {
    nameOffsets.push_back(uint32_t(table + strings.size()));
    strings += f.first + '\0';
  }
  for (const std::string& name : src.pieces) {
    nameOffsets.push_back(uint32_t(table + strings.size()));
    strings += name + '\0';
  }
  while (strings.size() % 4) strings += '\0';
  // The strings were padded to whole words: a lone name "Go" takes 3 bytes with its terminator, is
  // padded to 4, and the code starts 4 bytes after table.
  const size_t codeAt = table + strings.size();
  out->assign(codeAt + 4 * code.size(), 0);
  const uint32_t header[11] = {0, uint32_t(n), uint32_t(p), 0, uint32_t(src.statics), 0,
                               uint32_t(starts), uint32_t(names), uint32_t(pieces),
                               uint32_t(codeAt), uint32_t(table)};
  for (int i = 0; i < 11; ++i) PutWord(out, 4 * size_t(i), header[i]);
  for (size_t i = 0; i < n; ++i) {
    PutWord(out, starts + 4 * i, src.functions[i].second);
    PutWord(out, names + 4 * i, nameOffsets[i]);
  }
  for (size_t i = 0; i < p; ++i) PutWord(out, pieces + 4 * i, nameOffsets[n + i]);
  std::copy(strings.begin(), strings.end(), out->begin() + std::ptrdiff_t(table));
  for (size_t i = 0; i < code.size(); ++i) PutWord(out, codeAt + 4 * i, code[i]);
  return true;
}

std::vector<uint8_t> ScriptAsm_AssembleOrDie(const std::string& source) {
  std::vector<uint8_t> out;
  std::string error;
  if (!ScriptAsm_Assemble(source, &out, &error)) {
    std::fprintf(stderr, "script fixture does not assemble: %s\n", error.c_str());
    std::abort();
  }
  return out;
}

// out is written only on success. The two walks must agree on each instruction's length, so the
// rules for unknown and cut-off instructions appear in both.
bool ScriptAsm_Disassemble(const uint8_t* data, size_t size, std::string* out) {
  ScriptFile* file = ScriptFile_LoadBytes(data, size, "(disassembly)");
  if (!file) return false;
  const uint32_t words = file->codeWords;
  auto word = [&](uint32_t i) { return ScriptFile_Word(file->code + 4 * size_t(i)); };
  std::map<uint32_t, const Mnemonic*> canonical;
  for (const Mnemonic& m : Mnemonics()) canonical[m.word] = &m;

  // The instruction boundaries of a straight walk, and the jump targets among them.
  std::vector<uint32_t> boundaries;
  std::set<uint32_t> targets;
  for (uint32_t pc = 0; pc < words;) {
    boundaries.push_back(pc);
    auto it = canonical.find(word(pc));
    // An unknown word counts as one word, and the walk tries again at the next.
    uint32_t length = it == canonical.end() ? 1 : uint32_t(WordsOf(*it->second));
    // An instruction whose operands would run past the end of the code is taken as a single raw
    // word, which keeps later reads in range.
    if (words - pc < length) length = 1;
    if (length > 1 && (word(pc) == OpJump || word(pc) == OpJumpIfZero)) targets.insert(word(pc + 1));
    pc += length;
  }
  std::set<uint32_t> boundarySet(boundaries.begin(), boundaries.end());
  // Gives a name only if it would assemble back to the same index. With pieces base, arm, arm,
  // index 1 is written as arm but index 2 as the number 2, because arm resolves to the first
  // match.
  auto pieceName = [&](uint32_t v) {
    if (v < file->pieceNames.size()) {
      std::string name = file->pieceNames[v];
      bool first = true;
      for (uint32_t i = 0; i < v; ++i) first = first && name != file->pieceNames[i];
      if (first && IsIdentifier(name)) return name;
    }
    return std::to_string(int32_t(v));
  };

  std::ostringstream s;
  if (file->staticCount) s << ".statics " << file->staticCount << "\n";
  for (int32_t i = 0; i < file->pieceCount; ++i) s << ".piece " << file->pieceNames[size_t(i)] << "\n";
  for (uint32_t pc : boundaries) {
    // Several functions may share a start word, so all of them are tried, in table order.
    for (int32_t f = 0; f < file->functionCount; ++f)
      if (uint32_t(ScriptFile_FunctionStart(file, f)) == pc) s << "func " << file->functionNames[size_t(f)] << "\n";
    if (targets.count(pc)) s << "L" << pc << ":\n";
    auto it = canonical.find(word(pc));
    size_t length = it == canonical.end() ? 1 : WordsOf(*it->second);
    if (words - pc < length) length = 1;
    // Discard with a non-zero ignored word has to stay raw, because its mnemonic would write 0
    // there. The length test comes first so that word(pc + 1) is not read for a cut-off
    // instruction.
    if (it == canonical.end() || length < WordsOf(*it->second) ||
        (it->second->word == OpDiscard && word(pc + 1) != 0)) {
      s << "  .word";
      for (size_t i = 0; i < length; ++i) {
        char hex[16];
        std::snprintf(hex, sizeof hex, " 0x%08X", word(pc + uint32_t(i)));
        s << hex;
      }
      s << "\n";
      continue;
    }
    const Mnemonic& m = *it->second;
    s << "  " << m.name;
    uint32_t operand = pc + (m.word == OpDiscard ? 2 : 1);
    // A value with no usable name is written as a signed number, which ParseInt turns back into
    // the same word. That covers a jump into the middle of an instruction or to the end of the
    // code, where no label line is written.
    for (Arg a : m.args) {
      uint32_t v = word(operand++);
      s << ' ';
      if (a == Arg::Piece) s << pieceName(v);
      else if (a == Arg::Axis && v < 3) s << char('x' + v);
      else if (a == Arg::Label && boundarySet.count(v)) s << 'L' << v;
      else if (a == Arg::Function && v < uint32_t(file->functionCount)) s << file->functionNames[v];
      else s << int32_t(v);
    }
    s << "\n";
  }
  // The word and pieceName helpers read from file, so it can be released only after the last line
  // is written.
  ScriptFile_Unload(file);
  *out = s.str();
  return true;
}
