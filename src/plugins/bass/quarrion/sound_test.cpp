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

}  // namespace
}  // namespace quarrion::bass
