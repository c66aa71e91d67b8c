/*
 * Writes sound files byte by byte into vectors, low byte first, so the output is the same on any
 * host. BuildPcmWave passes the chunk body from WaveFmt and the caller's samples to BuildWave,
 * which joins the chunks behind a RIFF header. BuildDigi fills a fixed header instead, and
 * ToneSamples makes sample bytes that suit either kind of file.
 */
#include "tests/support/sound_builder.h"

namespace {
void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(uint8_t(v));
  out->push_back(uint8_t(v >> 8));
}
void PutTag(std::vector<uint8_t>* out, const std::string& tag) {
  // A tag shorter than four characters is filled up with spaces and a longer one is cut, so the
  // fields after it keep their offsets.
  for (size_t i = 0; i < 4; ++i) out->push_back(i < tag.size() ? uint8_t(tag[i]) : uint8_t(' '));
}
}  // namespace

std::vector<uint8_t> WaveFmt(int channels, int rate, int bits) {
  std::vector<uint8_t> f;
  Put16(&f, 1);
  Put16(&f, uint16_t(channels));
  Put32(&f, uint32_t(rate));
  Put32(&f, uint32_t(int64_t(rate) * channels * bits / 8));
  Put16(&f, uint16_t(channels * bits / 8));
  Put16(&f, uint16_t(bits));
  return f;
}

std::vector<uint8_t> BuildWave(const std::vector<WaveChunk>& chunks, int64_t riffSize) {
  std::vector<uint8_t> body;
  for (const WaveChunk& c : chunks) {
    PutTag(&body, c.id);
    // A sizeField of 0 or more is stored even when it disagrees with the data, and all the data
    // still follows.
    Put32(&body, uint32_t(c.sizeField >= 0 ? c.sizeField : int64_t(c.data.size())));
    body.insert(body.end(), c.data.begin(), c.data.end());
  }
  std::vector<uint8_t> out;
  PutTag(&out, "RIFF");
  // The extra 4 counts the "WAVE" tag: a 16-byte "fmt " and 10 bytes of samples make a body of 24
  // + 18 = 42, stored as 46.
  Put32(&out, uint32_t(riffSize >= 0 ? riffSize : int64_t(body.size()) + 4));
  PutTag(&out, "WAVE");
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<uint8_t> BuildPcmWave(int channels, int rate, int bits, const std::vector<uint8_t>& samples) {
  return BuildWave({{"fmt ", WaveFmt(channels, rate, bits)}, {"data", samples}});
}

std::vector<uint8_t> BuildDigi(uint32_t rate, const std::vector<uint8_t>& samples) {
  std::vector<uint8_t> out(40, 0);
  const char* tags[3] = {"DIGI", "HSHD", "SDAT"};
  const int at[3] = {0, 8, 32};
  for (int t = 0; t < 3; ++t)
    for (int i = 0; i < 4; ++i) out[size_t(at[t] + i)] = uint8_t(tags[t][i]);
  for (int i = 0; i < 4; ++i) out[size_t(22 + i)] = uint8_t(rate >> (8 * i));
  out.insert(out.end(), samples.begin(), samples.end());
  return out;
}

std::vector<uint8_t> ToneSamples(int rate, int ms, int frequency, bool noise) {
  const int n = rate * ms / 1000;
  std::vector<uint8_t> out(static_cast<size_t>(n));
  uint32_t seed = 12345;
  for (int i = 0; i < n; ++i) {
    const int level = 100 * (n - i) / n;  // linear decay
    int v;
    if (noise) {
      seed = seed * 214013u + 2531011u;
      v = int((seed >> 16) & 0xFF) - 128;
      // Scaling keeps noise within the level: -128 at level 100 becomes -100, stored as 28.
      v = v * level / 128;
    } else {
      // The quotient counts half periods, and odd ones are high: at rate 8000 and frequency 1000
      // the sign flips every 4 samples.
      v = (i * frequency * 2 / rate) % 2 ? level : -level;
    }
    out[size_t(i)] = uint8_t(128 + v);
  }
  return out;
}
