// Figures of the system the program runs on.
#pragma once
#include <cstdint>
#include <string>

// Bytes of physical memory (0 when unknown).
uint64_t Sys_PhysicalMemory();
// The full path of the program's executable file ("" when it cannot be read).
std::string Sys_ModuleFileName();
// The process's current folder ("" when it cannot be read).
std::string Sys_CurrentFolder();
// A write past the file size limit fails like one on a full disk instead of ending the program.
void Sys_IgnoreFileSizeSignal();
