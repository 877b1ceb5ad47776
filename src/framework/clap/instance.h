// One CLAP plug-in instance: the processor behind the host's plug-in record.
//
// Threads, as the host's calls are tagged:
//   main thread   init, destroy, activate, deactivate, on_main_thread, the
//                 ports, the parameters' info, values and texts, state, the
//                 editor, latency, render, remote controls; flush while
//                 inactive
//   audio thread  start/stop_processing, reset, process; flush while active
// The two meet only through atomics: parameter values are atomic words, the
// editor's edits reach the audio thread through a single-producer ring, and
// a program switch on the audio thread is held off while a state call runs
// on the main thread (and is counted, so a save can tell it overlapped one).
// Nothing on the audio thread allocates, locks or logs.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "clap/clap.h"
#include "framework/clap/host.h"
#include "framework/clap/served.h"
#include "framework/errors/error.h"
#include "framework/plugin/capabilities.h"
#include "framework/plugin/editor_parameters.h"
#include "framework/plugin/processor.h"

namespace tessel::param {
class Parameter;
}
namespace tessel::process {
class Context;
}

namespace tessel::clap {

class Gui;

// The largest piece the processor is prepared for, whatever the host
// announces; longer blocks are processed in pieces of this size.
inline constexpr uint32_t kMaxPiece = 65536;

// One parameter as the host sees it.
struct ParamEntry {
  param::Parameter* param = nullptr;
  uint32_t flags = 0;  // CLAP parameter flags
  double min = 0;
  double max = 1;
  std::string module;     // the group's name, or ""
  bool selector = false;  // the factory program selector
};

// A remote-controls page: up to eight parameters of one group.
struct Page {
  uint32_t id = 0;
  std::string section;
  std::string name;
  std::array<uint32_t, ::clap::kRemoteControlsCount> params{};
};

// An edit of the editor on its way to the host (gesture begin, value, end).
struct OutgoingEdit {
  uint16_t type = 0;
  uint32_t id = 0;
  double plain = 0;
};

// Single producer (the main thread), single consumer (process or flush,
// which never run at once). Full, it drops the newest edit.
class EditRing {
 public:
  bool Push(const OutgoingEdit& e);
  bool Pop(OutgoingEdit& e);

 private:
  static constexpr uint32_t kSize = 1024;
  std::array<OutgoingEdit, kSize> slots_{};
  std::atomic<uint32_t> head_{0};  // next to write (producer)
  std::atomic<uint32_t> tail_{0};  // next to read (consumer)
};

class Instance final : public plugin::EditorEditSink {
 public:
  // The factory's create_plugin: no host call is made here. Refuses a class
  // whose processor cannot be made.
  static Result<std::unique_ptr<Instance>> Create(const ServedClass& cls, const ::clap::host* host);
  ~Instance() override;
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // The record the host holds; plugin_data points back here.
  ::clap::plugin& Record() { return record_; }

  // --- lifecycle ---
  bool Init();
  bool Activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames);
  void Deactivate();
  bool StartProcessing();
  void StopProcessing();
  void Reset();
  int32_t Process(const ::clap::process& data);
  void OnMainThread();

  // --- audio ports ---
  uint32_t PortCount(bool input) const;
  bool PortInfo(uint32_t index, bool input, ::clap::audio_port_info& info) const;

  // --- params ---
  uint32_t ParamCount() const { return static_cast<uint32_t>(params_.size()); }
  bool ParamInfo(uint32_t index, ::clap::param_info& info) const;
  bool ParamValue(::clap::id id, double& out) const;
  bool ValueToText(::clap::id id, double value, char* out, uint32_t capacity) const;
  bool TextToValue(::clap::id id, const char* text, double& out) const;
  void Flush(const ::clap::input_events* in, const ::clap::output_events* out);

  // --- state ---
  bool Save(const ::clap::ostream& stream);
  bool Load(const ::clap::istream& stream);

  // --- latency, tail, render ---
  uint32_t Latency() const;
  uint32_t Tail() const;
  bool SetRenderMode(int32_t mode);

  // --- remote controls ---
  uint32_t PageCount() const { return static_cast<uint32_t>(pages_.size()); }
  bool PageInfo(uint32_t index, ::clap::remote_controls_page& page) const;

  // --- the editor ---
  Gui& Editor() { return *gui_; }
  bool HasEditor() const { return caps_.Editor != nullptr; }
  plugin::Capabilities& Caps() { return caps_; }
  const HostAccess& Host() const { return host_; }
  const std::string& Name() const { return name_; }
  bool Active() const { return active_; }

  // The editor's edits (EditorEditSink): values are stored at once and
  // reach the host at its next process or flush.
  Error BeginEdit(uint32_t id) override;
  Error PerformEdit(uint32_t id, double normalized) override;
  Error EndEdit(uint32_t id) override;

 private:
  Instance();
  const ParamEntry* entry(uint32_t id) const;
  // The events of one host list applied in time order; with `render`, the
  // block is rendered up to each change (process), else only applied
  // (flush).
  void applyEvents(const ::clap::input_events* in, const ::clap::output_events* out,
                   uint32_t frames, bool render);
  void applyGroup(const ::clap::input_events* in, uint32_t from, uint32_t to,
                  const ::clap::output_events* out, uint32_t time);
  void applyValue(const ::clap::event_param_value& e);
  // Switches to a program on the audio thread (or the main thread while
  // inactive) and tells the host the values it changed; false when held
  // off by a state call (it is then done at a later block) or not a change.
  bool switchProgram(int32_t index, const ::clap::output_events* out, uint32_t time);
  void sendEdits(const ::clap::output_events* out);
  // Read-only parameters the block changed, to the host at its last frame.
  void sendReadOnly(const ::clap::output_events* out, uint32_t frames);
  void renderRange(uint32_t start, uint32_t end);
  void silenceOutputs(const ::clap::process& data);

  ::clap::plugin record_{};
  HostAccess host_;
  std::string name_;
  std::unique_ptr<plugin::Processor> processor_;
  plugin::Capabilities caps_;
  std::vector<ParamEntry> params_;
  std::vector<Page> pages_;
  std::vector<int32_t> inputChannels_;   // per input port
  std::vector<int32_t> outputChannels_;  // per output port
  std::vector<std::string> inputNames_, outputNames_;

  // The factory programs, when the processor offers them.
  param::Parameter* selector_ = nullptr;
  int32_t programCount_ = 0;
  // Odd while a program switch writes its values.
  std::atomic<uint64_t> switches_{0};
  // State calls under way on the main thread: switches wait meanwhile.
  std::atomic<int32_t> stateCalls_{0};
  // A program (index + 1) left for a later block: held off by a state call,
  // or chosen in the editor while active.
  std::atomic<uint32_t> deferred_{0};
  std::vector<double> snapshot_;
  // The last value of each read-only parameter (a meter) the host was sent,
  // as bits; by parameter index.
  std::vector<uint64_t> sentReadOnly_;

  EditRing edits_;
  bool initialized_ = false;
  bool active_ = false;
  std::atomic<bool> processing_{false};
  double rate_ = 0;
  uint32_t piece_ = 0;
  uint32_t reportedLatency_ = 0;
  std::unique_ptr<process::Context> ctx_;
  // The host's channel pointers of the current block (stand-ins where the
  // host gave none): silence to read, a sink to write.
  std::vector<float*> inBase_, outBase_;
  std::vector<float> quiet_, sink_;

  // Last: goes first, while everything it may call back into still lives.
  std::unique_ptr<Gui> gui_;
};

}  // namespace tessel::clap
