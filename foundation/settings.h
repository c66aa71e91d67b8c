// Options in the settings store. Stand-in: only the raw values the start-up reads and writes.
#pragma once
#include <cstdint>

// The program's key under the current-user root.
extern const char kSettingsKey[];

// Reads a raw value of the program's key into buffer (at most size bytes); 1 when read.
int Settings_ReadBinary(const char* name, void* buffer, uint32_t size);
// Writes size bytes as a raw value of the program's key; 1 when written.
int Settings_WriteBinary(const char* name, const void* buffer, uint32_t size);
