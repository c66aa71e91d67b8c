/*
 * Splits a text command into words and runs it on one global device that plays tracks as sound
 * buffers. Times inside are absolute milliseconds from the disc's start: ReadDisc lays the tracks
 * end to end, and parsing, formatting and StartAt convert to and from that line. The loader must
 * be set before "open", or no track is found. A play starts one track; CdAudio_Poll then moves on
 * to the next and ends the play at endMs. Nothing here locks, so calls must not overlap between
 * threads.
 */
#include "platform/cdaudio.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sound.h"
#include "platform/window.h"

namespace {
// A data track has length 0 and so shares its start with the next one: data, 60000 ms and 90000 ms
// of audio start at 0, 0 and 60000.
struct Track {
  std::string path;  // as found under the content root, e.g. "music/track01.wav"
  bool audio;
  uint32_t startMs;
  uint32_t lengthMs;
};

enum Mode { STOPPED, PLAYING, PAUSED };

struct Device {
  bool open = false;
  bool msFormat = true;
  std::vector<Track> tracks;
  uint32_t serial = 0;
  Mode mode = STOPPED;
  int current = 1;          // 1-based
  uint32_t endMs = 0;       // the play ends here (absolute)
  bool notify = false;
  SoundBuffer* buffer = nullptr;
  uint32_t volume = 0xFFFFFFFF;
};

Device g_cd;
CdTrackLoader g_loader = {};

constexpr int kErr = 1;

uint32_t DiscEnd() { return g_cd.tracks.empty() ? 0 : g_cd.tracks.back().startMs + g_cd.tracks.back().lengthMs; }

void ReadDisc() {
  g_cd.tracks.clear();
  uint32_t start = 0, hash = 2166136261u;
  for (int n = 1; n <= 99; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "music/track%02d.wav", n);
    Track t = {};
    if (!g_loader.exists) break;
    // The .wav name wins over .dat, and the first number with neither ends the disc.
    t.audio = g_loader.exists(name);
    if (!t.audio) {
      std::snprintf(name, sizeof name, "music/track%02d.dat", n);
      if (!g_loader.exists(name)) break;
    }
    t.path = name;
    // An audio track of unknown length counts as 0 ms long, and StartAt passes over it.
    if (t.audio && !(g_loader.length && g_loader.length(t.path.c_str(), &t.lengthMs))) t.lengthMs = 0;
    t.startMs = start;
    start += t.lengthMs;
    for (const char* p = name; *p; ++p) hash = (hash ^ uint8_t(*p)) * 16777619u;
    hash = (hash ^ t.lengthMs) * 16777619u;
    g_cd.tracks.push_back(t);
  }
  // Serial 0 is kept for "no disc", so a hash that comes out as 0 becomes 1.
  g_cd.serial = g_cd.tracks.empty() ? 0 : (hash ? hash : 1);
}

// Gives hundredths of a decibel from the low word alone: 65535 gives 0, 32768 gives -602. Zero is
// caught first because its logarithm is minus infinity.
int32_t Attenuation(uint32_t leftRight) {
  const uint32_t v = leftRight & 0xFFFF;
  if (v == 0) return -10000;
  const double db = 2000.0 * std::log10(double(v) / 65535.0);
  return db < -10000 ? -10000 : int32_t(std::lround(db));
}

void DropBuffer() {
  SoundBuffer_Release(g_cd.buffer);
  g_cd.buffer = nullptr;
}

// The buffer's bytes are spread evenly over the track's length.
uint32_t BytesAt(uint32_t ms, uint32_t size, uint32_t lengthMs) {
  // The product needs 64 bits: 50000 ms into 8000000 bytes lasting 200000 ms is 4e11 before the
  // division, giving byte 2000000.
  return lengthMs ? uint32_t(uint64_t(size) * ms / lengthMs) : 0;
}

// Starts the audio track holding the absolute time at.
bool StartAt(uint32_t at) {
  DropBuffer();
  for (size_t i = 0; i < g_cd.tracks.size(); ++i) {
    const Track& t = g_cd.tracks[i];
    // A track's end is exclusive: with a track ending at 60000, time 60000 belongs to the next
    // audio track.
    if (!t.audio || at >= t.startMs + t.lengthMs) continue;
    if (at < t.startMs) at = t.startMs;
    g_cd.buffer = g_loader.load ? g_loader.load(t.path.c_str()) : nullptr;
    if (!g_cd.buffer) return false;
    const uint32_t size = SoundBuffer_Size(g_cd.buffer);
    SoundBuffer_SetPosition(g_cd.buffer, BytesAt(at - t.startMs, size, t.lengthMs));
    SoundBuffer_SetVolume(g_cd.buffer, Attenuation(g_cd.volume));
    SoundBuffer_Play(g_cd.buffer, false);
    g_cd.current = int(i) + 1;
    g_cd.mode = PLAYING;
    return true;
  }
  return false;
}

