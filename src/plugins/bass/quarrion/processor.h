// The plug-in's processor: its controls and program bank, the engine state
// it publishes to the audio thread, and the counters that tell the editor
// about outside changes.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "framework/plugin/base_processor.h"
#include "framework/plugin/processor.h"
#include "framework/plugin/state_processor.h"
#include "internal/programbank/bank.h"
#include "plugins/bass/quarrion/dsp.h"
#include "plugins/bass/quarrion/parameters.h"

namespace quarrion::bass {

// The editor shows controls 0 to 9 as dials.
inline constexpr int kEditorDials = 10;

class processor final : public tessel::plugin::BaseProcessor,
                        public tessel::plugin::AutomationParameterProcessor,
                        public tessel::plugin::ControllerParameterProcessor,
                        public tessel::plugin::FactoryProgramProvider,
                        public tessel::plugin::StatefulProcessor,
                        public tessel::plugin::EditorProvider,
                        public tessel::plugin::ParameterGroupProvider {
 public:
  // Use newProcessor().
  processor();
  processor(const processor&) = delete;
  processor& operator=(const processor&) = delete;
  ~processor() override;

  // Main thread (initialize, processing setup). Publishes a fresh engine
  // state designed for `sampleRate`.
  tessel::Error Initialize(double sampleRate, std::int32_t maxBlockSize) override;
  // Main thread, never while processing. Activation restarts the engine.
  tessel::Error SetActive(bool active) override;
  // Audio thread: no allocation, no lock.
  void ProcessAudio(tessel::process::Context& ctx) override;
  std::int32_t GetLatencySamples() override { return 0; }
  // No tail is promised: how long the sound rings on after the input
  // stops depends on the settings (a release of up to 10 s, a split as low
  // as 20 Hz at a steep order).
  std::int32_t GetTailSamples() override { return -1; }

  // Audio thread.
  void AutomationParameterChanged(std::uint32_t id, double normalized) override;
  // Any thread that stores values from outside the audio path (the host's
  // edits, the editor's).
  void ControllerParameterChanged(std::uint32_t id, double normalized) override;

  // The program side (programs.cpp). FactoryPrograms: "Factory Programs"
  // with its four programs, selector ID 11. ApplyFactoryProgram runs on the
  // audio thread while processing, else on the main thread.
  tessel::plugin::FactoryProgramList FactoryPrograms() override;
  void ApplyFactoryProgram(std::int32_t index) override;
  // The bank's slots as the custom block of the state ("PB01"). Main thread.
  tessel::Error SaveCustomState(tessel::state::Writer& w) override;
  tessel::Error LoadCustomState(tessel::state::Reader& r) override;

  // Crossover, Sub-octave, Compressor and Output (kGroups), which the
  // parameters name in UnitID; the program selector stays at the root.
  std::vector<tessel::plugin::ParameterGroup> ParameterGroups() override;

  // Host UI thread, when the host asks for the editor: the one installed with
  // SetEditorFactory, or none.
  std::unique_ptr<tessel::plugin::EditorView> CreateEditor(
      const tessel::plugin::EditorContext& ctx) override;
  using EditorFactory = std::unique_ptr<tessel::plugin::EditorView> (*)(
      processor& p, const tessel::plugin::EditorContext& ctx);
  // Process-wide; set once while the module loads. The engine builds and
  // runs without an editor, so the editor library plugs in from outside.
  static void SetEditorFactory(EditorFactory factory);

  // Tells the editor that Split Frequency and Threshold may have changed
  // from outside (program switches, state loads).
  void invalidateEditorDials();

  // Read by the editor's timer: counter i moves when dial i's control was
  // set from outside the editor.
  std::uint64_t EditorWrites(int dial) const { return editorWrites[dial].load(); }

  const std::array<tessel::param::Parameter*, kControlCount>& Controls() const { return controls; }
  // Any thread: how many blocks had a sample above 0 dBFS at the input (0)
  // or the output (1).
  std::uint64_t Overs(int i) const { return overs[i].load(std::memory_order_relaxed); }
  programbank::Bank& ProgramBank() { return *bank; }
  // The state the audio thread works on (null before the first
  // initialisation). Only for inspection while no block is processed.
  const bassState* State() const { return state.load(std::memory_order_acquire); }

 private:
  friend std::unique_ptr<processor> newProcessor();

  void publish();
  void noteWrite(std::uint32_t id);
  bool bypassed() const { return bypass->GetNormalized() >= 0.5; }

  std::array<tessel::param::Parameter*, kControlCount> controls{};
  tessel::param::Parameter* bypass = nullptr;
  tessel::param::Parameter* output = nullptr;
  tessel::param::Parameter* harmonics = nullptr;
  tessel::param::Parameter* listen = nullptr;
  std::unique_ptr<programbank::Bank> bank;
  std::atomic<bassState*> state{nullptr};
  // The published state and the one it replaced. The previous one is kept
  // for one more generation: no process call overlaps a publication, but
  // a host that breaks that rule then still reads valid memory.
  std::unique_ptr<bassState> current;
  std::unique_ptr<bassState> previous;
  // The rate the engine designs for: 48000 until the host's first
  // processing setup.
  double rate = 48000;
  std::array<std::atomic<std::uint64_t>, kEditorDials> editorWrites{};
  // Input level, output level, gain reduction.
  std::array<tessel::param::Parameter*, 3> meters{};
  std::array<std::atomic<std::uint64_t>, 2> overs{};
};

// A complete processor: the eleven controls, Bypass, Output, Harmonics and
// Listen in the registry, the program bank with the factory values, no engine
// state yet. Throws when the registry refuses the controls.
std::unique_ptr<processor> newProcessor();

}  // namespace quarrion::bass
