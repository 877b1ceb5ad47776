// The bass engine: settings derived from the controls, the per-channel
// filter and divider state, and the per-sample processing.
#pragma once

#include <array>
#include <cstddef>

#include "internal/linkwitzriley/cut.h"
#include "plugins/bass/quarrion/bypass.h"
#include "plugins/bass/quarrion/harmonics.h"
#include "plugins/bass/quarrion/meters.h"
#include "plugins/bass/quarrion/parameters.h"
#include "plugins/bass/quarrion/trim.h"

namespace quarrion::bass {

// The square wave of the sub-octave sounds while the low band carries a
// note: in full while its peak level is at least kNoteFull (-45 dBFS), not at
// all below kNoteFloor (-60 dBFS), which keeps it off a noise floor and ends
// it with the note. The peak level falls to half in kNoteReleaseSeconds,
// long enough to bridge the half cycles of the lowest notes.
inline constexpr double kNoteFull = 0.005623413251903491;  // -45 dBFS
inline constexpr double kNoteFloor = 0.001;                // -60 dBFS
inline constexpr double kNoteReleaseSeconds = 0.005;

// The bass path ends in a DC blocker, a first-order high-pass this low: a
// square wave cut off inside its cycle, and the compressor's gain riding on
// a lopsided wave, leave offsets that are no sound but eat headroom. At
// 7 Hz it settles within tens of milliseconds and takes less than 1 dB off
// the lowest sub-octaves (15 Hz, under a low B).
inline constexpr double kDcBlockHz = 7;

// One first-order DC blocker: its last input and output.
struct dcBlocker {
  double in = 0;
  double out = 0;
};

// Values derived from the controls; see configure.
struct settings {
  double frequency = 0;  // crossover frequency, Hz
  int order = 0;         // Butterworth order of each cut; 0 = never configured
  int mode = 0;
  std::array<double, 2> divider{};  // [sub-octave, low band]
  std::array<double, 2> shape{};    // [square wave, low band]
  std::array<double, 2> mix{};      // [compressed, uncompressed]
  std::array<double, 2> balance{};  // [bass path, high band]
  double sign = 0;                  // +1 for even orders, -1 for odd
  double threshold = 0;             // linear amplitude
  double exponent = 0;              // 1/ratio - 1
  double attack = 0;                // per-sample rise fraction
  double release = 0;               // per-sample decay factor
  double makeup = 0;                // gain below the threshold
  double noteRelease = 0;           // per-sample decay of channel::noteLevel
  double dcPole = 0;                // the DC blocker's feedback
  // The harmonics generator's weight (Harmonics), and Listen: at 1 the bass
  // path alone, at unit gain. `balance` then holds the listening gains;
  // `highGain` is always Balance's own high-band gain.
  double harmonics = 0;
  double listen = 0;
  double highGain = 0;
};

// The gains [bass path, high band] of `balance` with Listen at `listen`
// (0 to 1, on its way there): at 1 the bass path at unit gain and no high
// band. At 0 `balance` exactly.
inline std::array<double, 2> listening(const std::array<double, 2>& balance, double listen) {
  return {balance[0] + (1 - balance[0]) * listen, balance[1] * (1 - listen)};
}

// The controls outside the program bank that the engine reads besides the
// eleven: Harmonics in percent, and Listen.
struct extraControls {
  double harmonics = 0;
  bool listen = false;
  bool operator==(const extraControls&) const = default;
};

struct channel {
  // [1] is the first cut of each branch, [0] the second.
  std::array<linkwitzriley::Cut, 2> low{};
  std::array<linkwitzriley::Cut, 2> high{};
  float polarity = 1;  // sign of the last low-band sample
  float phase = 1;     // the divider's square wave
  // The peak level of the low band, which lets the square wave sound while
  // a note does (steady.h).
  double noteLevel = 0;
  // The bass path's DC blocker.
  dcBlocker dc;
  double peak = 0;  // compressor envelope
  // The compressor's anchor (see gainLaw in dsp.cpp): 1/a for an envelope a
  // (0 for none), a^exponent, and the exponent it was taken for.
  double anchorScale = 0;
  double anchorGain = 0;
  double anchorExponent = 0;
  harmonicGenerator harmonic;
};

// A move of the controls under way (glide.h): the continuous values glide
// along a cubic from where they were, at the slope they had, to their
// targets, with zero slope at the end; a change of Mode or Split Order
// cross-fades from the channels to `incoming`, which run the new structure
// until the fade ends. Idle while no control moves.
struct motion {
  // log frequency, divider, shape, mix, balance (high-band gain), threshold
  // in dB, exponent, harmonics, listen.
  static constexpr int kValues = 9;
  bool active = false;
  std::array<double, kValues> from{}, slope{}, to{};
  // Samples of the glide done, and in all (the frequency's is its own).
  int at = 0, length = 0, frequencyLength = 0;
  // The structure the channels run, and the one `incoming` runs.
  int mode = 0, order = 0;
  int nextMode = 0, nextOrder = 0;
  int fadeAt = 0, fadeLength = 0;  // no fade while fadeLength is 0
  // sin((2i + 1)π / 2N) of the pole pairs of the channels' order and of the
  // incoming one, for redesigning moving cuts.
  std::array<double, linkwitzriley::Cut::kMaxSections> poles{}, nextPoles{};
  // Whether the cuts are in the form that moves (glide.cpp), and the
  // frequency they were designed for before.
  bool plain = false;
  double designFrequency = 0;
  std::array<channel, 2> incoming{};
};

struct bassState;

// The renderer of the constant path (steady.h) for one instruction set.
using steadyRenderer = void (*)(bassState& state, const float* inLeft, const float* inRight,
                                float* outLeft, float* outRight, std::size_t n);

// The constant path built for the baseline instruction set, and the fastest
// build this processor can run: the one for AVX2 with fused multiply-adds
// where it has both, else the baseline's. The two differ in rounding only:
// a fused multiply-add rounds once where the baseline rounds twice.
steadyRenderer baselineSteadyRenderer();
steadyRenderer fastestSteadyRenderer();

// The live engine state. Filters and time constants are designed for `rate`,
// the sample rate the processor was initialised with; a new rate comes with
// a new state, so everything is derived afresh. Its settings are always those
// of the current controls; while `moving` is active the renderer is still on
// its way there.
struct bassState : settings {
  explicit bassState(double sampleRate)
      : rate(sampleRate), steady(fastestSteadyRenderer()), bypass(sampleRate), trim(sampleRate) {
    for (channel& ch : channels) ch.harmonic.Design(rate);
  }