uint32_t NowMs() {
  if (g_cd.current < 1 || size_t(g_cd.current) > g_cd.tracks.size()) return 0;
  const Track& t = g_cd.tracks[size_t(g_cd.current - 1)];
  // After a stop there is no buffer, so a play without "from" begins at the start of the current
  // track.
  if (!g_cd.buffer) return t.startMs;
  const uint32_t size = SoundBuffer_Size(g_cd.buffer);
  return t.startMs + (size ? uint32_t(uint64_t(SoundBuffer_GetPosition(g_cd.buffer)) * t.lengthMs / size) : 0);
}

// The last track starting at or before ms is named. With track 3 starting at 60000, 65500 becomes
// "03:00:05:37", as 500 ms is 37 whole frames. The track list must not be empty.
void FormatPosition(uint32_t ms, char* out, size_t n) {
  if (g_cd.msFormat) {
    std::snprintf(out, n, "%u", ms);
    return;
  }
  int track = 1;
  for (size_t i = 0; i < g_cd.tracks.size(); ++i)
    if (ms >= g_cd.tracks[i].startMs) track = int(i) + 1;
  const uint32_t in = ms - g_cd.tracks[size_t(track - 1)].startMs;
  std::snprintf(out, n, "%02d:%02u:%02u:%02u", track, in / 60000, in / 1000 % 60, in % 1000 * 75 / 1000);
}

// A position in the current time format; false when it is not one.
bool ParsePosition(const std::string& word, uint32_t* ms) {
  unsigned t = 0, m = 0, s = 0, f = 0;
  int used = 0;
  if (g_cd.msFormat || word.find(':') == std::string::npos) {
    // Comparing the characters used with the word's length refuses trailing text such as "2x".
    if (std::sscanf(word.c_str(), "%u%n", &t, &used) != 1 || size_t(used) != word.size()) return false;
    if (g_cd.msFormat) {
      *ms = t;
      return true;
    }
  } else if (std::sscanf(word.c_str(), "%u:%u:%u:%u%n", &t, &m, &s, &f, &used) != 4 ||
             size_t(used) != word.size()) {
    return false;
  }
  if (t < 1 || t > g_cd.tracks.size()) return false;
  *ms = g_cd.tracks[t - 1].startMs + m * 60000 + s * 1000 + f * 1000 / 75;
  return true;
}

int Answer(char* answer, int size, const char* text) {
  if (answer && size > 0) {
    std::strncpy(answer, text, size_t(size - 1));
    answer[size - 1] = '\0';
  }
  return 0;
}

std::vector<std::string> Words(const char* command) {
  std::vector<std::string> words;
  std::string w;
  for (const char* p = command;; ++p) {
    if (*p == ' ' || *p == '\0') {
      if (!w.empty()) words.push_back(w);
      w.clear();
      if (!*p) break;
    } else {
      w += *p;
    }
  }
  return words;
}

// The end is exclusive too: in TMSF "from 2 to 3" plays track 2 alone, since 3 means the start of
// track 3. Without "to" the play runs to the disc's end.
int Play(const std::vector<std::string>& w) {
  uint32_t from = 0, to = DiscEnd();
  bool hasFrom = false;
  bool notify = false;
  for (size_t i = 2; i < w.size(); ++i) {
    if (w[i] == "notify") {
      notify = true;
    } else if ((w[i] == "from" || w[i] == "to") && i + 1 < w.size()) {
      uint32_t at;
      if (!ParsePosition(w[i + 1], &at)) return kErr;
      (w[i] == "from" ? from : to) = at;
      hasFrom |= w[i] == "from";
      ++i;
    } else {
      return kErr;
    }
  }
  if (!hasFrom) {
    // Resume where the device stands.
    if (g_cd.mode == PAUSED && g_cd.buffer) {
      SoundBuffer_Play(g_cd.buffer, false);
      g_cd.mode = PLAYING;
      g_cd.notify = notify;
      return 0;
    }
    from = NowMs();
  }
  // An empty range is refused before StartAt, which would release the buffer now playing.
  if (from >= to || !StartAt(from)) return kErr;
  g_cd.endMs = to;
  g_cd.notify = notify;
  return 0;
}

