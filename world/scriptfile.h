// Compiled unit-script files ("scripts\<unit>.USC"): the reader and the registry that ties each
// loaded file to its checksum, which saved script states carry.
//
// The file is little-endian 32-bit words. Header: 0x04 function count N, 0x08 piece count P,
// 0x10 static count S, 0x14 entry count E of the 8-byte table, then the offsets of the start
// table (N word indices into the code), the function-name table (N name offsets), the
// piece-name table (P name offsets), the code and the 8-byte table {value, data offset}.
// The code runs from its offset to the end of the file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

constexpr size_t kScriptHeaderSize = 0x2C;
// Statics are not bounded by the file's size; this keeps one machine's share reasonable and
// the save box inside a 32-bit size.
constexpr uint32_t kScriptMaxStatics = 65536;

struct ScriptTableEntry {
  uint32_t value;
  const uint8_t* data;
};

// One word position of the code as the machine runs it: the instruction starting there, and
// a run of four or five instructions it may execute in one step (made by the machine on first use).
struct ScriptDecoded {
  uint8_t key;     // dense opcode index; 0 when no whole instruction starts here
  uint8_t kind;    // the opcode word's low three bits
  uint8_t length;  // in words; for key 0: 0 an unknown opcode, 1 the code ends first
  uint8_t fused;   // the run's form, 0 none
  int32_t operand1;
  int32_t operand2;
  int32_t first;   // the run's first local
  int32_t second;  // its second operand: a local or a constant
  int32_t last;    // the local it stores into, or the jump target
  int32_t after;   // pc after the run
  int32_t count;   // instructions in the run: 4, or 5 when a store is followed by a jump
  bool secondIsLocal;
};

struct ScriptFile {
  uint8_t* block;  // the whole file ("Script File")
  size_t size;
  int32_t functionCount;
  int32_t pieceCount;
  int32_t staticCount;
  const uint8_t* starts;      // functionCount words, each checked to lie inside the code
  const uint8_t* code;        // codeWords instruction words, read in place
  uint32_t codeWords;
  std::vector<const char*> functionNames;  // inside the block, zero-terminated
  std::vector<const char*> pieceNames;
  std::vector<ScriptTableEntry> table;     // the 8-byte table, kept but not used
  bool faultReported;  // a run-time fault of its code has been reported on stderr
  std::vector<ScriptDecoded> decoded;  // codeWords + 1 entries once a machine has attached
  std::vector<int32_t> functionIndex;  // function numbers ordered by name, equal names by number
};

// A little-endian word of the file; the tables need not be aligned.
inline uint32_t ScriptFile_Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline int32_t ScriptFile_FunctionStart(const ScriptFile* file, int32_t index) {
  return int32_t(ScriptFile_Word(file->starts + 4 * size_t(index)));
}

// The first function of that name (compared exactly); -1 when there is none or name is null.
int32_t ScriptFile_FindFunction(const ScriptFile* file, const char* name);

// Reads the whole file (disk, then archives); null when it is missing, empty, unreadable or
// damaged (the reason goes to stderr). The checksum is recorded in the registry.
ScriptFile* ScriptFile_Load(const char* path);
// The same over bytes in memory (copied); name is used in messages.
ScriptFile* ScriptFile_LoadBytes(const uint8_t* data, size_t size, const char* name);
// Removes the registry entry and frees the file; null is ignored.
void ScriptFile_Unload(ScriptFile* file);
// The recorded checksum; a file not in the registry is entered with 0 and yields 0.
uint32_t ScriptFile_GetChecksum(const ScriptFile* file);
