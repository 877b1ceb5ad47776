/*
 * Builds interleaved float samples from a callback and stores them through libsndfile, or loads a
 * whole file back into memory, throwing std::runtime_error when the file cannot be opened.
 */
#include "audio_files.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace toolstest {

void WriteAudio(const std::string& path, int format, int channels, int rate, sf_count_t frames,
                const std::function<float(sf_count_t, int)>& sample) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  // A failed sf_open leaves no handle to ask, so the error text is fetched with a null one.
  if (f == nullptr) throw std::runtime_error("write " + path + ": " + sf_strerror(nullptr));
  std::vector<float> data(static_cast<size_t>(frames * channels));
  for (sf_count_t i = 0; i < frames; ++i) {
    // Frame i, channel c sits at i * channels + c: in stereo, frame 2 of channel 1 is element 5.
    for (int c = 0; c < channels; ++c) data[static_cast<size_t>(i * channels + c)] = sample(i, c);
  }
  sf_writef_float(f, data.data(), frames);
  sf_close(f);
}

void WriteSine(const std::string& path, int format, int channels, int rate, sf_count_t frames,
               double hz, double amplitude) {
  WriteAudio(path, format, channels, rate, frames, [&](sf_count_t i, int) {
    return static_cast<float>(amplitude *
                              std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
  });
}

Audio ReadAudio(const std::string& path) {
  Audio a;
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &a.info);
  if (f == nullptr) throw std::runtime_error("read " + path + ": " + sf_strerror(nullptr));
  a.samples.resize(static_cast<size_t>(a.info.frames * a.info.channels));
  // The count is in frames, so the buffer needs frames * channels floats.
  sf_readf_float(f, a.samples.data(), a.info.frames);
  sf_close(f);
  return a;
}

}  // namespace toolstest
