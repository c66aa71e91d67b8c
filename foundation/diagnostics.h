// Text utilities of the support library's diagnostics.
#pragma once
#include <cstddef>

// Turns every line break of the zero-terminated text (CR, LF or CR LF) into CR LF, in place,
// when the buffer of capacity characters (the terminator included) holds the longer text.
// Returns false and leaves the text unchanged when it does not.
bool Diag_NormalizeLineBreaks(char* text, size_t capacity);
