// The CD-audio jukebox of the audio manager: the track table, the track chooser of the play
// modes and moods, the fades between moods, and the per-disc mood lists of "CDLISTS".
#include "audio/jukebox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/audiomanager.h"
#include "audio/soundfile.h"
#include "foundation/file.h"
#include "foundation/memory.h"
#include "foundation/environment.h"
#include "foundation/gamestate.h"
#include "foundation/fixedmath.h"
#include "foundation/settings.h"
#include "foundation/timers.h"
#include "platform/cdaudio.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "session/game.h"
#include "session/modes.h"

namespace {
int g_fadeTimer = -1;
int g_retryTimer = -1;
int32_t g_fadeVolume = 0;
AudioManager* g_served = nullptr;  // the manager the device-message hook serves
uint8_t g_lists[kCdListsSize];

constexpr uint64_t kDeviceArrival = 0x8000;
constexpr uint64_t kNotifySuccessful = 1;
constexpr int kFadeSteps = 18;
constexpr int kFadePeriod = 2;
constexpr int kSilenceAfterFade = 120;

void RemoveTimers() {
  if (g_fadeTimer >= 0) Env_RemoveTimer(g_fadeTimer);
  if (g_retryTimer >= 0) Env_RemoveTimer(g_retryTimer);
  g_fadeTimer = g_retryTimer = -1;
}

AudioManager* Served(uintptr_t user) { return reinterpret_cast<AudioManager*>(user); }

void OnFadeTimer(uintptr_t user) { Served(user)->FadeStep(); }

void OnRetryTimer(uintptr_t user) {
  Env_RemoveTimer(g_retryTimer);
  g_retryTimer = -1;
  Served(user)->PlayNextCdTrack();
}

int64_t DeviceHook(uint32_t message, uint64_t wParam, int64_t) {
  return g_served ? g_served->OnWindowMessage(message, wParam) : 0;
}

// Asks the device itself, since cdState can still be 1 after a track has run out. A failed query
// counts as not playing.
bool DevicePlays() {
  char answer[32];
  return CdAudio_Send("status cdaudio mode", answer, sizeof answer) == 0 && std::strcmp(answer, "playing") == 0;
}

int Rand() { return Rand_Next(); }

// Music tracks are sound files like any other, read whole.
struct TrackFile {
  void* bytes = nullptr;
  int64_t size = -1;
  SoundFileInfo info = {};
  bool ok = false;
  explicit TrackFile(const char* path) {
    bytes = File_LoadWhole(path, &size);
    ok = bytes && SoundFile_DescribeMemory(static_cast<const uint8_t*>(bytes), size_t(size), &info);
  }
  ~TrackFile() { Mem_Free(bytes); }
};

bool TrackExists(const char* path) { return File_GetSizeByName(path) > 0; }

SoundBuffer* LoadTrack(const char* path) {
  TrackFile f(path);
  if (!f.ok) return nullptr;
  SoundBuffer* b = SoundBuffer_Create(SoundFormat{f.info.rate, f.info.bits, f.info.channels}, f.info.dataSize);
  if (b) SoundBuffer_Write(b, 0, static_cast<const uint8_t*>(f.bytes) + f.info.dataOffset, f.info.dataSize);
  return b;
}

bool TrackLength(const char* path, uint32_t* ms) {
  TrackFile f(path);
  if (!f.ok) return false;
  // 16-bit stereo at 44100 makes 44100 * 4 = 176400 bytes a second, so 1764000 bytes last 10000
  // ms. The 64-bit product keeps size * 1000 from overflowing, and a zero rate or width was
  // already refused when the file was described.
  const uint64_t perSecond = uint64_t(f.info.rate) * uint64_t(f.info.channels * f.info.bits / 8);
  *ms = uint32_t(uint64_t(f.info.dataSize) * 1000 / perSecond);
  return true;
}
}  // namespace

