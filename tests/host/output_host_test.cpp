// The Output trim as a host meets it through the built module: an
// automatable control in decibels in the Output group, outside the
// programs, and states saved before it existed (a fixture of such a state's
// bytes, data/state_before_output.bin) loading with Output at 0 dB and
// everything else as saved.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "quarrion_instance.h"
#include "support/memory_stream.h"
#include "support/process_block.h"
#include "support/text.h"

namespace {

using vst3::kResultOk;

constexpr vst3::ParamID kOutput = 13;
constexpr vst3::ParamID kSelector = 11;
constexpr vst3::ParamID kThreshold = 4;
constexpr int32_t kOutputGroup = 4;

TEST(OutputHost, IsAnAutomatableTrimInDecibelsInTheOutputGroup) {
  quarriontest::Instance inst;
  ASSERT_TRUE(inst.Start(512));
  vst3::IEditController* c = inst.controller();
  bool found = false;
  for (int32_t i = 0; i < c->vtbl->getParameterCount(c); ++i) {
    vst3::ParameterInfo info{};
    ASSERT_EQ(c->vtbl->getParameterInfo(c, i, &info), kResultOk);
    if (info.id != kOutput) continue;
    found = true;
    EXPECT_EQ(testhost::Utf8(info.title), "Output");
    EXPECT_EQ(testhost::Utf8(info.units), "dB");
    EXPECT_EQ(info.stepCount, 0);
    EXPECT_EQ(info.defaultNormalizedValue, 0.5);
    EXPECT_EQ(info.unitId, kOutputGroup);
    // Automatable, and nothing else: the framework's own flags stay inside.
    EXPECT_EQ(info.flags, vst3::ParameterInfo::kCanAutomate);
  }
  ASSERT_TRUE(found);
  for (auto [normalized, text] : {std::pair{0.0, "-24.00"}, std::pair{0.5, "0.00"},
                                  std::pair{0.625, "6.00"}, std::pair{1.0, "24.00"}}) {
    vst3::String128 s{};
    ASSERT_EQ(c->vtbl->getParamStringByValue(c, kOutput, normalized, s), kResultOk);
    EXPECT_EQ(testhost::Utf8(s), text);
  }
  std::u16string minus24 = testhost::Utf16("-24");
  double n = -1;
  ASSERT_EQ(c->vtbl->getParamValueByString(c, kOutput, minus24.data(), &n), kResultOk);
  EXPECT_EQ(n, 0);
}

TEST(OutputHost, ProgramSwitchesLeaveIt) {
  quarriontest::Instance inst;
  ASSERT_TRUE(inst.Start(512));
  ASSERT_EQ(inst.Set(kOutput, 0.75), kResultOk);
  const double threshold = inst.Get(kThreshold);
  // While processing, a program chosen from the controller comes with the
  // next block.
  ASSERT_EQ(inst.Set(kSelector, 1.0 / 3), kResultOk);
  testhost::ProcessBlock block(512);
  ASSERT_EQ(inst.Process(block.get()), kResultOk);
  EXPECT_NE(inst.Get(kThreshold), threshold) << "the program switch did not happen";
  EXPECT_EQ(inst.Get(kOutput), 0.75);
}

// The parameter records (ID, normalized value) of a state stream.
std::map<uint32_t, double> recordsOf(const std::vector<uint8_t>& bytes) {
  constexpr std::size_t kCount = 6 + 4, kRecords = kCount + 4, kRecord = 12;
  int32_t count = 0;
  std::memcpy(&count, &bytes.at(kCount), 4);
  std::map<uint32_t, double> records;
  for (int32_t i = 0; i < count; ++i) {
    const std::size_t at = kRecords + static_cast<std::size_t>(i) * kRecord;
    uint32_t id = 0;
    double value = 0;
    std::memcpy(&id, &bytes.at(at), 4);
    std::memcpy(&value, &bytes.at(at + 4), 8);
    records[id] = value;
  }
  return records;
}

TEST(OutputHost, AStateSavedBeforeItExistedLoadsWithOutputAtZeroDecibels) {
  // Saved by the module before Output: Split Frequency, Threshold and Mode
  // edited, Bypass on.
  std::ifstream f(QUARRION_HOST_DATA_DIR "/state_before_output.bin", std::ios::binary);
  ASSERT_TRUE(f.good());
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)),
                                   std::istreambuf_iterator<char>());
  const std::map<uint32_t, double> saved = recordsOf(bytes);
  ASSERT_EQ(saved.size(), 13u);
  ASSERT_FALSE(saved.contains(kOutput));

  quarriontest::Instance loaded;
  ASSERT_TRUE(loaded.Start(512));
  ASSERT_EQ(loaded.Set(kOutput, 0.9), kResultOk);  // loading sets it back
  testhost::MemoryStream old(bytes);
  ASSERT_EQ(loaded.component()->vtbl->setState(loaded.component(), old.get()), kResultOk);
  EXPECT_EQ(loaded.Get(kOutput), 0.5);
  for (auto [id, value] : saved) EXPECT_EQ(loaded.Get(id), value) << "parameter " << id;
  EXPECT_EQ(loaded.Get(kThreshold), 0.25);

  // Saved again, the state is today's: every record as loaded, Output among
  // them.
  testhost::MemoryStream again;
  ASSERT_EQ(loaded.component()->vtbl->getState(loaded.component(), again.get()), kResultOk);
  std::map<uint32_t, double> now = recordsOf(again.Bytes());
  EXPECT_EQ(now.at(kOutput), 0.5);
  now.erase(kOutput);
  // And the parameters added after Output (Harmonics, Listen), at their
  // defaults.
  for (uint32_t id : {14u, 15u}) {
    EXPECT_EQ(now.at(id), 0) << "parameter " << id;
    now.erase(id);
  }
  EXPECT_EQ(now, saved);
}

}  // namespace
