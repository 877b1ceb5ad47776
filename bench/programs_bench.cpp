// Cost of program switches on the audio thread (the bank's Select through
// the framework's program list) and of saving the bank's block while the
// audio thread is idle.
#include <benchmark/benchmark.h>

#include "framework/state/io.h"
#include "framework/vst3/programs.h"
#include "plugins/bass/quarrion/processor.h"

namespace quarrion::bass {
namespace {

struct instance {
  instance() : p(newProcessor()) {
    auto made = tessel::plugin::newFactoryPrograms(*p, p->GetParameters());
    if (made) programs = *made;
    (void)p->Initialize(44100, 512);
  }
  std::unique_ptr<processor> p;
  std::shared_ptr<tessel::plugin::factoryPrograms> programs;
};

// A host automation point of the selector that switches program.
void BM_HostProgramSwitch(benchmark::State& st) {
  instance in;
  if (!in.programs) st.SkipWithError("no program list");
  int next = 1;
  for (auto _ : st) {
    in.programs->ApplyHostSelection(next / 3.0);
    next = (next + 1) % kProgramCount;
  }
}
BENCHMARK(BM_HostProgramSwitch);

// A controller choice handed to the next block.
void BM_PendingProgramSwitch(benchmark::State& st) {
  instance in;
  if (!in.programs) st.SkipWithError("no program list");
  in.programs->setRunning(true);
  int next = 1;
  for (auto _ : st) {
    (void)in.programs->selectFromController(next / 3.0);
    in.programs->applyPending({});
    next = (next + 1) % kProgramCount;
  }
}
BENCHMARK(BM_PendingProgramSwitch);

// A block without a pending choice: the per-block cost of the hand-over.
void BM_BlockWithoutPendingProgram(benchmark::State& st) {
  instance in;
  if (!in.programs) st.SkipWithError("no program list");
  in.programs->setRunning(true);
  for (auto _ : st) in.programs->applyPending({});
}
BENCHMARK(BM_BlockWithoutPendingProgram);

void BM_SaveBankBlock(benchmark::State& st) {
  instance in;
  for (auto _ : st) {
    tessel::state::BufferWriter w;
    benchmark::DoNotOptimize(in.p->SaveCustomState(w));
    benchmark::DoNotOptimize(w.Bytes().data());
  }
}
BENCHMARK(BM_SaveBankBlock);

}  // namespace
}  // namespace quarrion::bass