int CdAudio_Send(const char* command, char* answer, int size) { return CdAudio_SendString(command, answer, size); }

int CdAudio_IsFirstTrackData() {
  char answer[32];
  if (CdAudio_Send("status cdaudio type track 1", answer, sizeof answer) != 0) return 1;
  return std::strcmp(answer, "audio") != 0;
}

// No other program's player can hold our music folder.
int CdAudio_HasForeignPlayer() { return 0; }
void CdAudio_CloseForeignPlayer() {}

// Track 1 gets mood 2, track 2 mood 3, track 3 mood 4, track 4 mood 1, then round again; no track
// starts with mood 0.
void AudioManager::SetDefaultMoods() {
  for (int n = 0; n < kTrackMoods; ++n) trackMood[n] = uint8_t(n % 4 + 1);
}

// With cdState at 0, OnWindowMessage ignores a late end-of-track notice; with cdFade at 0,
// SetMusicMood can start a new fade.
void AudioManager::StopCdAndTimers() {
  CdAudio_Send("stop cdaudio");
  currentTrack = trackCount ? 1 : 0;
  cdState = 0;
  cdFade = 0;
  RemoveTimers();
}

int AudioManager::OpenCd() {
  if (cdOpen) return 1;
  g_served = this;
  SetDefaultMoods();
  chosenTrack = 1;
  currentTrack = 0;
  discSerial = 0;
  discChangeCallback = nullptr;
  cdPlayMode = 1;
  wantedMood = 0;
  trackCount = 0;
  dataTrackOffset = 0;
  CdAudio_SetTrackLoader(CdTrackLoader{TrackExists, LoadTrack, TrackLength});
  if (CdAudio_Send("open cdaudio") != 0 && CdAudio_Send("open cdaudio") != 0) return 0;
  CdAudio_Send("stop cdaudio");
  cdState = 0;
  cdFade = 0;
  RemoveTimers();
  if (CdAudio_Send("set cdaudio time format milliseconds") != 0) return 0;
  ReadTrackTable();
  Env_SetDeviceMessageHook(DeviceHook);
  cdOpen = 1;
  chosenTrack = 1;
  // ReadTrackTable may have set this to 1. Back at 0, the first pick of play mode 1 is track 1
  // instead of track 2.
  currentTrack = 0;
  discChangeCallback = nullptr;
  cdPlayMode = 1;
  wantedMood = 0;
  cdMusicEnabled = 1;
  return 1;
}

void AudioManager::CloseCd() {
  if (!cdOpen) return;
  CdAudio_Send("stop cdaudio");
  CdAudio_Send("close cdaudio");
  RemoveTimers();
  cdOpen = 0;
}

// Music tracks are numbered from 1 without the data track: a disc of 17 tracks whose first is data
// gives trackCount 16 and dataTrackOffset 1, so music track 1 is disc track 2.
int AudioManager::ReadTrackTable() {
  currentTrack = 0;
  cdState = 0;
  discSerial = CdAudio_DiscSerial();
  char answer[32];
  if (CdAudio_Send("status cdaudio number of tracks", answer, sizeof answer) != 0) return 0;
  trackCount = std::atoi(answer);
  CdAudio_Send("set cdaudio time format tmsf");
  dataTrackOffset = CdAudio_IsFirstTrackData();
  if (dataTrackOffset && trackCount > 0) --trackCount;
  if (trackCount) currentTrack = 1;
  return trackCount;
}

int AudioManager::SetDiscChangeCallback(void (*callback)()) {
  discChangeCallback = callback;
  ReadTrackTable();
  if (discChangeCallback) discChangeCallback();
  return 1;
}

