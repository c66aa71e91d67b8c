#include "audio/sound.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "audio/audiomanager.h"
#include "audio/soundfile.h"
#include "foundation/bytes.h"
#include "foundation/cmdline.h"
#include "foundation/environment.h"
#include "foundation/file.h"
#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "foundation/textcase.h"
#include "foundation/translate.h"
#include "net/messages.h"
#include "net/session.h"
#include "orders/selection.h"
#include "platform/sound.h"
#include "world/gamedata.h"
#include "world/los.h"
#include "world/map.h"
#include "world/messagelog.h"
#include "world/player.h"
#include "world/sounds.h"
#include "world/units.h"

namespace {
SoundBackEndChoice g_choice = {};
SoundTable g_table = {};
SpeechQueue* g_queue = nullptr;
bool g_looped = false;  // the play in progress loops

constexpr int kTicksPerSecond = 30;

ReplyCategory g_categories[kReplyCategoryCount] = {
    {0, 0, 0, "", nullptr, 0},
    {1, 10, 0, "select", nullptr, 0},
    {2, 9, 20, "underattack", "Under Attack", 0},
    {3, 4, 2, "activate", nullptr, 0},
    {4, 4, 2, "deactivate", nullptr, 0},
    {5, 5, 1, "ok", nullptr, 0},
    {6, 3, 4, "arrived", "Arrived", 0},
    {7, 8, 1, "cant", "Cannot Comply", 0},
    {8, 3, 3, "unitcomplete", "Nanoforge Complete", 0},
    {9, 4, 2, "build", nullptr, 0},
    {10, 3, 1, "repair", nullptr, 0},
    {11, 2, 1, "working", nullptr, 0},
    {12, 7, 1, "load", nullptr, 0},
    {13, 7, 1, "unload", nullptr, 0},
    {14, 7, 1, "cloak", "Cloaked", 0},
    {15, 7, 1, "uncloak", "Visible", 0},
    {16, 4, 1, "capture", nullptr, 0},
    {17, 10, 0, "count5", "five", 0},
    {18, 10, 0, "count4", "four", 0},
    {19, 10, 0, "count3", "three", 0},
    {20, 10, 0, "count2", "two", 0},
    {21, 10, 0, "count1", "one", 0},
    {22, 10, 0, "count0", "zero", 0},
    {23, 10, 0, "canceldestruct", "Self destruct terminated", 0},
};

// Names compare as stored: cut to the 31 characters an entry keeps.
template <size_t N>
void Cut(char (&out)[N], const char* text) {
  std::strncpy(out, text ? text : "", N - 1);
  out[N - 1] = '\0';
}

GameState& Gs() { return *g_gameState; }
AudioManager* Audio() { return g_gameState ? g_gameState->header.audioManager : nullptr; }
bool SoundOff() { return g_choice.noDirectSound || g_choice.useWindowsSound; }
int32_t Tick() { return Gs().clock.gameTime; }

// DirectSound plays only with the effects volume up, a sound mode chosen and sound on.
bool GateOpen() {
  const GameSettings& s = Gs().settings;
  return s.fxVolume != 0 && (s.soundOptions & kSoundModeMask) != 0 && !SoundOff() && Audio();
}

// The system player: one sound at a time from a whole file in memory.
struct SystemPlayer {
  SoundBuffer* playing = nullptr;
  const void* loopSound = nullptr;
  int64_t loopSize = 0;
  void* keptFile = nullptr;
} g_system;

struct WholeFile {
  int64_t size;
  uint8_t bytes[1];
};

void SystemStopBuffer() {
  SoundBuffer_Release(g_system.playing);
  g_system.playing = nullptr;
}

bool SystemPlay(const WholeFile* file, bool loop) {
  SystemStopBuffer();
  SoundFileInfo info;
  if (!file || !SoundFile_DescribeMemory(file->bytes, size_t(file->size), &info)) return false;
  g_system.playing = SoundBuffer_Create(SoundFormat{info.rate, info.bits, info.channels}, info.dataSize);
  if (!g_system.playing) return false;
  SoundBuffer_Write(g_system.playing, 0, file->bytes + info.dataOffset, info.dataSize);
  SoundBuffer_Play(g_system.playing, loop);
  if (loop) g_system.loopSound = file;
  return true;
}

WholeFile* LoadWhole(const char* path) {
  int64_t length = -1;
  void* data = File_LoadWhole(path, &length);
  if (!data || length <= 0) {
    Mem_Free(data);
    return nullptr;
  }
  auto* file = static_cast<WholeFile*>(Mem_Alloc("Sound File", sizeof(WholeFile) + size_t(length)));
  file->size = length;
  std::memcpy(file->bytes, data, size_t(length));
  Mem_Free(data);
  return file;
}

void SendSoundMessage(int mode, int index, const Vec3i* at) {
  uint8_t m[kSoundMessageLength] = {kMsgSound, uint8_t(mode)};
  Bytes_PutU32(m + 2, uint32_t(index));
  if (at) {
    Bytes_PutU32(m + 6, uint32_t(at->x));
    Bytes_PutU32(m + 10, uint32_t(at->y));
    Bytes_PutU32(m + 14, uint32_t(at->z));
  }
  Net_SendToAll(Net_GetLocalPlayerDpid(), m, sizeof m);
}

SampleSet* SampleOf(int index) { return static_cast<SampleSet*>(g_table.entries[index].sample); }

int FindByName(const char* name) {
  char key[32];
  Cut(key, name);
  for (int i = 0; i < g_table.count; ++i)
    if (Text_CompareNoCase(g_table.entries[i].name, key) == 0) return i;
  return -1;
}

// Whether the viewing player knows the place: sight (with per-player sight) or explored ground.
bool ViewerKnows(const Vec3i* at) {
  const GameState& gs = Gs();
  const Player* viewer = &gs.players[gs.focusPlayer];
  const int32_t x = at->x >> 16, y = at->y >> 16, z = at->z >> 16;
  if (gs.map.flags & kMapFlagLineOfSight) return Los_GetSightCount(viewer, x / 32, (z - y / 2) / 32) != 0;
  const Vec3i ground = {at->x, 0, int32_t(uint32_t(z - y / 2) << 16)};
  return (z - y / 2) >= 0 && Player_IsPositionMapped(viewer, &ground);
}

bool UnitMaySpeak(const Unit* unit) {
  return unit && unit->owner == &Gs().players[Gs().focusPlayer] && (unit->flags & kUnitFlagExists) &&
         !(unit->flags & kUnitFlagDying);
}

const SayChoices* ChoicesOf(const Unit* unit, int category) {
  const SoundCategories& c = Gs().gameData.soundCategories;
  if (!unit || !unit->type || category < 1 || category > kSayKindCount) return nullptr;
  const int record = unit->type->soundCategory;
  if (record < 0 || record >= c.count || !c.records) return nullptr;
  return &c.records[record].kinds[category - 1];
}

char* CopyText(const char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(Mem_Alloc("Speech Text", n));
  std::memcpy(copy, text, n);
  return copy;
}

void DropEntry(int row) {
  SpeechQueue& q = *g_queue;
  Mem_Free(q.entries[row].text);
  std::memmove(&q.entries[row], &q.entries[row + 1], sizeof(SpeechEntry) * size_t(q.count - row - 1));
  --q.count;
  q.entries[q.count] = {};
}
}  // namespace

