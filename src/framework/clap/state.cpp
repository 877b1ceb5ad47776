// Instance's state: the framework's state stream over the processor's
// registry (with its custom block), byte for byte what the other formats
// save, through the host's streams. Main thread, while the audio thread may
// be processing.
#include <optional>
#include <thread>

#include "framework/clap/instance.h"
#include "framework/param/parameter.h"
#include "framework/param/registry.h"
#include "framework/plugin/state_processor.h"
#include "framework/state/manager.h"

namespace tessel::clap {

namespace {

// Saves that a program switch overlapped before one holds switches off.
constexpr int kOptimisticSaves = 4;
// The most a state may bring: the parameter values and the largest custom
// block.
constexpr uint64_t kMaxStateSize = state::maxCustomStateSize + (1u << 20);
constexpr uint64_t kReadChunk = 64 * 1024;

state::Manager managerOf(param::Registry* registry, plugin::StatefulProcessor* stateful) {
  state::Manager m(registry);
  if (stateful != nullptr) {
    m.SetCustomSaveFunc([stateful](state::Writer& w) { return stateful->SaveCustomState(w); });
    m.SetCustomLoadFunc([stateful](state::Reader& r) { return stateful->LoadCustomState(r); });
  }
  return m;
}

// Holds the audio thread's program switches off while it lives; waits only
// for one already under way.
class switchHold {
 public:
  switchHold(std::atomic<int32_t>& calls, std::atomic<uint64_t>& switches) : calls_(calls) {
    calls_.fetch_add(1);
    while (switches.load() & 1) std::this_thread::yield();
  }
  ~switchHold() { calls_.fetch_sub(1); }

 private:
  std::atomic<int32_t>& calls_;
};

// Writes everything, a host's short writes included.
bool writeAll(const ::clap::ostream& s, const std::vector<uint8_t>& bytes) {
  if (s.write == nullptr) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const int64_t n = s.write(&s, bytes.data() + done, bytes.size() - done);
    if (n <= 0 || static_cast<uint64_t>(n) > bytes.size() - done) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads to the end of the stream; nothing on an error or past the limit.
std::optional<std::vector<uint8_t>> readAll(const ::clap::istream& s) {
  if (s.read == nullptr) return std::nullopt;
  std::vector<uint8_t> bytes;
  for (;;) {
    const std::size_t at = bytes.size();
    bytes.resize(at + kReadChunk);
    const int64_t n = s.read(&s, bytes.data() + at, kReadChunk);
    if (n < 0 || static_cast<uint64_t>(n) > kReadChunk) return std::nullopt;
    bytes.resize(at + static_cast<std::size_t>(n));
    if (n == 0) return bytes;
    if (bytes.size() > kMaxStateSize) return std::nullopt;
  }
}

}  // namespace

bool Instance::Save(const ::clap::ostream& stream) {
  param::Registry* registry = processor_->GetParameters();
  if (registry == nullptr) return false;
  const state::Manager m = managerOf(registry, caps_.Stateful);
  auto save = [&m]() -> Result<std::vector<uint8_t>> {
    state::BufferWriter w;
    if (Error err = m.Save(w)) return Fail(err);
    return w.Take();
  };
  // One picture: never half of a program switch. A save that a switch
  // overlapped is made again; after a few, switches are held off for one.
  std::optional<Result<std::vector<uint8_t>>> bytes;
  for (int attempt = 0; attempt < kOptimisticSaves && !bytes; ++attempt) {
    const uint64_t before = switches_.load();
    if (before & 1) {
      std::this_thread::yield();
      continue;
    }
    Result<std::vector<uint8_t>> b = save();
    if (switches_.load() == before) bytes = std::move(b);
  }
  if (!bytes) {
    switchHold hold(stateCalls_, switches_);
    bytes = save();
  }
  if (!*bytes) {
    host_.Log(::clap::kLogError, name_ + ": save state: " + bytes->error().Message());
    return false;
  }
  return writeAll(stream, **bytes);
}

bool Instance::Load(const ::clap::istream& stream) {
  param::Registry* registry = processor_->GetParameters();
  if (registry == nullptr) return false;
  std::optional<std::vector<uint8_t>> bytes = readAll(stream);
  if (!bytes || bytes->empty()) return false;
  const state::Manager m = managerOf(registry, caps_.Stateful);
  {
    // The values, the selector among them, and the custom block are
    // written one after the other: no program switch may run in between.
    switchHold hold(stateCalls_, switches_);
    state::BytesReader r(*bytes);
    if (Error err = m.Load(r)) {
      host_.Log(::clap::kLogError, name_ + ": load state: " + err.Message());
      return false;
    }
    // The loaded selector names the program: a choice still waiting goes.
    deferred_.store(0);
  }
  if (caps_.ControllerParameters != nullptr) {
    for (const ParamEntry& e : params_)
      caps_.ControllerParameters->ControllerParameterChanged(e.param->ID, e.param->GetNormalized());
  }
  host_.RescanParams(::clap::kParamRescanValues);
  return true;
}

}  // namespace tessel::clap
