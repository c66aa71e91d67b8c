// Figures of the system the program runs on.
#pragma once
#include <cstdint>
#include <string>

// Bytes of physical memory (0 when unknown).
uint64_t Sys_PhysicalMemory();
// The process's current folder ("" when it cannot be read).
std::string Sys_CurrentFolder();