SoundBackEndChoice& Sound_GetBackEndChoice() { return g_choice; }
void Sound_DisableDirectSound() { g_choice.noDirectSound = true; }
void Sound_UseWindowsSound() { g_choice.useWindowsSound = true; }
SoundTable& Sound_GetTable() { return g_table; }
ReplyCategory* Sound_ReplyCategories() { return g_categories; }
SpeechQueue* Sound_GetSpeechQueue() { return g_queue; }

SoundPlayRecord& Sound_PlayRecord() {
  static SoundPlayRecord record;
  return record;
}

UnitReplyRecord& Sound_UnitReplyRecord() {
  static UnitReplyRecord record;
  return record;
}

void Sound_Init() {
  // The two preferences act as the switches "-s" and "-w"; either way round adds to them.
  if (Main_GetPreference("NoDirectSound", 0)) Sound_DisableDirectSound();
  if (Main_GetPreference("UseWindowsSound", 0)) Sound_UseWindowsSound();
  AudioManager* audio = Audio();
  if (audio && !SoundOff() && !audio->InitDirectSound(11025, 16, 2)) {
    if (!audio->HasNoSoundDriver()) Env_FatalError("Error:  Sound system initialization failed.");
    Sound_DisableDirectSound();
  }
  // The system player needs the mixer's device too.
  if (g_choice.useWindowsSound) SoundDevice_Open(SoundFormat{22050, 16, 2});
  if (audio) audio->OpenCd();
  if (!g_queue) g_queue = new (Mem_Alloc("SpeechQueue", sizeof(SpeechQueue))) SpeechQueue{};
  *g_queue = {};
  g_queue->minInterval = kTicksPerSecond;
  g_queue->unused150 = 150;
}