  std::array<double, kControlCount> normalized{};
  extraControls extras;
  // Stereo modes: left, right. Mid modes: mid, and the side's cuts.
  std::array<channel, 2> channels{};
  double rate;
  motion moving;
  // Chosen when the state is made, so that rendering looks nothing up.
  steadyRenderer steady;
  bypassFade bypass;
  outputTrim trim;
  meterBallistics meters;
};

// Brings the state up to date with the controls' normalized values. Nothing
// happens while no control moved. The first call designs everything; after
// it the settings become the targets of a move that render glides towards
// (glide.h).
void configure(bassState& state, const std::array<double, kControlCount>& normalized,
               const extraControls& extras = {});

// Processes n frames. Inputs are read before outputs are written, so the
// buffers may alias (in-place processing).
void render(bassState& state, const float* inLeft, const float* inRight, float* outLeft,
            float* outRight, std::size_t n);

// One signal through the crossover, divider, harmonics, shaper, compressor
// and balance.
// `odd` is the mid modes' variant of the light high band.
double enhance(const settings& s, channel& ch, bool light, bool odd, double input);

// The compressor's gain for one envelope of one channel: envelope^exponent
// at or above the threshold, else makeup. Keeps an anchor in the channel.
double compressorGain(const settings& s, channel& ch, double envelope);

// The side signal in the mid modes: a plain crossover on channel 1's cuts,
// of the same structure as the mid's (`light` as in enhance), so that the two
// stay in phase and decode back to the side they came from.
double side(const settings& s, channel& ch, bool light, double input);

}  // namespace quarrion::bass
