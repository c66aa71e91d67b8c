// What a computer player builds: the per-type values and base weights derived from each type's
// costs, economy and weapons, the profile commands "plan", "weight" and "limit" that the AI
// profile file and the unit types' AI texts run, the mix with the player's economic needs at
// build time, and the weights report.
#pragma once
#include <cstdint>
#include <string>

struct AiPlayerState;

// Profile texts run with this command class only: a profile comes with map and mission data,
// so it must not reach the console's cheat or developer commands.
constexpr uint32_t kAiProfileCommandClass = 8;

// Registers "plan", "weight" and "limit" (class 8).
void Ai_RegisterProfileCommands();
// The program-wide plan flag: "weight" and "limit" act only while it is 1.
int32_t Ai_GetPlanFlag();
void Ai_SetPlanFlag(int32_t flag);
// Runs a profile text as a command script of class 8.
void Ai_RunProfileText(const char* text, size_t length);

// Sizes the vectors to the number of unit types and puts each entry at its reset value.
void Ai_ResetWeights(AiPlayerState* state);
// Recomputes every type's value and base weights for the state's player.
void Ai_ComputeValues(AiPlayerState* state);
// The "ai_weight" texts (then the "ai_limit" texts) of the downloadable types whose weight
// (limit) the computer player of the slot has not fixed, each with the plan flag set to 1.
void Ai_ApplyTypeWeightScripts(int slot);
void Ai_ApplyTypeLimitScripts(int slot);
// "ReloadAIProfiles": every active computer player's vectors reset, then the profiles again.
void Ai_ReloadProfiles();

// 0 for type 0 or a type past the table; 1 without a limit; else count < limit.
int Ai_TypeLimitAllows(int slot, uint32_t type, int32_t count);
// The build weight of a type for the player's economy now; 0: not built.
int32_t Ai_EconomyWeightBonus(int slot, uint32_t type);
// The "PrintWeights" report of the slot's player (CRLF lines); empty without a state.
std::string Ai_FormatWeightsReport(int slot);
// Writes the report to a file (replacing it); false when it cannot be written.
bool Ai_WriteWeightsReport(int slot, const char* path);