void Sound_ResetSpeech() {
  if (g_queue) {
    while (g_queue->count > 0) DropEntry(g_queue->count - 1);
    g_queue->lastVoicedTick = 0;
  }
  for (ReplyCategory& c : g_categories) c.nextAllowedTick = 0;
}

void Sound_Shutdown() {
  if (g_queue) {
    Sound_ResetSpeech();
    Mem_Free(g_queue);
    g_queue = nullptr;
  }
  Sound_StopAll();
  AudioManager* audio = Audio();
  if (!audio) return;
  audio->RestoreVolumes();
  audio->Shutdown();
  audio->~AudioManager();
  Mem_Free(audio);
  g_gameState->header.audioManager = nullptr;
}

int Sound_FindOrLoad(const char* name, const char* fileName) {
  char key[32];
  char file[32];
  Cut(key, name);
  Cut(file, fileName);
  const bool byName = key[0] != '\0';
  for (int i = 0; i < g_table.count; ++i) {
    const SoundEntry& e = g_table.entries[i];
    if (Text_CompareNoCase(byName ? e.name : e.fileName, byName ? key : file) == 0) return i;
  }
  if (g_table.count >= kSoundTableSize) return -1;
  SoundEntry& e = g_table.entries[g_table.count];
  std::memcpy(e.name, key, sizeof key);
  std::memcpy(e.fileName, file, sizeof file);
  e.sample = Sound_LoadSample(file);
  return g_table.count++;
}

void* Sound_LoadSample(const char* name) {
  if (!g_choice.useWindowsSound && (g_choice.noDirectSound || !Audio())) return nullptr;
  char path[kGameDataPathMax];
  if (!GameData_MakePath(path, "sounds", name, "WAV")) return nullptr;
  if (g_choice.useWindowsSound) return LoadWhole(path);
  return Audio()->LoadSample(path);
}

void Sound_FreeSample(void* sample) {
  if (!sample) return;
  if (g_choice.useWindowsSound) {
    if (g_system.loopSound == sample) g_system.loopSound = nullptr;
    Mem_Free(sample);
  } else if (AudioManager* audio = Audio()) {
    audio->FreeSample(static_cast<SampleSet*>(sample));
  }
}

void Sound_PlayByIndex(int index, int broadcast) {
  if (index == kNoSound || index < 0 || index >= g_table.count) return;
  if (g_choice.useWindowsSound) {
    SystemPlay(static_cast<const WholeFile*>(g_table.entries[index].sample), g_looped);
    return;
  }
  if (!GateOpen()) return;
  if (broadcast) SendSoundMessage(1, index, nullptr);
  if (g_looped)
    Audio()->PlayLooped(SampleOf(index), kVolumeNormal);
  else
    Audio()->PlaySample(SampleOf(index), kVolumeNormal, nullptr);
}

