#include "platform/movie.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/audiostream.h"
#include "platform/threads.h"

namespace {

constexpr int kIoBufferSize = 4096;
constexpr int kMaxMovieSide = 4096;
constexpr int32_t kMaxFrames = 1 << 24;
constexpr uint64_t kDefaultFrameUs = 100000;
// What a sound track may be: the rates our mixer plays and at most eight channels, which are
// mixed down to two; one decoded piece of it holds at most what the sound queue holds.
constexpr int kMinSoundRate = 100;
constexpr int kMaxSoundRate = 192000;
constexpr int kMaxSoundChannels = 8;
constexpr int kMaxSoundPiece = kAudioStreamMaxSeconds * kMaxSoundRate;
// The sound is read this far ahead of its playing, so that it never runs dry between pictures;
// the pictures met on the way wait, up to this many bytes of them.
constexpr int kSoundLeadDivisor = 2;  // half a second
constexpr size_t kMaxPendingBytes = size_t(32) << 20;
// Sound that has played nothing for this long no longer sets the pace of the pictures.
constexpr uint32_t kSoundStandstillMs = 250;

}  // namespace

struct MovieLibState {
  MovieSource source;
  int64_t position = 0;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  int stream = -1;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  SwsContext* scale = nullptr;
  std::vector<uint8_t> rgb;  // a frame of another format, as 24-bit colour
  bool flushed = false;
  uint8_t* target = nullptr;
  int pitch = 0, targetWidth = 0, targetHeight = 0, x = 0, y = 0;
  uint64_t frameUs = kDefaultFrameUs;
  uint32_t frameMs = kDefaultFrameUs / 1000;
  uint32_t lastShown = 0;
  bool shownAny = false;
  bool paletteKnown = false;
  bool ended = false;                // the demuxer has handed out its last packet
  std::deque<AVPacket*> pending;     // picture packets read ahead of the sound
  size_t pendingBytes = 0;
  int soundStream = -1;
  AVCodecContext* soundCodec = nullptr;
  AVFrame* soundFrame = nullptr;
  SwrContext* resample = nullptr;
  int resampleRate = 0, resampleFormat = -1;  // the input the resampler was set up for
  AVChannelLayout resampleLayout{};
  std::vector<int16_t> converted;
  AudioStream* sound = nullptr;
  uint64_t soundFed = 0;
  uint64_t lastPlayed = 0;
  uint32_t lastPlayedTick = 0;
};

namespace {

int ReadPacket(void* opaque, uint8_t* buffer, int size) {
  MovieLibState* s = static_cast<MovieLibState*>(opaque);
  const int64_t got = s->source.read(s->source.user, buffer, size);
  if (got < 0) return AVERROR(EIO);
  if (got == 0) return AVERROR_EOF;
  s->position += got;
  return int(got);
}

int64_t SeekTo(void* opaque, int64_t offset, int whence) {
  MovieLibState* s = static_cast<MovieLibState*>(opaque);
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return s->source.size;
    case SEEK_SET: break;
    case SEEK_CUR: offset += s->position; break;
    case SEEK_END: offset += s->source.size; break;
    default: return -1;
  }
  if (offset < 0 || offset > s->source.size || !s->source.seek(s->source.user, offset)) return -1;
  s->position = offset;
  return offset;
}

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// A Smacker file must hold the tables its header announces (a frame size and a frame type per
// frame, the trees): one that cannot is refused before the decoder allocates for them.
bool SmackerTablesFit(MovieLibState* s) {
  constexpr int kHeaderSize = 104;
  uint8_t header[kHeaderSize];
  int64_t got = 0;
  while (got < kHeaderSize) {
    const int64_t n = s->source.read(s->source.user, header + got, kHeaderSize - got);
    if (n <= 0) break;
    got += n;
  }
  s->source.seek(s->source.user, 0);
  if (got < 4 || std::memcmp(header, "SMK", 3) != 0) return true;  // not Smacker: its reader checks
  if (got < kHeaderSize) return false;
  const uint64_t frames = uint64_t(Le32(header + 12)) + (Le32(header + 20) & 1);  // a ring frame adds one
  const uint64_t trees = Le32(header + 52);
  return kHeaderSize + frames * 5 + trees <= uint64_t(s->source.size);
}