// Track 0 leaves the choice to PlayNextCdTrack; cdState becomes 1 before that call because a
// paused state would make it return. With CD music disabled the result is 1 though nothing plays.
int AudioManager::PlayCdTracks(int track, int) {
  if (!cdMusicEnabled) return 1;
  cdState = 1;
  if (track == 0) {
    PlayNextCdTrack();
    return 1;
  }
  if (DevicePlays() && track == currentTrack) return 1;
  currentTrack = track;
  SetCdVolume(cdVolume, 1);
  CdAudio_Send("set cdaudio time format tmsf");
  char command[64];
  const int first = track + dataTrackOffset;
  int n = std::snprintf(command, sizeof command, "play cdaudio from %i", first);
  // On a disc of 12 music tracks and no data track, track 3 gives "play cdaudio from 3 to 4
  // notify"; track 12 gets no end and runs to the end of the disc. The notify word asks for the
  // message on which OnWindowMessage chooses the next track.
  if (first < trackCount) n += std::snprintf(command + n, sizeof command - size_t(n), " to %i", first + 1);
  std::snprintf(command + n, sizeof command - size_t(n), " notify");
  const int result = CdAudio_Send(command);
  CdAudio_Send("set cdaudio time format milliseconds");
  return result == 0;
}

// Walks round the disc from the current track to the n-th track of the wanted mood, where an n of
// 0 counts as 1. With 5 tracks in the default moods, current track 4, wanted mood 2 and n = 3, it
// meets 5, 1 and then 5 again, which plays.
void AudioManager::PlayByMood() {
  int n = Rand() % 16;
  if (DevicePlays() && GetTrackMood(currentTrack) == wantedMood) return;
  int track = currentTrack;
  // One fitting track is met once a round, so n + 1 rounds are enough; they also end the walk when
  // no track fits.
  const int64_t steps = int64_t(n + 1) * trackCount;
  for (int64_t step = 0; step < steps; ++step) {
    track = track >= trackCount ? 1 : track + 1;
    if (trackMood[track] != wantedMood) continue;
    if (--n <= 0) {
      PlayCdTracks(track, 1);
      return;
    }
  }
  StopCdAndTimers();
}

// The order of the tests decides what wins: mood 4 stops even a paused disc, a pause holds against
// the other moods, and moods 2 and 3 choose by mood whatever the play mode. Modes 1 and 2 let a
// running track finish.
void AudioManager::PlayNextCdTrack() {
  if (trackCount <= 0) return;
  if (wantedMood == 4) {
    StopCdAndTimers();
    return;
  }
  if (cdState == 2) return;
  const bool playing = DevicePlays();
  if (wantedMood == 2 || wantedMood == 3 || cdPlayMode == 4) {
    PlayByMood();
  } else if (cdPlayMode == 0) {
    if (cdState != 0) {
      cdState = 0;
      if (DevicePlays()) CdAudio_Send("stop cdaudio");
    }
    return;
  } else if (!playing && cdPlayMode == 1) {
    currentTrack = currentTrack == 0 ? 1 : currentTrack + 1;
    if (currentTrack > trackCount) {
      // The disc ends after its last track; the next request starts again at track 1.
      currentTrack = 1;
      return;
    }
    PlayCdTracks(currentTrack, 1);
  } else if (!playing && cdPlayMode == 2) {
    PlayCdTracks(Rand() % trackCount + 1, 1);
  } else if (cdPlayMode == 3 && (!playing || currentTrack != chosenTrack)) {
    // PlayCdTracks takes 0 as a request to choose and would call this method again in the same
    // state, without end.
    if (chosenTrack == 0) chosenTrack = 1;
    PlayCdTracks(chosenTrack, 1);
  }
  if (DevicePlays()) {
    SetCdVolume(cdVolume, 1);
    cdState = 1;
  }
}

void AudioManager::StopCdMusic() { StopCdAndTimers(); }