void Sound_PlayByName(const char* name, int broadcast) {
  Cut(Sound_PlayRecord().lastName, name);
  ++Sound_PlayRecord().count;
  const int index = FindByName(name);
  if (index >= 0) Sound_PlayByIndex(index, broadcast);
}

void Sound_PlayLoopedByName(const char* name, int broadcast) {
  g_looped = true;
  Sound_PlayByName(name, broadcast);
  g_looped = false;
}

void Sound_PlayAtPosition(int index, const Vec3i* at, int broadcast) {
  if (g_choice.useWindowsSound) {
    Sound_PlayByIndex(index, 0);
    return;
  }
  if (index == kNoSound || index < 0 || index >= g_table.count || !at || !GateOpen()) return;
  if (broadcast) SendSoundMessage(0, index, at);
  const GameState& gs = Gs();
  const int32_t x = at->x >> 16, y = at->y >> 16, z = at->z >> 16;
  if (!Map_GetPlotCell(x / 16, z / 16) || !ViewerKnows(at)) return;
  AudioManager* audio = Audio();
  const int32_t vx = gs.camera.viewX, vz = gs.camera.viewY;
  const int32_t w = gs.map.viewCellsX, h = gs.map.viewCellsY;
  if (audio->Is3DSoundEnabled()) {
    const SoundPosition p = {float(x - vx - (w / 2) * 16), 0.0f, float(vz + (h / 2) * 16 + y / 2 - z)};
    audio->Set3DDistances(float(((w + h) / 2) * 16), float((gs.map.widthCells + gs.map.heightCells) * 16));
    audio->PlaySample(SampleOf(index), kVolumeNormal, &p);
    return;
  }
  const bool inView = vx <= x && x <= vx + w * 16 && vz <= z && z <= vz + h * 16;
  audio->PlaySample(SampleOf(index), inView ? kVolumeNormal : kVolumeOutOfView, nullptr);
}

void Sound_PlayByNameAtPosition(const char* name, const Vec3i* at, int broadcast) {
  const int index = FindByName(name);
  if (index >= 0) Sound_PlayAtPosition(index, at, broadcast);
}

void Sound_ReceiveMessage(const uint8_t* bytes, int length) {
  if (!bytes || length < kSoundMessageLength || bytes[0] != kMsgSound) return;
  const int index = int(Bytes_GetU32(bytes + 2));
  if (bytes[1] != 0) {
    Sound_PlayByIndex(index, 0);
    return;
  }
  const Vec3i at = {int32_t(Bytes_GetU32(bytes + 6)), int32_t(Bytes_GetU32(bytes + 10)),
                    int32_t(Bytes_GetU32(bytes + 14))};
  Sound_PlayAtPosition(index, &at, 0);
}

void Sound_PlayFile(const char* path) {
  if (!path || !*path) return;
  if (g_choice.useWindowsSound) {
    WholeFile* file = LoadWhole(path);
    if (!file) return;
    SystemPlay(file, false);
    Mem_Free(g_system.keptFile);
    g_system.keptFile = file;
    return;
  }
  if (GateOpen()) Audio()->PlayFile(path, kVolumeNormal, nullptr);
}

void Sound_PlayStreamDelayed(const char* path, int32_t volume, int32_t delay) {
  if (!SoundOff() && Audio()) Audio()->ScheduleStream(path, volume, delay);
}

void Sound_StopAll() {
  if (!SoundOff() && Audio()) Audio()->StopAllVoices();
  if (g_choice.useWindowsSound) {
    SystemStopBuffer();
    Mem_Free(g_system.keptFile);
    g_system.keptFile = nullptr;
    g_system.loopSound = nullptr;
  }
}

void Sound_UnitReply(const Unit* unit, int category, const char* text) {
  UnitReplyRecord& r = Sound_UnitReplyRecord();
  r.lastUnit = unit;
  r.lastCategory = category;
  Cut(r.lastText, text);
  ++r.count;
  if (!UnitMaySpeak(unit) || category < 0 || category >= kReplyCategoryCount) return;
  const char* shown = text ? text : g_categories[category].defaultText;
  SpeechQueue_Add(unit, category, shown ? Vks_Translate(shown) : nullptr);
}