void FreePending(MovieLibState* s) {
  for (AVPacket*& p : s->pending) av_packet_free(&p);
  s->pending.clear();
  s->pendingBytes = 0;
}

void CloseSound(MovieLibState* s) {
  AudioStream_Release(s->sound);
  s->sound = nullptr;
  avcodec_free_context(&s->soundCodec);
  av_frame_free(&s->soundFrame);
  swr_free(&s->resample);
  av_channel_layout_uninit(&s->resampleLayout);
  s->soundStream = -1;
}

void CloseContext(MovieLibState* s) {
  CloseSound(s);
  FreePending(s);
  avcodec_free_context(&s->codec);
  avformat_close_input(&s->format);
  if (s->io) av_freep(&s->io->buffer);
  avio_context_free(&s->io);
  s->stream = -1;
}

// Opens the source from its start with a decoder for its best video stream.
bool OpenContext(MovieLibState* s) {
  if (SeekTo(s, 0, SEEK_SET) < 0) return false;
  s->flushed = false;
  s->ended = false;
  uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  if (!buffer) return false;
  s->io = avio_alloc_context(buffer, kIoBufferSize, 0, s, ReadPacket, nullptr, SeekTo);
  if (!s->io) {
    av_free(buffer);
    return false;
  }
  s->format = avformat_alloc_context();
  if (!s->format) return false;
  s->format->pb = s->io;
  if (avformat_open_input(&s->format, nullptr, nullptr, nullptr) < 0) return false;  // frees the context
  if (avformat_find_stream_info(s->format, nullptr) < 0) return false;
  const AVCodec* decoder = nullptr;
  s->stream = av_find_best_stream(s->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (s->stream < 0 || !decoder) return false;
  s->codec = avcodec_alloc_context3(decoder);
  return s->codec && avcodec_parameters_to_context(s->codec, s->format->streams[s->stream]->codecpar) >= 0 &&
         avcodec_open2(s->codec, decoder, nullptr) >= 0;
}

// The frames of the stream, counted from its packets (the containers' own counts are often
// missing or estimated).
int32_t CountFrames(MovieLibState* s) {
  int32_t count = 0;
  while (count < kMaxFrames && av_read_frame(s->format, s->packet) >= 0) {
    if (s->packet->stream_index == s->stream) ++count;
    av_packet_unref(s->packet);
  }
  return count;
}

uint64_t FrameMicroseconds(const AVStream* stream) {
  AVRational rate = stream->avg_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) return kDefaultFrameUs;
  const double us = 1e6 * rate.den / rate.num;
  return uint64_t(std::clamp(us, 1e3, 1e7));
}

// The resampler for pieces shaped like `f`, to 16 bits at the queue's rate and channels; a
// piece of another shape than the last sets it up anew.
bool SetUpResampler(MovieLibState* s, const AVFrame* f) {
  if (s->resample && f->sample_rate == s->resampleRate && f->format == s->resampleFormat &&
      !av_channel_layout_compare(&f->ch_layout, &s->resampleLayout))
    return true;
  swr_free(&s->resample);
  av_channel_layout_uninit(&s->resampleLayout);
  AVChannelLayout in{}, out{};
  // Channels without a layout are taken in the usual order for their count.
  if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&in, f->ch_layout.nb_channels);
  else if (av_channel_layout_copy(&in, &f->ch_layout) < 0) return false;
  av_channel_layout_default(&out, AudioStream_Channels(s->sound));
  const bool ok = swr_alloc_set_opts2(&s->resample, &out, AV_SAMPLE_FMT_S16, AudioStream_Rate(s->sound), &in,
                                      AVSampleFormat(f->format), f->sample_rate, 0, nullptr) >= 0 &&
                  swr_init(s->resample) >= 0;
  av_channel_layout_uninit(&in);
  av_channel_layout_uninit(&out);
  if (!ok) {
    swr_free(&s->resample);
    return false;
  }
  s->resampleRate = f->sample_rate;
  s->resampleFormat = f->format;
  return av_channel_layout_copy(&s->resampleLayout, &f->ch_layout) >= 0;
}