void AudioManager::PauseCd(int pause) {
  if (!cdMusicEnabled || cdState == 0) return;
  if (pause) {
    CdAudio_Send("pause cdaudio");
    cdState = 2;
    return;
  }
  // Resuming is a new play from the paused position to the start of the next track, for instance
  // from 905000 to 1000000 ms, so the end notice still comes at the track's end. On the last track
  // a plain play runs on to the end of the disc.
  char answer[32];
  CdAudio_Send("status cdaudio current track", answer, sizeof answer);
  const int n = std::atoi(answer);
  char command[160] = "play cdaudio";
  if (n < trackCount) {
    char from[64], to[64], query[64];
    CdAudio_Send("status cdaudio position", from, sizeof from);
    std::snprintf(query, sizeof query, "status cdaudio position track %i", n + 1);
    CdAudio_Send(query, to, sizeof to);
    std::snprintf(command, sizeof command, "play cdaudio from %s to %s", from, to);
  }
  std::strncat(command, " notify", sizeof command - std::strlen(command) - 1);
  CdAudio_Send(command);
  cdState = 1;
}

int AudioManager::IsCdPlaying() const { return cdOpen && DevicePlays(); }

// Outside play mode 4, moods 0, 1 and 4 are just stored for the next track choice. Otherwise the
// old track fades out first, except after mood 4, which is silence; a further change during a fade
// cuts it short and chooses at once.
void AudioManager::SetMusicMood(int mood) {
  if (mood == wantedMood) return;
  const int previous = wantedMood;
  wantedMood = mood;
  if (cdPlayMode != 4 && mood != 2 && mood != 3) return;
  if (previous == 4) {
    RemoveTimers();
    SetCdVolume(cdVolume, 0);
    PlayNextCdTrack();
  } else if (!cdFade) {
    // A volume of 65535 gives -3640 a step; 18 steps leave 15, so the 19th ends the fade.
    cdFade = cdVolume / -kFadeSteps;
    g_fadeVolume = cdVolume;
    g_fadeTimer = Env_AddTimer(kFadePeriod, reinterpret_cast<uintptr_t>(this), OnFadeTimer);
  } else {
    RemoveTimers();
    cdFade = 0;
    PlayNextCdTrack();
  }
}

void AudioManager::FadeStep() {
  g_fadeVolume += cdFade;
  if (g_fadeVolume > 0) {
    SetCdVolume(g_fadeVolume, 1);
    return;
  }
  // The timer must go before the next track is chosen, or it would fire again and repeat the
  // choice.
  if (g_fadeTimer >= 0) Env_RemoveTimer(g_fadeTimer);
  g_fadeTimer = -1;
  g_fadeVolume = 0;
  cdFade = 0;
  SetCdVolume(0, 1);
  if (wantedMood != 0) {
    PlayNextCdTrack();
  } else {
    g_retryTimer = Env_AddTimer(kSilenceAfterFade, reinterpret_cast<uintptr_t>(this), OnRetryTimer);
  }
}

void AudioManager::EnableCdMusic(int flag) {
  cdMusicEnabled = flag ? 1 : 0;
  if (!flag) StopCdAndTimers();
}

// While a track plays this switches at once; when stopped or paused the number is just kept. With
// 12 tracks, 14 becomes 2.
int AudioManager::SetCurrentTrack(int n) {
  if (trackCount <= 0) return 0;
  if (n > trackCount) n %= trackCount;
  if (cdState == 1) return PlayCdTracks(n, 1);
  currentTrack = n;
  return 1;
}

void AudioManager::SetChosenTrack(int n) {
  if (n <= trackCount) chosenTrack = n;
}

int AudioManager::GetTrackMood(int n) const { return n >= 0 && n < kTrackMoods ? trackMood[n] : 0; }

void AudioManager::SetTrackMood(int n, int mood) {
  if (n >= 0 && n < kTrackMoods) trackMood[n] = uint8_t(mood);
}

// The first byte of the list is the mood of track 1. The list must reach as far as trackCount or
// the end of trackMood, whichever comes first.
int AudioManager::SetTrackMoods(const uint8_t* list) {
  for (int n = 1; n <= trackCount && n < kTrackMoods; ++n) trackMood[n] = list[n - 1];
  return trackCount;
}