void Sound_UnitReplyIfInView(const Unit* unit, int category, const char* text) {
  if (Select_IsUnitInView(unit)) Sound_UnitReply(unit, category, text);
}

void Sound_UnitReplyIfNotInView(const Unit* unit, int category, const char* text) {
  if (!Select_IsUnitInView(unit)) Sound_UnitReply(unit, category, text);
}

void SpeechQueue_Add(const Unit* unit, int category, const char* text) {
  if (!g_queue || category < 0 || category >= kReplyCategoryCount) return;
  SpeechQueue& q = *g_queue;
  const ReplyCategory& c = g_categories[category];
  if (Tick() < c.nextAllowedTick) return;
  for (int i = 0; i < q.count; ++i)
    if (q.entries[i].category == category) return;
  if (q.count == kSpeechQueueEntries) {
    SpeechQueue_PlayEntry(q.count - 1, 0, 1);
    DropEntry(q.count - 1);
  }
  int at = 0;
  while (at < q.count && g_categories[q.entries[at].category].priority >= c.priority) ++at;
  std::memmove(&q.entries[at + 1], &q.entries[at], sizeof(SpeechEntry) * size_t(q.count - at));
  q.entries[at] = {category, Tick(), unit, CopyText(text), uint8_t(c.priority)};
  ++q.count;
}

void SpeechQueue_PlayEntry(int row, int voiced, int textShown) {
  const SpeechEntry& e = g_queue->entries[row];
  ReplyCategory& c = g_categories[e.category];
  const GameSettings& s = Gs().settings;
  const SayChoices* choices = ChoicesOf(e.unit, e.category);
  const int n = choices ? choices->count : 0;
  const int v = n > 0 ? int(int64_t(Rand_Next()) * n / 32768) : 0;
  if (e.priority > 10 - int(s.unitChat) && n > 0 && voiced && (s.soundOptions & kSoundSpeechFx)) {
    const char* file = choices->sounds[v];
    if (g_choice.sing) file = (Tick() / 30) % 8 == 0 ? "honk" : "sing";
    char path[kGameDataPathMax];
    if (GameData_MakePath(path, "sounds", file, "WAV")) {
      if (g_choice.useWindowsSound) {
        Sound_PlayFile(path);
      } else if (path[0] && GateOpen()) {
        Audio()->PlayFile(path, kVolumeNormal, nullptr);
      }
    }
    c.nextAllowedTick = Tick() + c.interval * kTicksPerSecond;
  }
  if (!textShown || e.priority <= 10 - int(s.unitChatText)) return;
  const char* text = e.text ? e.text : (n > 0 ? choices->captions[v] : "");
  if (!text[0] || !e.unit || !(e.unit->flags & kUnitFlagExists) || !e.unit->type) return;
  char line[160];
  std::snprintf(line, sizeof line, "%s: %s", e.unit->type->name, text);
  Player_AddMessage(line, 1, e.unit->unitNumber, 10);
}

void SpeechQueue_PlayNext() {
  SpeechQueue& q = *g_queue;
  const bool voiced = Tick() >= q.lastVoicedTick + q.minInterval;
  if (voiced) q.lastVoicedTick = Tick();
  SpeechQueue_PlayEntry(0, voiced, 1);
  DropEntry(0);
}

void Sound_UpdateSpeech() {
  if (g_queue && g_queue->count > 0) SpeechQueue_PlayNext();
  // The system player's loop sound starts again once nothing else plays.
  if (g_choice.useWindowsSound && g_system.loopSound &&
      !(g_system.playing && SoundBuffer_IsPlaying(g_system.playing)))
    SystemPlay(static_cast<const WholeFile*>(g_system.loopSound), true);
}

void Sound_CancelUnitSpeech(const Unit* unit) {
  if (!g_queue) return;
  for (int i = g_queue->count - 1; i >= 0; --i)
    if (g_queue->entries[i].unit == unit) DropEntry(i);
}
