// One LV2 plug-in instance: the processor behind the host's ports.
//
// The host owns the ports. Control ports are read once at the start of each
// run (the engine glides between the values of consecutive runs); audio is
// processed in pieces of at most the block size prepared at activate, so a
// host that sends longer blocks than it announced (or announced none) gets
// them processed without anything allocated in run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/errors/error.h"
#include "framework/lv2/features.h"
#include "framework/lv2/ports.h"
#include "framework/plugin/plugin.h"
#include "framework/plugin/processor.h"

namespace tessel::process {
class Context;
}

namespace tessel::lv2 {

// The piece size when the host announces no block length.
inline constexpr int32_t kDefaultPiece = 4096;
// The largest piece prepared, whatever the host announces.
inline constexpr int32_t kMaxPiece = 65536;

class Instance {
 public:
  // Host thread of instantiate. Refuses a sample rate that is not positive
  // and finite, or a processor that cannot be made or initialised; the
  // reason goes to the host's log.
  static Result<std::unique_ptr<Instance>> Create(const plugin::Plugin& plugin, double sampleRate,
                                                  const HostFeatures& features);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // Any time, also between runs (audio thread class): a null pointer
  // disconnects the port.
  void Connect(uint32_t port, void* data);
  // Builds the block context and starts the processor. Called again without
  // a deactivate in between, it starts afresh.
  Error Activate();
  // Audio thread: no allocation, no lock. Before activate (or after
  // deactivate) it writes silence.
  void Run(uint32_t frames);
  Error Deactivate();

  const PortLayout& Layout() const { return layout_; }
  int32_t Piece() const { return piece_; }
  plugin::Processor& Processor() { return *processor_; }
  // Where activation failures go (the entry has no other way to say).
  const HostLog& Log() const { return log_; }
  const std::string& Name() const { return name_; }

 private:
  Instance() = default;
  void readControls();
  void writeOutputs();
  void silence(uint32_t frames);

  std::unique_ptr<plugin::Processor> processor_;
  plugin::AutomationParameterProcessor* automation_ = nullptr;
  PortLayout layout_;
  HostLog log_;
  std::string name_;
  double rate_ = 0;
  int32_t piece_ = kDefaultPiece;
  bool active_ = false;

  // Connected buffers by port index.
  std::vector<float*> ports_;
  // The last value read from each control port (by control), as bits, so
  // that an unchanged port costs one compare.
  std::vector<uint32_t> seen_;
  std::unique_ptr<process::Context> ctx_;
  // Stand-ins for unconnected audio ports: silence to read, a sink to write.
  std::vector<float> quiet_;
  std::vector<float> sink_;
};

}  // namespace tessel::lv2
