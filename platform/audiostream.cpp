#include "platform/audiostream.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/sound.h"

struct AudioStream {
  int rate;
  int channels;
  mutable std::mutex lock;     // the mixer's thread takes while the owner puts
  std::vector<int16_t> queue;  // interleaved samples; those before `head` are played
  size_t head = 0;
  uint64_t played = 0;
};

namespace {

uint32_t QueuedFrames(const AudioStream& s) { return uint32_t((s.queue.size() - s.head) / size_t(s.channels)); }

// Adds what is queued, up to `frames` frames, to the mixer's sum in its channel count: a mono
// stream sounds on both sides, a stereo one in mono as the mean of its sides.
void Mix(void* user, int32_t* acc, int frames, int channels) {
  AudioStream& s = *static_cast<AudioStream*>(user);
  std::lock_guard<std::mutex> guard(s.lock);
  const uint32_t n = std::min(QueuedFrames(s), uint32_t(frames));
  const int16_t* in = s.queue.data() + s.head;
  for (uint32_t i = 0; i < n; ++i, in += s.channels) {
    const int32_t left = in[0], right = s.channels == 2 ? in[1] : in[0];
    if (channels == 2) {
      acc[2 * i] += left;
      acc[2 * i + 1] += right;
    } else {
      acc[i] += s.channels == 2 ? (left + right) / 2 : left;
    }
  }
  s.head += size_t(n) * size_t(s.channels);
  s.played += n;
}

}  // namespace

AudioStream* AudioStream_Create(int channels) {
  if (channels != 1 && channels != 2) return nullptr;
  auto* s = new AudioStream{};
  s->rate = SoundMixer_GetOutput().rate;
  s->channels = channels;
  SoundMixer_AddSource({Mix, s});
  return s;
}

void AudioStream_Release(AudioStream* stream) {
  if (!stream) return;
  SoundMixer_RemoveSource(stream);
  delete stream;
}

int AudioStream_Rate(const AudioStream* stream) { return stream->rate; }
int AudioStream_Channels(const AudioStream* stream) { return stream->channels; }

bool AudioStream_Put(AudioStream* stream, const int16_t* frames, uint32_t count) {
  std::lock_guard<std::mutex> guard(stream->lock);
  const uint64_t limit = uint64_t(stream->rate) * kAudioStreamMaxSeconds;
  if (uint64_t(QueuedFrames(*stream)) + count > limit) return false;
  // What was played goes once it is the larger part, so the queue stays within twice its limit.
  if (stream->head > stream->queue.size() / 2) {
    stream->queue.erase(stream->queue.begin(), stream->queue.begin() + ptrdiff_t(stream->head));
    stream->head = 0;
  }
  stream->queue.insert(stream->queue.end(), frames, frames + size_t(count) * size_t(stream->channels));
  return true;
}

uint32_t AudioStream_Queued(const AudioStream* stream) {
  std::lock_guard<std::mutex> guard(stream->lock);
  return QueuedFrames(*stream);
}

uint64_t AudioStream_Played(const AudioStream* stream) {
  std::lock_guard<std::mutex> guard(stream->lock);
  return stream->played;
}
