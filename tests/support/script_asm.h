// The unit-script assembler and disassembler, shared by the tests, the fuzz seeds and the
// demo data tools.
//
// Language, one statement a line, ';' or '#' starts a comment:
//   .statics 3             static variable count
//   .piece base turret     piece names, in index order (several lines add more)
//   func Create            a function starts here (table order is the order of these lines)
//   loop:                  a label for jumps
//   TurnPiece turret y     an instruction: the machine's mnemonic without "Op"
//   .word 0x10021001 5     raw words
// Operands are numbers (decimal or 0x hex, may be negative), piece names, axes x/y/z, labels
// (Jump, JumpIfZero) and function names (StartScript, CallScript). Push, PushLocal and
// PushStatic are OpPush with kinds 1, 2 and 4; PopLocal and PopStatic are OpPopTo with 2 and 4;
// "Discard count" writes 0 for the ignored word.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The USC file for the source; false with "line N: reason" in *error.
bool ScriptAsm_Assemble(const std::string& source, std::vector<uint8_t>* out, std::string* error);
// The source for a USC file, which assembles back to the same bytes when the file was written
// by the assembler; false when the reader refuses the file.
bool ScriptAsm_Disassemble(const uint8_t* data, size_t size, std::string* out);
// Assembles or fails the calling test's expectations loudly: for fixtures whose source is known
// to be good.
std::vector<uint8_t> ScriptAsm_AssembleOrDie(const std::string& source);