// Converts `samples` input samples (null: what the resampler still holds) and queues them.
void QueueConverted(MovieLibState* s, const uint8_t** input, int samples) {
  const int room = swr_get_out_samples(s->resample, samples);
  if (room <= 0 || room > kMaxSoundPiece) return;
  const int channels = AudioStream_Channels(s->sound);
  s->converted.resize(size_t(room) * size_t(channels));
  uint8_t* out = reinterpret_cast<uint8_t*>(s->converted.data());
  const int got = swr_convert(s->resample, &out, room, input, samples);
  if (got > 0 && AudioStream_Put(s->sound, s->converted.data(), uint32_t(got))) s->soundFed += uint64_t(got);
}

// A decoded piece of sound into the queue; pieces of a shape no mixer plays are left out.
void QueueSound(MovieLibState* s, const AVFrame* f) {
  const int channels = f->ch_layout.nb_channels;
  if (f->nb_samples <= 0 || f->nb_samples > kMaxSoundPiece || f->sample_rate < kMinSoundRate ||
      f->sample_rate > kMaxSoundRate || channels < 1 || channels > kMaxSoundChannels || !SetUpResampler(s, f))
    return;
  QueueConverted(s, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
}

// Hands a sound packet (null at the end: the decoder's and the resampler's last samples) to
// the decoder and queues what comes out; a packet the decoder refuses is left out.
void DecodeSound(MovieLibState* s, const AVPacket* packet) {
  if (avcodec_send_packet(s->soundCodec, packet) < 0) return;
  while (avcodec_receive_frame(s->soundCodec, s->soundFrame) == 0) {
    QueueSound(s, s->soundFrame);
    av_frame_unref(s->soundFrame);
  }
  if (!packet && s->resample) QueueConverted(s, nullptr, 0);
}

// Reads the next packet: a picture packet waits for the picture decoder, a sound packet is
// decoded into the queue (or dropped while the sound is off). False at the end.
bool ReadAhead(MovieLibState* s) {
  if (s->ended) return false;
  if (av_read_frame(s->format, s->packet) < 0) {
    s->ended = true;
    if (s->sound) DecodeSound(s, nullptr);
    return false;
  }
  if (s->packet->stream_index == s->stream) {
    if (AVPacket* kept = av_packet_alloc()) {
      av_packet_move_ref(kept, s->packet);
      s->pendingBytes += size_t(kept->size);
      s->pending.push_back(kept);
    }
  } else if (s->sound && s->packet->stream_index == s->soundStream) {
    DecodeSound(s, s->packet);
  }
  av_packet_unref(s->packet);
  return true;
}

// Reads ahead until the queue holds its lead of sound, the pictures met on the way fill their
// room, or the movie ends.
void TopUpSound(MovieLibState* s) {
  if (!s->sound) return;
  const uint32_t lead = uint32_t(AudioStream_Rate(s->sound) / kSoundLeadDivisor);
  while (AudioStream_Queued(s->sound) < lead && s->pendingBytes < kMaxPendingBytes && ReadAhead(s)) {}
}

// The next picture packet (read ahead or read now), or null at the end; the caller frees it.
AVPacket* NextPicturePacket(MovieLibState* s) {
  while (s->pending.empty() && ReadAhead(s)) {}
  if (s->pending.empty()) return nullptr;
  AVPacket* p = s->pending.front();
  s->pending.pop_front();
  s->pendingBytes -= size_t(p->size);
  return p;
}

// A decoder for the movie's best sound track, when its rate and channels are ones we play.
bool OpenSound(MovieLibState* s) {
  const AVCodec* decoder = nullptr;
  s->soundStream = av_find_best_stream(s->format, AVMEDIA_TYPE_AUDIO, -1, s->stream, &decoder, 0);
  if (s->soundStream < 0 || !decoder) return false;
  const AVCodecParameters* par = s->format->streams[s->soundStream]->codecpar;
  const int channels = par->ch_layout.nb_channels;
  if (par->sample_rate < kMinSoundRate || par->sample_rate > kMaxSoundRate || channels < 1 ||
      channels > kMaxSoundChannels)
    return false;
  s->soundCodec = avcodec_alloc_context3(decoder);
  s->soundFrame = av_frame_alloc();
  if (!s->soundCodec || !s->soundFrame || avcodec_parameters_to_context(s->soundCodec, par) < 0 ||
      avcodec_open2(s->soundCodec, decoder, nullptr) < 0)
    return false;
  s->sound = AudioStream_Create(std::min(channels, 2));
  return s->sound != nullptr;
}

// Copies rows of the frame's 8-bit picture into the target, cut to it.
void Blit(MovieLibState* s, const uint8_t* pixels, int linesize, int width, int height) {
  if (!s->target) return;
  const int left = std::max(0, -s->x), top = std::max(0, -s->y);
  const int right = std::min(width, s->targetWidth - s->x), bottom = std::min(height, s->targetHeight - s->y);
  if (right <= left) return;
  for (int row = top; row < bottom; ++row)
    std::memcpy(s->target + size_t(row + s->y) * size_t(s->pitch) + size_t(left + s->x),
                pixels + ptrdiff_t(row) * linesize + left, size_t(right - left));
}

void SetPalette(MovieRecord* movie, const uint8_t* rgb) {
  MovieLibState* s = movie->state;
  movie->paletteChanged = !s->paletteKnown || std::memcmp(movie->palette, rgb, sizeof movie->palette) != 0;
  std::memcpy(movie->palette, rgb, sizeof movie->palette);
  s->paletteKnown = true;
}

void ShowPalettised(MovieRecord* movie, const AVFrame* f) {
  uint8_t rgb[256 * 3];
  const uint8_t* entries = f->data[1];
  for (int i = 0; i < 256; ++i) {
    uint32_t argb;
    std::memcpy(&argb, entries + 4 * i, 4);
    rgb[3 * i] = uint8_t(argb >> 16);
    rgb[3 * i + 1] = uint8_t(argb >> 8);
    rgb[3 * i + 2] = uint8_t(argb);
  }
  SetPalette(movie, rgb);
  Blit(movie->state, f->data[0], f->linesize[0], f->width, f->height);
}

// A frame of another format: to 24-bit colour, then each pixel to the fixed palette's index.
bool ShowReduced(MovieRecord* movie, const AVFrame* f) {
  MovieLibState* s = movie->state;
  s->scale = sws_getCachedContext(s->scale, f->width, f->height, AVPixelFormat(f->format), f->width, f->height,
                                  AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
  if (!s->scale) return false;
  const int rgbPitch = f->width * 3;
  s->rgb.resize(size_t(rgbPitch) * size_t(f->height));
  uint8_t* planes[4] = {s->rgb.data(), nullptr, nullptr, nullptr};
  int pitches[4] = {rgbPitch, 0, 0, 0};
  if (sws_scale(s->scale, f->data, f->linesize, 0, f->height, planes, pitches) != f->height) return false;
  std::vector<uint8_t> indices(size_t(f->width) * size_t(f->height));
  for (size_t i = 0; i < indices.size(); ++i) {
    const uint8_t* p = &s->rgb[3 * i];
    indices[i] = uint8_t((p[0] >> 5) << 5 | (p[1] >> 5) << 2 | p[2] >> 6);
  }
  uint8_t palette[256 * 3];
  for (int i = 0; i < 256; ++i) {
    palette[3 * i] = uint8_t((i >> 5 & 7) * 255 / 7);
    palette[3 * i + 1] = uint8_t((i >> 2 & 7) * 255 / 7);
    palette[3 * i + 2] = uint8_t((i & 3) * 255 / 3);
  }
  SetPalette(movie, palette);
  Blit(s, indices.data(), f->width, f->width, f->height);
  return true;
}

}  // namespace

MovieRecord* MovieLib_Open(const MovieSource& source) {
  if (!source.read || !source.seek || source.size <= 0) return nullptr;
  // A movie that cannot be played is the caller's to report; the decoders' notes stay unsaid.
  av_log_set_level(AV_LOG_QUIET);
  MovieRecord* movie = new MovieRecord{};
  movie->state = new MovieLibState{};
  MovieLibState* s = movie->state;
  s->source = source;
  s->packet = av_packet_alloc();
  s->frame = av_frame_alloc();
  bool ok = s->packet && s->frame && SmackerTablesFit(s) && OpenContext(s);
  if (ok) {
    movie->frameCount = CountFrames(s);
    CloseContext(s);  // back to the start for playing
    ok = movie->frameCount > 0 && OpenContext(s);
  }
  if (ok) {
    movie->width = s->codec->width;
    movie->height = s->codec->height;
    s->frameUs = FrameMicroseconds(s->format->streams[s->stream]);
    s->frameMs = uint32_t(s->frameUs / 1000);
    ok = movie->width > 0 && movie->height > 0 && movie->width <= kMaxMovieSide && movie->height <= kMaxMovieSide;
  }
  if (!ok) {
    MovieLib_Close(movie);
    return nullptr;
  }
  return movie;
}

int MovieLib_SoundOnOff(MovieRecord* movie, int on) {
  MovieLibState* s = movie->state;
  if (!on) CloseSound(s);
  else if (!s->sound && !OpenSound(s)) CloseSound(s);
  return s->sound ? 1 : 0;
}

uint64_t MovieLib_SoundFed(const MovieRecord* movie) { return movie->state->soundFed; }

uint64_t MovieLib_SoundPlayed(const MovieRecord* movie) {
  return movie->state->sound ? AudioStream_Played(movie->state->sound) : 0;
}

int MovieLib_Wait(MovieRecord* movie) {
  MovieLibState* s = movie->state;
  if (!s->shownAny) return 0;
  const uint32_t now = Sys_GetTickCount();
  const bool timeDue = now - s->lastShown >= s->frameMs;
  if (!s->sound) return timeDue ? 0 : 1;
  TopUpSound(s);
  const uint64_t played = AudioStream_Played(s->sound);
  if (played != s->lastPlayed) {
    s->lastPlayed = played;
    s->lastPlayedTick = now;
  }
  // The next frame is due once the sound has played to its start; sound that has run out or
  // stands still leaves the pace to the clock.
  const uint64_t playedUs = played * 1000000 / uint64_t(AudioStream_Rate(s->sound));
  const bool soundDue = playedUs >= uint64_t(movie->currentFrame) * s->frameUs;
  const bool standing = AudioStream_Queued(s->sound) == 0 || now - s->lastPlayedTick >= kSoundStandstillMs;
  return soundDue || (standing && timeDue) ? 0 : 1;
}

void MovieLib_SetDecodeTarget(MovieRecord* movie, uint8_t* pixels, int pitch, int width, int height, int x, int y) {
  MovieLibState* s = movie->state;
  s->target = pixels;
  s->pitch = pitch;
  s->targetWidth = std::min(width, pitch);
  s->targetHeight = height;
  s->x = x;
  s->y = y;
}

int MovieLib_DecodeFrame(MovieRecord* movie) {
  MovieLibState* s = movie->state;
  for (;;) {
    const int received = avcodec_receive_frame(s->codec, s->frame);
    if (received == 0) {
      bool shown = true;
      if (s->frame->format == AV_PIX_FMT_PAL8 && s->frame->data[1]) ShowPalettised(movie, s->frame);
      else shown = ShowReduced(movie, s->frame);
      av_frame_unref(s->frame);
      TopUpSound(s);
      return shown ? 1 : 0;
    }
    if (received != AVERROR(EAGAIN) || s->flushed) return 0;
    AVPacket* next = NextPicturePacket(s);
    if (!next) {
      s->flushed = true;
      avcodec_send_packet(s->codec, nullptr);  // the decoder hands out the frames it holds
      continue;
    }
    // A packet the decoder refuses is left out; the next one may decode.
    avcodec_send_packet(s->codec, next);
    av_packet_free(&next);
  }
}

void MovieLib_FrameShown(MovieRecord* movie) {
  MovieLibState* s = movie->state;
  s->lastShown = Sys_GetTickCount();
  if (!s->shownAny) s->lastPlayedTick = s->lastShown;
  s->shownAny = true;
}

void MovieLib_NextFrame(MovieRecord* movie) {
  if (movie->currentFrame < movie->frameCount - 1) ++movie->currentFrame;
}

void MovieLib_Close(MovieRecord* movie) {
  if (!movie) return;
  if (MovieLibState* s = movie->state) {
    CloseContext(s);
    sws_freeContext(s->scale);
    av_frame_free(&s->frame);
    av_packet_free(&s->packet);
    delete s;
  }
  delete movie;
}
