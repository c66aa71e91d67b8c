// A queue of sound that arrives while it plays (a movie's): 16-bit frames at the mixer's output
// rate, mono or stereo, which the mixer plays once, in order, beside its buffers and under its
// volume, until the stream is released. An empty queue is silent and plays on when more comes.
// Put, Queued and Played are for one thread; the mixer takes frames from its own.
#pragma once
#include <cstdint>

struct AudioStream;

// The most sound a stream holds at once, so that a source that delivers far ahead of playing
// cannot take unbounded memory.
constexpr int kAudioStreamMaxSeconds = 8;

// A new stream of `channels` (1 or 2) at the mixer's output rate, joined to the mixer; null for
// another channel count.
AudioStream* AudioStream_Create(int channels);
// Leaves the mixer at once (nothing queued plays after it) and frees the stream; null is ignored.
void AudioStream_Release(AudioStream* stream);
int AudioStream_Rate(const AudioStream* stream);
int AudioStream_Channels(const AudioStream* stream);
// Appends `count` interleaved frames; false, with nothing appended, when the queue would then
// hold more than kAudioStreamMaxSeconds of sound.
bool AudioStream_Put(AudioStream* stream, const int16_t* frames, uint32_t count);
// Frames queued and not yet taken by the mixer.
uint32_t AudioStream_Queued(const AudioStream* stream);
// Frames the mixer has taken since the stream was created.
uint64_t AudioStream_Played(const AudioStream* stream);
