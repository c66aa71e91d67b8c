// The "cdaudio" device of the command-string interface, played from files: the folder "music"
// of the game's data (as the loader finds it) holds the disc, track01 to track99 numbered from 01 without gaps. A track file
// "trackNN.wav" is an audio track (any sound file the loader reads); "trackNN.dat" stands for a
// data track (as the first track of a game disc). Folder absent or empty: no disc, so "open"
// fails. The disc's serial number is a hash of its track names and sizes.
//
// Commands (case as sent): open, close, stop, pause, "set cdaudio time format tmsf" or
// "milliseconds", "status cdaudio number of tracks | type track N | mode | current track |
// position | position track N", "play cdaudio [from P [to Q]] [notify]". In TMSF a position is a
// track number or "t:m:s:f" (frames of 1/75 s); in milliseconds it is the time from the disc's
// start. A play with "notify" that reaches its end posts WIN_MSG_MCINOTIFY (wParam 1,
// successful) to the window queue when CdAudio_Poll next runs.
#pragma once
#include <cstdint>

struct SoundBuffer;

// Turns a track file (its path under the content root) into a ready buffer (null when it
// cannot), and tells its length.
// The disc is looked for through it too, so that tracks may live in the game's archives.
struct CdTrackLoader {
  bool (*exists)(const char* path);
  SoundBuffer* (*load)(const char* path);
  bool (*length)(const char* path, uint32_t* milliseconds);
};
void CdAudio_SetTrackLoader(const CdTrackLoader& loader);

// 0 on success, else a non-zero error; the answer (when asked for) is cut to answerSize - 1.
int CdAudio_SendString(const char* command, char* answer, int answerSize);
// Notices a notify play that ended; called regularly by the main thread.
void CdAudio_Poll();

// The device's volume as a mixer value (left in the low word, right in the high word).
uint32_t CdAudio_GetVolume();
void CdAudio_SetVolume(uint32_t leftRight);
// The disc's serial number, 0 without a disc.
uint32_t CdAudio_DiscSerial();