int Status(const std::vector<std::string>& w, char* answer, int size) {
  char text[64];
  const std::string what = w.size() > 2 ? w[2] : "";
  if (what == "number" && w.size() == 5) {
    std::snprintf(text, sizeof text, "%zu", g_cd.tracks.size());
  } else if (what == "type" && w.size() == 5) {
    const unsigned long n = std::strtoul(w[4].c_str(), nullptr, 10);
    if (n < 1 || n > g_cd.tracks.size()) return kErr;
    std::snprintf(text, sizeof text, "%s", g_cd.tracks[n - 1].audio ? "audio" : "other");
  } else if (what == "mode") {
    std::snprintf(text, sizeof text, "%s", g_cd.mode == PLAYING ? "playing" : g_cd.mode == PAUSED ? "paused" : "stopped");
  } else if (what == "current") {
    std::snprintf(text, sizeof text, "%d", g_cd.current);
  } else if (what == "position" && w.size() == 3) {
    FormatPosition(NowMs(), text, sizeof text);
  } else if (what == "position" && w.size() == 5) {
    const unsigned long n = std::strtoul(w[4].c_str(), nullptr, 10);
    if (n < 1 || n > g_cd.tracks.size()) return kErr;
    FormatPosition(g_cd.tracks[n - 1].startMs, text, sizeof text);
  } else {
    return kErr;
  }
  return Answer(answer, size, text);
}
}  // namespace

void CdAudio_SetTrackLoader(const CdTrackLoader& loader) { g_loader = loader; }

int CdAudio_SendString(const char* command, char* answer, int answerSize) {
  // Emptied first, so a failed command leaves no old text in the answer.
  Answer(answer, answerSize, "");
  const std::vector<std::string> w = Words(command ? command : "");
  if (w.size() < 2 || w[1] != "cdaudio") return kErr;
  const std::string& verb = w[0];
  if (verb == "open") {
    if (g_cd.open) return 0;
    ReadDisc();
    if (g_cd.tracks.empty()) return kErr;
    g_cd.open = true;
    g_cd.mode = STOPPED;
    g_cd.current = 1;
    return 0;
  }
  if (!g_cd.open) return kErr;
  if (verb == "close") {
    DropBuffer();
    // Closing resets everything except the volume.
    g_cd = Device{false, true, {}, 0, STOPPED, 1, 0, false, nullptr, g_cd.volume};
    return 0;
  }
  if (verb == "stop") {
    DropBuffer();
    g_cd.mode = STOPPED;
    return 0;
  }
  if (verb == "pause") {
    if (g_cd.mode != PLAYING) return 0;
    // The buffer is stopped but not released, so a later play can resume it.
    SoundBuffer_Stop(g_cd.buffer);
    g_cd.mode = PAUSED;
    return 0;
  }
  if (verb == "set" && w.size() == 5 && w[2] == "time" && w[3] == "format") {
    if (w[4] != "tmsf" && w[4] != "milliseconds") return kErr;
    g_cd.msFormat = w[4] == "milliseconds";
    return 0;
  }
  if (verb == "status") return Status(w, answer, answerSize);
  if (verb == "play") return Play(w);
  return kErr;
}

void CdAudio_Poll() {
  if (g_cd.mode != PLAYING || !g_cd.buffer) return;
  const bool trackEnded = !SoundBuffer_IsPlaying(g_cd.buffer);
  const uint32_t now = trackEnded ? g_cd.tracks[size_t(g_cd.current - 1)].startMs +
                                        g_cd.tracks[size_t(g_cd.current - 1)].lengthMs
                                  : NowMs();
  // At a track's end its table end serves as the time. If that is below endMs the next track
  // starts; reaching endMs, or failing to start one, ends the play and sends any notify.
  if (now < g_cd.endMs && (!trackEnded || StartAt(now))) return;
  DropBuffer();
  g_cd.mode = STOPPED;
  if (g_cd.notify) Win_PostMessage(WIN_MSG_MCINOTIFY, 1, 0);
  g_cd.notify = false;
}

uint32_t CdAudio_GetVolume() { return g_cd.volume; }

void CdAudio_SetVolume(uint32_t leftRight) {
  g_cd.volume = leftRight;
  if (g_cd.buffer) SoundBuffer_SetVolume(g_cd.buffer, Attenuation(leftRight));
}

uint32_t CdAudio_DiscSerial() {
  // An open disc is not read again, which would replace the track list in use.
  if (!g_cd.open) ReadDisc();
  return g_cd.serial;
}
