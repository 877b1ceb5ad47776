// Renders through the built Quarrion bundle (label audio). A module that
// cannot render fails them.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>

#include "audio_files.h"
#include "render/spectrum.h"
#include "run.h"

namespace toolstest {
namespace {

namespace fs = std::filesystem;

const std::string kTool = QUARRION_RENDER_PATH;
// Empty when the tree builds no Quarrion module; REQUIRE_MODULE turns that into a failure before
// the tool is started.
const std::string kBundle = QUARRION_BUNDLE_PATH;

// Takes a copy, so that the bundle can be put in front of the arguments of the test.
Outcome render(std::vector<std::string> args) {
  args.insert(args.begin(), {"--bundle", kBundle});
  return Execute(kTool, args);
}

// A macro because ASSERT returns from the function it stands in: inside a helper it would end the
// helper and let the test run on.
#define REQUIRE_MODULE() ASSERT_FALSE(kBundle.empty()) << "this tree builds no Quarrion module"

// The octave below 55 Hz is 27.5 Hz, inside the band from 26 to 29 Hz. The input must be nearly
// empty there, below -60 dB, so that a level 30 dB higher in the output can come from the plug-in
// and not from the source tone.
TEST(QuarrionRender, DefaultProgramAddsTheSubOctave) {
  REQUIRE_MODULE();
  TempDir dir;
  WriteSine(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, 44100 * 2, 55, 0.5);
  const Outcome r = render({dir / "in.wav", dir / "out.wav"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Audio in = ReadAudio(dir / "in.wav");
  const Audio out = ReadAudio(dir / "out.wav");
  ASSERT_EQ(out.info.frames, in.info.frames);
  // Add wants each channel as an array of its own, so the frames are taken apart first. Finish
  // comes after the last Add and before any level is read.
  auto spectrum = [](const Audio& a) {
    quarrion::render::Spectrum s(a.info.samplerate);
    std::vector<float> l, rr;
    for (sf_count_t i = 0; i < a.info.frames; ++i) {
      l.push_back(a.at(i, 0));
      rr.push_back(a.at(i, 1));
    }
    s.Add(l.data(), rr.data(), l.size());
    s.Finish();
    return s;
  };
  const auto sin = spectrum(in), sout = spectrum(out);
  EXPECT_LT(sin.LevelDb(26, 29), -60);
  EXPECT_GT(sout.LevelDb(26, 29), sin.LevelDb(26, 29) + 30) << "no sub-octave at 27.5 Hz";
}

TEST(QuarrionRender, BlockSizeDoesNotChangeTheResult) {
  REQUIRE_MODULE();
  TempDir dir;
  // 30011 frames are no multiple of 37, 512 or 4096, so those sizes end on a partial block (37
  // leaves 4 frames), and 65536 holds the whole file at once. The factor c + 1 gives the channels
  // different tones, so mixing them up would show.
  WriteAudio(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, 30011,
             [](sf_count_t i, int c) {
               return static_cast<float>(0.4 * std::sin(0.0073 * static_cast<double>(i) * (c + 1)) +
                                         0.1 * std::sin(0.9 * static_cast<double>(i)));
             });
  std::optional<Audio> first;
  for (const char* block : {"1", "37", "512", "4096", "65536"}) {
    const Outcome r =
        render({"--block", block, "--set", "Ratio=1 : 4", dir / "in.wav", dir / "out.wav"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Audio out = ReadAudio(dir / "out.wav");
    if (!first) {
      // The run with one-frame blocks is the reference for the others. Its samples are moved away,
      // so the comparison below must be skipped for it.
      first = std::move(out);
      continue;
    }
    ASSERT_EQ(out.samples.size(), first->samples.size());
    for (size_t i = 0; i < out.samples.size(); ++i) {
      // Exact equality, without a tolerance: the size of the block may not even change the
      // rounding.
      ASSERT_EQ(out.samples[i], first->samples[i]) << "block " << block << " sample " << i;
    }
  }
}

TEST(QuarrionRender, SettingsReachTheAudio) {
  REQUIRE_MODULE();
  TempDir dir;
  // A 30 Hz tone lies far below the 70 Hz split. Balance +100 % keeps only
  // the high band, so in Stereo mode (the full crossover) it all but vanishes.
  WriteSine(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, 44100, 30, 0.5);
  auto rms = [&](const std::vector<std::string>& sets) {
    std::vector<std::string> args = sets;
    args.insert(args.end(), {dir / "in.wav", dir / "out.wav"});
    const Outcome r = render(args);
    // EXPECT and not ASSERT, since the lambda returns a value and ASSERT needs a function
    // returning void.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const Audio out = ReadAudio(dir / "out.wav");
    double energy = 0;
    // The first half is left out so that the filters settling at the start do not count: of 44100
    // frames the last 22050 are averaged.
    const sf_count_t half = out.info.frames / 2;
    for (sf_count_t i = half; i < out.info.frames; ++i) energy += out.at(i, 0) * out.at(i, 0);
    return std::sqrt(energy / static_cast<double>(out.info.frames - half));
  };
  const double bass = rms({"--set", "Mode=Stereo"});
  const double highs = rms({"--set", "Mode=Stereo", "--set", "Balance=100"});
  EXPECT_GT(bass, 0.1);
  EXPECT_LT(highs, 0.02) << "bass path at Balance 0 %: " << bass;
}

TEST(QuarrionRender, ClippingInAnIntegerFileIsCountedAndFloatKeepsThePeaks) {
  REQUIRE_MODULE();
  TempDir dir;
  WriteSine(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 48000, 60, 0.9);
  // A low threshold gives a makeup gain that drives the bass far beyond full scale.
  const std::vector<std::string> loud = {"--set", "Threshold=-60 dB", dir / "in.wav"};
  // Both runs start from the same settings and input, so the float file shows what the integer
  // file had to clip.
  std::vector<std::string> floatArgs = loud, intArgs = loud;
  floatArgs.insert(floatArgs.begin(), "--float");
  floatArgs.push_back(dir / "float.wav");
  intArgs.push_back(dir / "int.wav");

  const Outcome f = render(floatArgs);
  ASSERT_EQ(f.exitCode, 0) << f.err;
  // Samples beyond full scale are no reason for a message when the file can hold them.
  EXPECT_EQ(f.err, "");
  const Audio kept = ReadAudio(dir / "float.wav");
  EXPECT_EQ(kept.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
  long long over = 0;
  float peak = 0;
  for (float v : kept.samples) {
    // The comparison adds 0 or 1. A sample at exactly full scale is not counted as clipped.
    over += std::fabs(v) > 1.0f;
    peak = std::max(peak, std::fabs(v));
  }
  ASSERT_GT(over, 0) << "the setting no longer goes beyond full scale";

  // The integer file is written all the same, and the message says how much
  // it clipped, by how much, and what keeps it.
  const Outcome i = render(intArgs);
  ASSERT_EQ(i.exitCode, 0) << i.err;
  EXPECT_TRUE(fs::exists(dir / "int.wav"));
  // Count and peak are taken from the float render, so the test does not depend on fixed numbers:
  // a peak of 4.0, for example, would read +12.0 dBFS.
  char expected[256];
  std::snprintf(expected, sizeof expected,
                "quarrion-render: %s: %lld samples clipped at full scale (peak %+.1f dBFS); "
                "write floating-point samples with --float to keep them\n",
                (dir / "int.wav").c_str(), over, 20 * std::log10(peak));
  EXPECT_EQ(i.err, expected);

  // A type that holds only integers is refused with --float, before rendering.
  const Outcome flac = render({"--float", dir / "in.wav", dir / "out.flac"});
  EXPECT_EQ(flac.exitCode, 1);
  EXPECT_NE(flac.err.find("holds no floating-point samples"), std::string::npos) << flac.err;
  EXPECT_FALSE(fs::exists(dir / "out.flac"));
}

TEST(QuarrionDemo, WritesBassLineRenderAndSpectrum) {
  REQUIRE_MODULE();
  TempDir dir;
  const Outcome r = render({"--demo", dir / "demo"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("rendered through \"Default\": " + dir / "demo/out.wav"), std::string::npos)
      << r.out;
  for (const char* name : {"in.wav", "out.wav", "spectrum.png"}) {
    EXPECT_TRUE(fs::exists(dir / ("demo/" + std::string(name)))) << name;
  }
  // On failure cairo returns a surface in an error state, not null, so the status can be asked and
  // the surface destroyed in either case.
  cairo_surface_t* png = cairo_image_surface_create_from_png((dir / "demo/spectrum.png").c_str());
  EXPECT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(png);
}

}  // namespace
}  // namespace toolstest
