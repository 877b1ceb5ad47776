// The sound as a musician hears it, rendered through the processor in host
// blocks: the stereo image, silence, the mean of the signal, the sub-octave
// after a note and on a noise floor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <numbers>
#include <utility>
#include <vector>

#include "framework/process/context.h"
#include "plugins/bass/quarrion/processor.h"
#include "support/signal.h"

namespace quarrion::bass {
namespace {

using testhost::Amplitude;
using testhost::Sine;

constexpr std::size_t kBlock = 512;

struct Take {
  std::vector<float> left, right;
};

// A processor at `rate` playing factory program `program`, some controls
// (or other parameters) set to plain values.
std::unique_ptr<processor> Playing(
    double rate, int program, std::initializer_list<std::pair<std::uint32_t, double>> plain = {}) {
  auto p = newProcessor();
  EXPECT_FALSE(p->Initialize(rate, static_cast<std::int32_t>(kBlock)));
  EXPECT_FALSE(p->SetActive(true));
  for (int c = 0; c < kControlCount; ++c)
    p->Controls()[c]->SetPlain(factoryValues[program * kControlCount + c]);
  for (auto [id, v] : plain) p->GetParameters()->Get(id)->SetPlain(v);
  return p;
}

Take Render(processor& p, std::vector<float> left, std::vector<float> right) {
  Take out{std::vector<float>(left.size()), std::vector<float>(left.size())};
  for (std::size_t at = 0; at < left.size(); at += kBlock) {
    const std::size_t n = std::min(kBlock, left.size() - at);
    tessel::process::Context ctx(tessel::process::ContextSpec{
        .maxBlockSize = static_cast<std::int32_t>(kBlock), .params = p.GetParameters()});
    const tessel::process::Samples in[2] = {{left.data() + at, n}, {right.data() + at, n}};
    const tessel::process::Samples outs[2] = {{out.left.data() + at, n},
                                              {out.right.data() + at, n}};
    ctx.Input = in;
    ctx.Output = outs;
    ctx.SetNumSamples(static_cast<std::int32_t>(n));
    p.ProcessAudio(ctx);
  }
  return out;
}

double Decibels(double ratio) { return 20 * std::log10(ratio); }

// A tone on one side stays on that side, in every mode, at every Split
// Order and rate: at least 30 dB down on the other side, and at its own
// level on its own. (Light Mid Only once put a 1 kHz tone on the left out on
// the right at odd orders, and leaked it 17 to 26 dB down at even ones.)
TEST(StereoImage, AToneOnOneSideStaysThere) {
  for (double rate : {48000.0, 96000.0}) {
    for (int mode = 0; mode < 4; ++mode) {
      for (int order = 1; order <= 6; ++order) {
        SCOPED_TRACE(testing::Message()
                     << rate << " Hz, mode " << mode << ", Split Order " << 2 * order);
        const auto n = static_cast<std::size_t>(rate / 4);
        const std::vector<float> quiet(n, 0.0f);
        for (auto [frequency, onLeft] : {std::pair{1000.0, true}, std::pair{3000.0, false}}) {
          const std::vector<float> tone = Sine(frequency, 0.25, rate, n);
          auto p = Playing(rate, 0, {{kMode, mode}, {kSplitOrder, order}});
          const Take out = onLeft ? Render(*p, tone, quiet) : Render(*p, quiet, tone);
          const double own = Amplitude(onLeft ? out.left : out.right, frequency, rate, n / 2);
          const double other = Amplitude(onLeft ? out.right : out.left, frequency, rate, n / 2);
          EXPECT_NEAR(own, 0.25, 0.01) << frequency << " Hz";
          EXPECT_GT(Decibels(own / other), 30) << frequency << " Hz";
        }
      }
    }
  }
}

// A plucked-style note of whole cycles with 10 ms raised-cosine ends, added
// into `v` at `at`; returns where it ends.
std::size_t AddNote(std::vector<float>& v, std::size_t at, double frequency, double amplitude,
                    int cycles, double rate) {
  const auto n = static_cast<std::size_t>(std::llround(cycles * rate / frequency));
  for (std::size_t i = 0; i < n && at + i < v.size(); ++i) {
    const double t = i / rate, left = (n - i) / rate;
    double envelope = amplitude * std::exp(-t);
    if (t < 0.01) envelope *= 0.5 - 0.5 * std::cos(std::numbers::pi * t / 0.01);
    if (left < 0.01) envelope *= 0.5 - 0.5 * std::cos(std::numbers::pi * left / 0.01);
    v[at + i] += static_cast<float>(envelope * std::sin(2 * std::numbers::pi * frequency * t));
  }
  return at + n;
}

// White noise of the given RMS level in dBFS, added into `v`.
void AddNoise(std::vector<float>& v, double dbfs, std::uint32_t seed) {
  const double half = std::pow(10, dbfs / 20) * std::sqrt(3.0);  // uniform: RMS = half / sqrt 3
  for (float& x : v) {
    seed = seed * 1664525u + 1013904223u;
    x += static_cast<float>(half * (static_cast<double>(seed >> 8) / (1 << 24) * 2 - 1));
  }
}

double Rms(const std::vector<float>& v, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(v[i]) * v[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

double Largest(const Take& t, std::size_t from) {
  double m = 0;
  for (std::size_t i = from; i < t.left.size(); ++i)
    m = std::max(
        {m, static_cast<double>(std::fabs(t.left[i])), static_cast<double>(std::fabs(t.right[i]))});
  return m;
}

// Silence in is silence out in every program and mode, from the start and
// after a note: no more than 1e-4 once 200 ms of silence have passed. (The
// sub-octave's square wave once stood still in silence, and its constant
// part came out as DC: 0.26 to 0.55 under the default program.)
TEST(Silence, StaysSilentInEveryProgramAndMode) {
  constexpr double rate = 48000;
  for (int program = 0; program < kProgramCount; ++program) {
    for (int mode = 0; mode < 4; ++mode) {
      SCOPED_TRACE(testing::Message() << "program " << program << ", mode " << mode);
      const std::vector<float> quiet(static_cast<std::size_t>(rate), 0.0f);
      auto fromStart = Playing(rate, program, {{kMode, mode}});
      EXPECT_LE(Largest(Render(*fromStart, quiet, quiet), static_cast<std::size_t>(rate / 5)),
                1e-4);
      std::vector<float> left(static_cast<std::size_t>(2 * rate), 0.0f), right = left;
      const std::size_t end = AddNote(left, 0, 55, 0.5, 55, rate);
      AddNote(right, 0, 55, 0.3, 55, rate);
      auto afterNote = Playing(rate, program, {{kMode, mode}});
      EXPECT_LE(Largest(Render(*afterNote, left, right), end + static_cast<std::size_t>(rate / 5)),
                1e-4);
    }
  }
}

// A bass line with gaps carries no DC: the mean over each note and the gap
// after it (whole cycles of the note, so that the input's own mean is
// small) stays below 5e-4 in every program and mode. (It once reached 0.046
// under the default program: the square wave's constant part and the
// compressor's gain on a lopsided wave both leave offsets.)
TEST(BassLine, CarriesNoDcOverANoteAndTheGapAfterIt) {
  constexpr double rate = 48000;
  const double frequencies[] = {41.2, 55, 73.4, 49, 61.7, 41.2, 98, 36.7};
  const double amplitudes[] = {0.5, 0.3, 0.4, 0.1, 0.03, 0.5, 0.2, 0.3};
  std::vector<float> left(static_cast<std::size_t>(8 * rate), 0.0f);
  std::vector<std::pair<std::size_t, std::size_t>> notes;
  std::size_t at = 0;
  for (int k = 0; k < 8; ++k) {
    const int cycles = static_cast<int>(frequencies[k] / 2);  // about half a second
    const std::size_t end = AddNote(left, at, frequencies[k], amplitudes[k], cycles, rate);
    const std::size_t gap = end + static_cast<std::size_t>(0.3 * rate);
    notes.push_back({at, gap});
    at = gap;
  }
  left.resize(at);
  std::vector<float> right(left.size());
  for (std::size_t i = 0; i < left.size(); ++i) right[i] = 0.9f * left[i];
  for (int program = 0; program < kProgramCount; ++program) {
    for (int mode = 0; mode < 4; ++mode) {
      SCOPED_TRACE(testing::Message() << "program " << program << ", mode " << mode);
      auto p = Playing(rate, program, {{kMode, mode}});
      const Take out = Render(*p, left, right);
      for (const auto* side : {&out.left, &out.right}) {
        for (auto [from, to] : notes) {
          double sum = 0;
          for (std::size_t i = from; i < to; ++i) sum += (*side)[i];
          EXPECT_LT(std::fabs(sum / static_cast<double>(to - from)), 5e-4) << "note at " << from;
        }
      }
    }
  }
}

// After a note the sub-octave stops with it: 100 ms after the end of a loud
// 55 Hz note the output has fallen 45 dB, and on a noise floor 70 dB down
// the output is that noise and no square wave. (The square wave once kept
// switching at full level for about 0.3 s on the tail and on any noise, and
// then froze into a constant.)
TEST(SubOctave, StopsWithTheNoteAndStaysOffANoiseFloor) {
  constexpr double rate = 48000;
  for (bool noise : {false, true}) {
    SCOPED_TRACE(noise ? "on a -70 dBFS noise floor" : "in silence");
    std::vector<float> in(static_cast<std::size_t>(3 * rate), 0.0f);
    const std::size_t end = AddNote(in, 0, 55, 0.5, 55, rate);
    if (noise) AddNoise(in, -70, 5);
    auto p = Playing(rate, 0);
    const Take out = Render(*p, in, in);
    const auto at = [&](double seconds) { return end + static_cast<std::size_t>(seconds * rate); };
    const double during = Rms(out.left, end / 2, end);
    EXPECT_GT(during, 0.1);
    EXPECT_LT(Decibels(Rms(out.left, at(0.1), at(0.2)) / during), -45);
    // The noise alone, well after the note: at its own level (it passes in
    // the high band), and nothing at the half of 55 Hz.
    const double floor = Rms(out.left, at(0.5), out.left.size());
    EXPECT_LT(Decibels(floor), noise ? -65 : -100);
    EXPECT_LT(Decibels(Amplitude(out.left, 27.5, rate, at(0.5))), -90);
  }
}

// While notes play the sub-octave keeps the level it has always had, from
// loud notes to quiet ones. The figures are those of the engine before the
// sub-octave learned to stop with the note (dBFS of the half-frequency
// component on the left, for a tone on the left).
TEST(SubOctave, KeepsItsLevelWhileNotesPlay) {
  struct Case {
    int program;
    double frequency, dbfs;
    double sub;  // dBFS
  };
  constexpr double rate = 48000;
  for (const Case& c :
       {Case{0, 55, -6, -12.6}, Case{0, 41.2, -20, -10.6}, Case{0, 73.4, -30, -10.4},
        Case{0, 55, -40, -10.3}, Case{0, 30.9, -30, -10.2}, Case{2, 55, -6, -22.2},
        Case{2, 41.2, -20, -35.1}, Case{3, 55, -6, -15.2}, Case{3, 41.2, -40, -25.6}}) {
    SCOPED_TRACE(testing::Message() << "program " << c.program << ", " << c.frequency << " Hz at "
                                    << c.dbfs << " dBFS");
    const auto n = static_cast<std::size_t>(1.5 * rate);
    auto p = Playing(rate, c.program);
    const Take out =
        Render(*p, Sine(c.frequency, std::pow(10, c.dbfs / 20), rate, n), std::vector<float>(n));
    EXPECT_NEAR(Decibels(Amplitude(out.left, c.frequency / 2, rate, n / 3)), c.sub, 1);
  }
}

// Output scales the processed sound by its gain, in every mode, from the
// first block (a trim set before the first block does not glide in); the
// dry input that Bypass fades to is not trimmed.
TEST(Output, TrimsTheProcessedSoundAndNotTheBypassedInput) {
  constexpr double rate = 48000;
  const auto n = static_cast<std::size_t>(rate / 2);
  std::vector<float> left(n, 0.0f), right(n, 0.0f);
  AddNote(left, 0, 55, 0.3, 27, rate);
  AddNote(right, 0, 73.4, 0.2, 36, rate);
  const std::vector<float> high = Sine(1500, 0.1, rate, n);
  for (std::size_t i = 0; i < n; ++i) left[i] += high[i];
  for (int mode = 0; mode < 4; ++mode) {
    auto plain = Playing(rate, 0, {{kMode, mode}});
    const Take reference = Render(*plain, left, right);
    for (double db : {6.0, -24.0}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", Output " << db << " dB");
      auto trimmed = Playing(rate, 0, {{kMode, mode}, {kOutputID, db}});
      const Take out = Render(*trimmed, left, right);
      const double gain = std::pow(10, db / 20);
      for (std::size_t i = 0; i < n; ++i) {
        ASSERT_NEAR(out.left[i], gain * reference.left[i], 1e-6 * gain) << i;
        ASSERT_NEAR(out.right[i], gain * reference.right[i], 1e-6 * gain) << i;
      }
    }
  }
  // Once Bypass has faded to the input, the input itself, whatever the trim.
  auto bypassed = Playing(rate, 0, {{kOutputID, 6}});
  bypassed->GetParameters()->Get(kBypassID)->SetPlain(1);
  const Take out = Render(*bypassed, left, right);
  const auto faded = static_cast<std::size_t>(0.01 * rate);
  for (std::size_t i = faded; i < n; ++i) {
    ASSERT_EQ(out.left[i], left[i]) << i;
    ASSERT_EQ(out.right[i], right[i]) << i;
  }
}

// Bypassed from the first block (as a host that sets Bypass between the
// activation and the first block does): the input from the first sample,
// with no fade in from the engine, whatever the trim.
TEST(Bypass, FromTheFirstBlockPlaysTheInputFromTheFirstSample) {
  constexpr double rate = 48000;
  const auto n = static_cast<std::size_t>(rate / 4);
  std::vector<float> left = Sine(55, 0.5, rate, n), right = Sine(1800, 0.2, rate, n);
  auto p = Playing(rate, 0, {{kBypassID, 1}, {kOutputID, 6}});
  const Take out = Render(*p, left, right);
  EXPECT_EQ(out.left, left);
  EXPECT_EQ(out.right, right);
}

// A move of Output glides over 20 ms, as the controls do: the gain against
// the untrimmed sound moves smoothly and steadily to its new value.
TEST(Output, GlidesToANewValue) {
  constexpr double rate = 48000;
  const auto n = static_cast<std::size_t>(rate / 2);
  const std::vector<float> tone = Sine(1500, 0.2, rate, n);
  auto plain = Playing(rate, 1);
  const Take reference = Render(*plain, tone, tone);
  auto moved = Playing(rate, 1);
  const std::size_t at = 10 * kBlock;
  Take out = Render(*moved, std::vector<float>(tone.begin(), tone.begin() + at),
                    std::vector<float>(tone.begin(), tone.begin() + at));
  moved->GetParameters()->Get(kOutputID)->SetPlain(-24);
  const Take rest = Render(*moved, std::vector<float>(tone.begin() + at, tone.end()),
                           std::vector<float>(tone.begin() + at, tone.end()));
  out.left.insert(out.left.end(), rest.left.begin(), rest.left.end());
  const double target = std::pow(10, -24 / 20.0);
  const std::size_t glide = static_cast<std::size_t>(0.02 * rate);
  // The steepest a 24 dB glide of 20 ms along its cubic gets, in gain per
  // sample: 1.5 times its mean slope in dB, at a gain of 1.
  const double steepest = 1.5 * 24 / static_cast<double>(glide) * std::log(10.0) / 20;
  double last = 1;
  std::size_t lastAt = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::fabs(reference.left[i]) < 0.05) continue;  // a clear ratio only
    const double gain = out.left[i] / reference.left[i];
    if (i < at) {
      ASSERT_NEAR(gain, 1, 1e-6) << i;
    } else if (i >= at + glide) {
      ASSERT_NEAR(gain, target, 1e-6) << i;
    } else {
      ASSERT_LE(gain, last + 1e-6) << i;
      ASSERT_LT(last - gain, 1.05 * steepest * static_cast<double>(i - lastAt)) << i;
    }
    last = gain;
    lastAt = i;
  }
}

}  // namespace
}  // namespace quarrion::bass
