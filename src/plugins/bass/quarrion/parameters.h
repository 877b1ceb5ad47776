// The effect's eleven controls: their table, the factory program values and
// the engine's single-precision reading of a control. The IDs here are shared
// by the engine, the program bank and the editor.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "framework/errors/error.h"
#include "framework/param/parameter.h"

namespace quarrion::bass {

enum ControlID : std::uint32_t {
  kSplitFrequency = 0,
  kSplitOrder = 1,
  kDivider = 2,
  kShape = 3,
  kThreshold = 4,
  kRatio = 5,
  kAttack = 6,
  kRelease = 7,
  kCompressionMix = 8,
  kBalance = 9,
  kMode = 10,
};

inline constexpr int kControlCount = 11;
// The framework's program selector, built from the factory program list.
inline constexpr std::uint32_t kProgramSelectorID = 11;
inline constexpr int kProgramCount = 4;
// Parameters outside the program bank: switching programs leaves them as
// they are, and a state saved before one of them existed loads with its
// default and everything else as saved. A new one takes the next free ID,
// joins outsideBankIDs (the registry takes them in that order after the
// controls, so it also takes the next LV2 port) and gets its builder in
// newOutsideBank.
//
// The soft bypass: a two-step toggle the host may drive as its own bypass.
inline constexpr std::uint32_t kBypassID = 12;
// The output trim, in dB: it scales the engine's output, not the dry input
// that Bypass fades to, so that Bypass compares the two at matched levels.
inline constexpr std::uint32_t kOutputID = 13;
inline constexpr double kOutputMinDb = -24;
inline constexpr double kOutputMaxDb = 24;
// Harmonics (percent of the generator's harmonics added to the bass path) and
// Listen (the bass path alone). Outside the programs, like Bypass: they
// adapt the sound to the speakers and to the listening, not the program.
inline constexpr std::uint32_t kHarmonicsID = 14;
inline constexpr std::uint32_t kListenID = 15;
inline constexpr std::array<std::uint32_t, 4> outsideBankIDs = {kBypassID, kOutputID, kHarmonicsID,
                                                                kListenID};

// The meters: read-only parameters the audio thread sets once per block,
// neither automatable nor saved. Levels in dBFS, the reduction in dB.
inline constexpr std::uint32_t kInputLevelID = 16;
inline constexpr std::uint32_t kOutputLevelID = 17;
inline constexpr std::uint32_t kGainReductionID = 18;

// The groups hosts show the parameters in, and the group of each control.
enum Group : std::int32_t {
  kGroupCrossover = 1,
  kGroupSubOctave = 2,
  kGroupCompressor = 3,
  kGroupOutput = 4,
};
inline constexpr std::array<std::string_view, 4> groupNames = {"Crossover", "Sub-octave",
                                                               "Compressor", "Output"};
inline constexpr std::array<std::int32_t, kControlCount> controlGroups = {
    kGroupCrossover,  kGroupCrossover,  kGroupSubOctave,  kGroupSubOctave,
    kGroupCompressor, kGroupCompressor, kGroupCompressor, kGroupCompressor,
    kGroupCompressor, kGroupOutput,     kGroupOutput,
};

// Values of the Mode control.
enum Mode : int {
  kModeStereo = 0,
  kModeMidOnly = 1,
  kModeLight = 2,
  kModeLightMidOnly = 3,
};

struct controlSpec {
  std::string_view name;
  std::string_view shortName;
  std::string_view unit;
  double min;
  double max;
  double curve;        // logarithmic curve factor; 0 is linear
  std::int32_t steps;  // 0 is continuous
};

inline constexpr std::array<controlSpec, kControlCount> controlSpecs = {{
    {"Split Frequency", "Split", "Hz", 20, 20000, 10000, 0},
    {"Split Order", "Order", "", 1, 32, 0, 31},
    {"Divider", "Divide", "%", 0, 100, 0, 0},
    {"Shape", "Shape", "%", 0, 100, 0, 0},
    {"Threshold", "Thresh", "dB", -60, 1, 0, 0},
    {"Ratio", "Ratio", "", 1, 1000, 1000, 0},
    {"Attack", "Attack", "µs", 1, 1000000, 1000000, 0},
    {"Release", "Release", "ms", 1, 10000, 10000, 0},
    {"Compression Mix", "Mix", "%", 0, 100, 0, 0},
    {"Balance", "Balance", "%", -100, 100, 0, 0},
    {"Mode", "Mode", "", 0, 3, 0, 3},
}};

// The factory programs by index.
inline constexpr std::array<std::string_view, kProgramCount> programNames = {
    "Default", "Crossover Only", "Try this", "Mid only"};

inline constexpr std::array<std::string_view, 4> modeNames = {"Stereo", "Mid only", "Light",
                                                              "Light Mid Only"};

// Four programs of eleven plain values in control-ID order; program 0 also
// gives every control its default.
inline constexpr std::array<double, kProgramCount* kControlCount> factoryValues = {
    70,   3, 50, 50, -20, 6, 50,  50,  50, 0, 3,  // Default
    1000, 1, 0,  0,  0,   1, 50,  50,  0,  0, 0,  // Crossover Only
    100,  3, 30, 0,  -10, 2, 100, 200, 50, 0, 3,  // Try this
    80,   4, 60, 5,  -15, 4, 60,  300, 70, 5, 1,  // Mid only
};

// The plain value of a control as the engine and the editor's captions see
// it, computed in single precision. No clamping and no step rounding.
float releaseValue(const controlSpec& spec, double normalized);

// Builds control `id` from its table row, with its default from program 0.
std::shared_ptr<tessel::param::Parameter> newControl(std::uint32_t id, const controlSpec& spec);

// The parameter outside the program bank with this ID (one of
// outsideBankIDs), or null:
// - Bypass: "Off" or "On", automatable, flagged as the bypass;
// - Output: -24 to +24 dB, default 0 dB, automatable;
// - Harmonics: 0 to 100 %, default 0 %, automatable, in the Sub-octave group;
// - Listen: "Off" or "On", default Off, automatable.
// Each in the Output group unless said otherwise.
std::shared_ptr<tessel::param::Parameter> newOutsideBank(std::uint32_t id);

// Meter `id` (kInputLevelID, kOutputLevelID, kGainReductionID).
std::shared_ptr<tessel::param::Parameter> newMeter(std::uint32_t id);

// The texts of Split Order (twice the Butterworth order, the slope of the
// Linkwitz-Riley branches) and of Ratio ("1 : 4", "1 : oo").
std::string formatOrder(double plain);
tessel::Result<double> parseOrder(std::string_view text);
std::string formatRatio(double plain);
tessel::Result<double> parseRatio(std::string_view text);

// Rounds half to even, as the engine reads stepped controls.
int roundHalfEven(double x);

}  // namespace quarrion::bass
