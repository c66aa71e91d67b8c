// Mission description files: "Maps\<map>.PXM" beside the map's TRN, a VKS document whose block
// "GlobalHeader" holds the mission's keys and its schema blocks "Schema 0", "Schema 1", ...;
// the schema chosen for the difficulty or the number of players gives the starting resources
// and the units, start positions and features the mission places.
#pragma once

struct VksDocument;
struct VksNode;

constexpr int kSchemaNameSize = 32;

// Loads the current mission of the campaign (mapName null) or the description of the map
// mapName (skirmish, multiplayer) into the campaign object: 1, or 0 after a message box.
int Campaign_LoadMission(const char* mapName);
// Chooses the schema for the game type: 1 with the document's cursor on it (its block name
// copied into schemaName, of kSchemaNameSize bytes, when not null), or 0.
int Campaign_PickSchema(int gameType, VksDocument* document, char* schemaName);
// Builds the mission units, specials and features from the schema's blocks.
void Campaign_ReadMissionObjects(const char* schemaName, VksDocument* document);
// The meteor shower of a mission's chosen schema: with "MeteorWeapon" its radius, density,
// duration and interval (the defaults file's values when any of them is 0) and showers on;
// without it showers off and the defaults. Either way the values become the game's shower.
void Campaign_ReadMeteorShower(const VksNode* schema);
