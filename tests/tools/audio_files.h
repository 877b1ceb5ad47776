// Small sound files for the tool tests, written and read with libsndfile.
#pragma once

#include <sndfile.h>

#include <functional>
#include <string>
#include <vector>

namespace toolstest {

struct Audio {
  SF_INFO info{};
  std::vector<float> samples;  // interleaved
  float at(sf_count_t frame, int channel) const {
    return samples[static_cast<size_t>(frame * info.channels + channel)];
  }
};

// Writes `frames` frames; sample(frame, channel) gives each value.
void WriteAudio(const std::string& path, int format, int channels, int rate, sf_count_t frames,
                const std::function<float(sf_count_t, int)>& sample);

// A sine of `hz` at `amplitude` in every channel.
void WriteSine(const std::string& path, int format, int channels, int rate, sf_count_t frames,
               double hz, double amplitude);

Audio ReadAudio(const std::string& path);

}  // namespace toolstest
