// The factory program list of an instance: the plug-in's fixed list of
// programs, published to the host through IUnitInfo, and the program-selector
// parameter built from it.
//
// A program chosen from the controller is applied at once while audio
// processing is off. While it runs, the choice is handed to the audio thread
// through the `selection` word and applied at the start of the next block
// (or when processing stops first), so the plug-in's ApplyFactoryProgram
// never races the audio thread:
//
//   bit 31 (programsRunning)  audio processing is running
//   bits 0..30                pending program index + 1 (0: none)
//
// The word changes only by compare-and-swap or atomic AND/OR, so the
// controller thread and the audio thread never both apply one selection.
//
// A switch writes many values one by one (the controls, the plug-in's
// program slots, the selector), so no other switch and no state save or
// load may see one half done, whichever threads they run on (a host may
// switch processing off on the audio thread or on a thread of its own
// while its UI thread chooses programs):
//   - a switch begins only by turning `switches` from even to odd with a
//     compare-and-swap and ends by making it even again, so two switches
//     never overlap, and a save can tell that one overlapped it and try
//     again;
//   - a state call may hold switches off (switchHold); the hold waits only
//     for a switch already under way. Loads always hold; saves hold only
//     when switches keep overlapping them;
//   - the audio thread never waits: a switch of its own that finds another
//     one under way or a hold is left for a later block (`deferred`).
//     Other threads wait (without spinning) for their turn.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "framework/errors/error.h"
#include "framework/param/parameter.h"
#include "framework/plugin/processor.h"
#include "framework/plugin/published.h"
#include "framework/process/parameter_change.h"
#include "framework/vst3/program_handover.h"

namespace tessel::param {
class Registry;
}

namespace tessel::plugin {

inline constexpr uint32_t programsRunning = 0x80000000u;

using programNames = std::vector<std::string>;

class factoryPrograms final : public process::ProgramHandOver {
 public:
  // Use newFactoryPrograms.
  factoryPrograms(FactoryProgramList list, std::shared_ptr<param::Parameter> parameter,
                  std::shared_ptr<Published<const programNames>> names,
                  std::function<void(int32_t)> apply);

  // The list as accepted at creation (its names are the creation's copy).
  const FactoryProgramList& list() const { return list_; }
  // The program count, fixed for the instance's life.
  int32_t count() const { return static_cast<int32_t>(list_.Names.size()); }
  param::Parameter& parameter() const { return *parameter_; }
  // The current name of program `index` ("Unknown" when the current names
  // are fewer); nothing for an index outside the list. Any thread.
  std::pair<std::string, bool> currentName(int32_t index) const;

  // The program a selector value names: the selector's plain value truncated
  // toward zero; not ok for NaN or infinity.
  std::pair<int32_t, bool> index(double normalized) const;
  // Controller thread (setParamNormalized of the selector). *appliedNow
  // (when given) tells whether the program was switched on this thread.
  // `mayWait` is false on a thread that also processes: a switch that
  // would have to wait for its turn is left for later (deferred) instead.
  Error selectFromController(double normalized, bool* appliedNow = nullptr, bool mayWait = true);
  // Applies program `index` now, unless it is already the current one;
  // waits for a switch under way or a state call's hold. True when it
  // switched. Not on the audio thread (see switchOnAudioThread).
  bool applyIndex(int32_t index);
  // Audio thread, once per block after its changes are collected: a host
  // selection deferred from an earlier block (unless this block selects a
  // program itself), then a choice from the controller. Reads the selection
  // word once. True when it switched. Nothing while a state call holds
  // switches off.
  bool applyPending(std::span<const process::ParameterChange> changes);