int64_t AudioManager::OnWindowMessage(uint32_t message, uint64_t parameter) {
  if (message == WIN_MSG_DEVICECHANGE) {
    StopCdAndTimers();
    if (parameter == kDeviceArrival) {
      ReadTrackTable();
      if (discChangeCallback) discChangeCallback();
    }
  } else if (message == WIN_MSG_MCINOTIFY && parameter == kNotifySuccessful && cdState == 1) {
    // A notice can arrive when another track has already started, so the device is asked first and
    // that track is left alone.
    if (!DevicePlays()) PlayNextCdTrack();
  }
  return 0;
}

uint8_t* Game_CdTrackLists() { return g_lists; }

void Game_LoadCdTrackLists() {
  uint32_t size = kCdListsSize;
  if (!Reg_ReadBinary(kProductSubKey, "CDLISTS", g_lists, &size) || size != kCdListsSize)
    std::memset(g_lists, 0, sizeof g_lists);
}

void Game_SaveCdTrackLists() {
  AudioManager* audio = g_gameState->header.audioManager;
  // Relies on Game_RestartCdAudio having put the current disc's record first. The moods start at
  // byte 36, and 100 of them fill the record's 136 bytes.
  if (audio)
    for (int n = 1; n <= audio->trackCount && n <= kCdListTracks; ++n)
      g_lists[kCdListMoodOffset + n - 1] = uint8_t(audio->GetTrackMood(n));
  Reg_WriteBinary(kProductSubKey, "CDLISTS", g_lists, kCdListsSize);
}

void Game_RestartCdAudio() {
  GameState& gs = *g_gameState;
  AudioManager* audio = gs.header.audioManager;
  if (!audio) return;
  const int mood = audio->wantedMood;
  CdAudio_Send("stop cdaudio");
  CdAudio_Send("close cdaudio");
  CdAudio_Send("open cdaudio");
  audio->EnableCdMusic(gs.settings.musicOptions & kMusicCd);
  audio->SetCdPlayMode(gs.settings.cdMode);
  audio->SetMusicMood(mood);
  int found = -1;
  for (int i = 0; i < kCdListRecords && found < 0; ++i) {
    uint32_t serial;
    std::memcpy(&serial, g_lists + i * kCdListRecordSize + kCdListSerialOffset, 4);
    if (serial == audio->discSerial) found = i;
  }
  uint8_t* first = g_lists;
  if (found >= 0) {
    uint8_t record[kCdListRecordSize];
    std::memcpy(record, g_lists + found * kCdListRecordSize, kCdListRecordSize);
    // With found = 3, records 0 to 2 move to places 1 to 3 and overwrite the old record 3, which
    // is why it was copied out before.
    std::memmove(first + kCdListRecordSize, first, size_t(found) * kCdListRecordSize);
    std::memcpy(first, record, kCdListRecordSize);
    audio->SetTrackMoods(first + kCdListMoodOffset);
  } else {
    // Tracks 1 to 7 get mood 1 and tracks 8 to 16 mood 0. The new record stores these whatever the
    // disc, but the manager takes them at once just for 16 music tracks after a data track.
    uint8_t defaults[16];
    for (int n = 0; n < 16; ++n) defaults[n] = n < 7 ? 1 : 0;
    if (audio->trackCount == 16 && audio->dataTrackOffset) audio->SetTrackMoods(defaults);
    std::memmove(first + kCdListRecordSize, first, size_t(kCdListRecords - 1) * kCdListRecordSize);
    std::memset(first, 0, kCdListRecordSize);
    std::memcpy(first + kCdListSerialOffset, &audio->discSerial, 4);
    std::memcpy(first + kCdListMoodOffset, defaults, sizeof defaults);
  }
  if ((gs.networkFlags & kNetFlagStartRequested) && gs.gameMode == kModeInGame)
    audio->PlayNextCdTrack();
  else
    audio->StopCdMusic();
}
