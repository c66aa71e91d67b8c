// Sound files made by hand (valid and hostile) for tests, fuzz seeds and the demo data: RIFF
// WAVE files chunk by chunk, DIGI files, and short generated tones.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct WaveChunk {
  std::string id;  // four characters
  std::vector<uint8_t> data;
  int64_t sizeField = -1;  // the stored size; -1: the data's length
};

// The 16 bytes of a "fmt " chunk: PCM tag, channels, rate, bytes per second, block align, bits.
std::vector<uint8_t> WaveFmt(int channels, int rate, int bits);
// "RIFF", size (-1: the chunks' length + 4), "WAVE", then the chunks without pad bytes.
std::vector<uint8_t> BuildWave(const std::vector<WaveChunk>& chunks, int64_t riffSize = -1);
// The usual file: "fmt " then "data".
std::vector<uint8_t> BuildPcmWave(int channels, int rate, int bits, const std::vector<uint8_t>& samples);
// "DIGI" header of 40 bytes with the rate at byte 22, then the 8-bit samples.
std::vector<uint8_t> BuildDigi(uint32_t rate, const std::vector<uint8_t>& samples);

// 8-bit unsigned mono samples of a sound the demo data uses: a square or noise burst that
// decays, `ms` long at `rate`. Deterministic.
std::vector<uint8_t> ToneSamples(int rate, int ms, int frequency, bool noise);