  // Even while no switch is writing values; changes with every switch.
  uint64_t switchCount() const { return switches.load(); }
  // The host selection left for a later block, index + 1 (0: none; tests).
  uint32_t deferredWord() const { return deferred.load(); }
  // Main thread, around a state call: no switch runs on the audio thread
  // while one is alive (those due are deferred); the constructor waits for
  // a switch under way.
  class switchHold {
   public:
    explicit switchHold(factoryPrograms& p);
    ~switchHold();
    switchHold(const switchHold&) = delete;
    switchHold& operator=(const switchHold&) = delete;

   private:
    factoryPrograms& p_;
  };

  // setProcessing: set before the processing flag goes on, cleared after it
  // goes off.
  void setRunning(bool running);
  // setProcessing(false), once no process call is under way: switches to
  // what was left for the next block (a deferred host selection, then a
  // controller's choice), on the calling thread, so that later edits go to
  // the program chosen. With `mayWait` false (the audio thread) a switch
  // that would have to wait stays deferred. True when it switched.
  bool applyLeftOver(bool mayWait = true);
  // After a successful component state load, still under its switchHold:
  // the pending program and any deferred host selection are dropped (the
  // running bit stays); the loaded selector names the program.
  void dropPending();
  // After a successful component state load: dropPending, then the names
  // are re-read.
  void stateLoaded();
  // Re-reads the names, if watchNames installed a refresh.
  void refresh() const;
  // The selection word (tests).
  uint32_t selectionWord() const { return selection.load(); }

  // process::ProgramHandOver
  uint32_t ProgramParameterID() const override { return list_.ParameterID; }
  bool ApplyPending(std::span<const process::ParameterChange> changes) override {
    return applyPending(changes);
  }
  bool ApplyHostSelection(double normalized) override;
  Error SelectFromController(double normalized) override {
    return selectFromController(normalized);
  }

 private:
  friend void watchNames(factoryPrograms&, ProgramListChangeProcessor&,
                         std::function<void(int32_t)>);

  // Audio thread: switches now, or, while a state call holds switches off
  // or another switch is under way, leaves the switch for a later block.
  // True when it switched.
  bool switchOnAudioThread(int32_t index) { return switchNow(index, false); }
  // Apply and move the selector as the only switch under way; without
  // `mayWait`, a switch that cannot begin at once is deferred.
  bool switchNow(int32_t index, bool mayWait);
  // Turns `switches` odd for this thread alone, with no hold in place:
  // waits for that with `mayWait`, else gives up at once (false).
  bool beginSwitch(bool mayWait);
  bool isCurrent(int32_t index) const;

  // Shared with the selector's formatter and parser when names can change.
  std::shared_ptr<Published<const programNames>> names;
  std::function<void()> refresh_;
  FactoryProgramList list_;
  std::shared_ptr<param::Parameter> parameter_;
  std::function<void(int32_t)> apply;
  std::atomic<uint32_t> selection{0};
  std::atomic<uint64_t> switches{0};
  std::atomic<uint32_t> stateCalls{0};
  std::atomic<uint32_t> deferred{0};
};

// Instance creation, for a processor that offers factory programs: checks
// the list, builds the selector ("Program", a list flagged as program
// change) and adds it to the registry. An error aborts the creation.
Result<std::shared_ptr<factoryPrograms>> newFactoryPrograms(FactoryProgramProvider& provider,
                                                            param::Registry* registry);

// Instance creation, for a provider whose names can change: hands it the
// notifier that re-reads the names; `changed(listID)` tells the host.
void watchNames(factoryPrograms& programs, ProgramListChangeProcessor& provider,
                std::function<void(int32_t)> changed);

// Hooks of the component (see the methods above).
void setProgramsRunning(factoryPrograms& programs, bool running);

// A processor's parameter groups are usable when every ID is above the
// root's and unique and every name is set; the first group that is not fails
// with "invalid parameter group %d: %w" (its index, ErrInvalidArgument).
Error checkGroups(const std::vector<ParameterGroup>& groups);
void programsStateLoaded(factoryPrograms& programs);

}  // namespace tessel::plugin
