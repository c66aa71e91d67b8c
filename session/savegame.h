// The order of save and load. Stand-in: the accounts of a saved game are not read yet.
#pragma once

class OrbaBank;

// Reads the saved game's accounts into the new world. Stand-in: reads nothing; 0.
int SaveGame_LoadAccounts(OrbaBank* bank);
