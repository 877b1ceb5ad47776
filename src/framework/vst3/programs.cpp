/*
 * Builds the selector parameter from a provider's program list and switches programs when the
 * controller or the host chooses one. Each switch goes through switchNow, which makes the switch
 * counter odd, applies the program, moves the selector and makes the counter even again. A
 * controller's choice gets there directly while processing is off, and otherwise through the
 * selection word, which applyPending empties on the audio thread. A switch that may not wait and
 * cannot begin is parked in the deferred word. Names are read from a published snapshot that
 * watchNames can replace, while the accepted list keeps the IDs and the count fixed.
 */
#include "framework/vst3/programs.h"

#include <cmath>
#include <limits>

#include "framework/format/text.h"
#include "framework/param/builder.h"
#include "framework/param/errors.h"
#include "framework/param/flags.h"
#include "framework/param/registry.h"
#include "framework/vst3/backoff.h"

namespace tessel::plugin {

namespace {

// Bits 0..30. The list size is capped at the int32_t maximum, so even the last index + 1 is at
// most 0x7fffffff and never touches the running bit.
constexpr uint32_t pendingMask = ~programsRunning;

// A list the host can be shown: every name present and non-empty.
bool namesUsable(const programNames& names) {
  for (const std::string& n : names) {
    if (n.empty()) return false;
  }
  return true;
}

std::string formatCurrent(const Published<const programNames>& names, double p) {
  auto current = names.Read();
  // The range is checked before the cast, which would be undefined for a NaN or a huge value. With
  // four names 3.9 gives the last one, -0.5 truncates to the first, and 4 or -1 gives "Unknown".
  if (std::isfinite(p) && p > -1 && p < static_cast<double>(current->size())) {
    const auto i = static_cast<int64_t>(p);  // toward zero
    if (i >= 0) return (*current)[static_cast<size_t>(i)];
  }
  return "Unknown";
}

Result<double> parseCurrent(const Published<const programNames>& names, std::string_view t) {
  auto current = names.Read();
  for (size_t i = 0; i < current->size(); ++i) {
    // The first match wins, ignoring case, so of two programs with the same name the text always
    // selects the lower index.
    if (format::EqualFold(t, (*current)[i])) return static_cast<double>(i);
  }
  return Fail(param::WithDetail(param::ErrUnknownOption(), t));
}

}  // namespace

factoryPrograms::factoryPrograms(FactoryProgramList list,
                                 std::shared_ptr<param::Parameter> parameter,
                                 std::shared_ptr<Published<const programNames>> names,
                                 std::function<void(int32_t)> apply)
    : names(std::move(names)),
      list_(std::move(list)),
      parameter_(std::move(parameter)),
      apply(std::move(apply)) {}

std::pair<std::string, bool> factoryPrograms::currentName(int32_t index) const {
  if (index < 0 || index >= count()) return {std::string(), false};
  auto current = names->Read();
  // The index is checked against the fixed count first and then against the snapshot just read,
  // because the two sizes come from different objects.
  if (static_cast<size_t>(index) >= current->size()) return {"Unknown", true};
  return {(*current)[static_cast<size_t>(index)], true};
}

std::pair<int32_t, bool> factoryPrograms::index(double normalized) const {
  if (!std::isfinite(normalized)) return {0, false};
  // Denormalize clamps to the selector's range, which is 0..count-1.
  const double p = std::trunc(parameter_->Denormalize(normalized));
  // Written as a negation so that a NaN also lands here. The result is still ok, with program 0,
  // because the input itself was finite.
  if (!(p >= 0 && p <= std::numeric_limits<int32_t>::max())) return {0, true};
  return {static_cast<int32_t>(p), true};
}

Error factoryPrograms::selectFromController(double normalized, bool* appliedNow, bool mayWait) {
  if (appliedNow != nullptr) *appliedNow = false;
  const auto [i, ok] = index(normalized);
  if (!ok) return ErrInvalidArgument();
  // A failed exchange reloads s, so each round decides again from the current running bit. Program
  // 2 chosen while running is stored as 0x80000003.
  uint32_t s = selection.load();
  for (;;) {
    if (s & programsRunning) {
      // Processing runs: the next block applies it (replacing any earlier
      // pending choice).
      if (selection.compare_exchange_weak(s, programsRunning | (static_cast<uint32_t>(i) + 1))) {
        return Error();
      }
    } else if (selection.compare_exchange_weak(s, 0)) {
      // The choice is newer than any host selection left for a later block.
      deferred.store(0);
      // Reached only after the exchange found the running bit clear. That exchange also removed
      // any older pending choice, which could otherwise be applied later over this newer one.
      const bool applied = switchNow(i, mayWait);
      if (appliedNow != nullptr) *appliedNow = applied;
      return Error();
    }
  }
}

bool factoryPrograms::isCurrent(int32_t i) const {
  return static_cast<double>(i) == std::trunc(parameter_->GetPlain());
}

bool factoryPrograms::beginSwitch(bool mayWait) {
  backoff wait;
  for (;;) {
    // A waiting caller doesn't touch the counter while a hold is in place, so it doesn't keep
    // making the counter odd under a state call.
    if (!mayWait || stateCalls.load() == 0) {
      uint64_t s = switches.load();
      // Announced before looking for a hold: a hold that begins now sees
      // the switch and waits for it; one that began earlier is seen here.
      if ((s & 1) == 0 && switches.compare_exchange_strong(s, s + 1)) {
        if (stateCalls.load() == 0) return true;
        // A hold arrived first, so the announcement is taken back. The counter has then moved by
        // two although nothing was switched; it must become even, or the hold's constructor would
        // wait forever.
        switches.fetch_add(1);
      }
    }
    if (!mayWait) return false;
    wait.pause();
  }
}

bool factoryPrograms::applyIndex(int32_t i) { return switchNow(i, true); }

bool factoryPrograms::switchNow(int32_t i, bool mayWait) {
  if (isCurrent(i)) return false;
  if (!beginSwitch(mayWait)) {
    // There is one slot, so a later switch that cannot begin replaces an earlier one. The index is
    // stored + 1 because 0 means none.
    deferred.store(static_cast<uint32_t>(i) + 1);
    return false;
  }
  // The switch this one waited for may have chosen the same program.
  const bool switched = !isCurrent(i);
  if (switched) {
    // The selector moves only after the program is applied, so isCurrent doesn't report the new
    // program while its values are still being written.
    apply(i);
    parameter_->SetPlain(i);
  }
  // Runs even when the second check found nothing to do; an odd counter left behind would block
  // all later switches.
  switches.fetch_add(1);
  return switched;
}

factoryPrograms::switchHold::switchHold(factoryPrograms& p) : p_(p) {
  // Counted before looking at the switch counter, the reverse of beginSwitch's order, so at least
  // one side sees the other. It is a count and not a flag, so holds may overlap.
  p_.stateCalls.fetch_add(1);
  // At most one switch, already under way.
  waitFor([this] { return (p_.switches.load() & 1) == 0; });
}

factoryPrograms::switchHold::~switchHold() { p_.stateCalls.fetch_sub(1); }

bool factoryPrograms::applyPending(std::span<const process::ParameterChange> changes) {
  // Both words stay as they are, so a block after the hold finds the same work.
  if (stateCalls.load() != 0) return false;
  bool switched = false;
  if (uint32_t d = deferred.load(); d != 0 && deferred.compare_exchange_strong(d, 0)) {
    // The host's own selection in this block is newer than one deferred
    // from an earlier block.
    bool hostSelects = false;
    for (const process::ParameterChange& c : changes) {
      hostSelects = hostSelects || (c.ParamID == list_.ParameterID && index(c.Value).second);
    }
    if (!hostSelects) switched = switchOnAudioThread(static_cast<int32_t>(d - 1));
  }

  uint32_t s = selection.load();
  const uint32_t pending = s & pendingMask;
  if (pending == 0) return switched;
  bool otherSelected = false;
  for (const process::ParameterChange& c : changes) {
    if (c.ParamID != list_.ParameterID) continue;
    const auto [i, ok] = index(c.Value);
    if (!ok) continue;
    if (static_cast<uint32_t>(i) + 1 == pending) {
      // The block's own change applies that program.
      selection.compare_exchange_strong(s, s & programsRunning);
      return switched;
    }
    otherSelected = true;
  }
  // When the host chose another program in this block, the controller's
  // choice waits for a later block.
  if (otherSelected) return switched;
  // The word is emptied before the switch. If the exchange fails because the choice or the running
  // bit changed, nothing is applied here and the word keeps its content.
  if (selection.compare_exchange_strong(s, s & programsRunning)) {
    switched = switchOnAudioThread(static_cast<int32_t>(pending - 1)) || switched;
  }
  return switched;
}

bool factoryPrograms::ApplyHostSelection(double normalized) {
  const auto [i, ok] = index(normalized);
  return ok && switchOnAudioThread(i);
}

void factoryPrograms::setRunning(bool running) {
  if (running) {
    selection.fetch_or(programsRunning);
  } else {
    selection.fetch_and(pendingMask);
  }
}

// Call after setRunning(false); with the bit still set, a choice made afterwards would go into the
// word again. The deferred host selection goes first, so the controller's choice is the one that
// remains.
bool factoryPrograms::applyLeftOver(bool mayWait) {
  bool switched = false;
  if (const uint32_t d = deferred.exchange(0); d != 0)
    switched = switchNow(static_cast<int32_t>(d - 1), mayWait);
  uint32_t s = selection.load();
  while ((s & pendingMask) != 0) {
    if (selection.compare_exchange_weak(s, s & programsRunning)) {
      // A successful exchange leaves s unchanged, so it still holds the pending index + 1 that was
      // just removed from the word.
      switched = switchNow(static_cast<int32_t>((s & pendingMask) - 1), mayWait) || switched;
      break;
    }
  }
  return switched;
}

void factoryPrograms::dropPending() {
  selection.fetch_and(programsRunning);
  deferred.store(0);
}

void factoryPrograms::stateLoaded() {
  dropPending();
  refresh();
}

void factoryPrograms::refresh() const {
  if (refresh_) refresh_();
}

Result<std::shared_ptr<factoryPrograms>> newFactoryPrograms(FactoryProgramProvider& provider,
                                                            param::Registry* registry) {
  FactoryProgramList list = provider.FactoryPrograms();
  // The default index check also rejects an empty list, since 0 >= 0.
  if (registry == nullptr || list.ID < 0 || list.Name.empty() ||
      list.Names.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()) ||
      list.DefaultIndex < 0 || static_cast<size_t>(list.DefaultIndex) >= list.Names.size()) {
    return Fail(Wrap("invalid factory program list", ErrInvalidArgument()));
  }
  programNames copied(list.Names.begin(), list.Names.end());
  std::vector<param::ChoiceOption> options;
  options.reserve(copied.size());
  for (size_t i = 0; i < copied.size(); ++i) {
    if (copied[i].empty()) {
      return Fail(
          Wrap("empty name for factory program " + std::to_string(i), ErrInvalidArgument()));
    }
    options.push_back({static_cast<double>(i), copied[i], {}});
  }
  // The accepted list gets its own copy here, before the next statement moves the names into the
  // published snapshot.
  list.Names = copied;
  auto names = std::make_shared<Published<const programNames>>(
      std::make_unique<const programNames>(std::move(copied)));

  param::Builder b = param::Choice(list.ParameterID, "Program", std::move(options));
  b.Default(list.DefaultIndex).AddFlags(param::IsProgramChange);
  // The lambdas share ownership of the snapshot holder, so text conversion doesn't depend on the
  // factoryPrograms object's lifetime. Other providers keep the conversion of the choice
  // parameter.
  if (dynamic_cast<ProgramListChangeProcessor*>(&provider) != nullptr) {
    // The names can change: text conversion follows the current ones.
    b.Formatter([names](double p) { return formatCurrent(*names, p); },
                [names](std::string_view t) { return parseCurrent(*names, t); });
  }
  // A one-program list has an empty range; it is usable all the same.
  std::shared_ptr<param::Parameter> parameter = b.TryBuild().param;
  if (Error err = registry->Add(parameter)) {
    return Fail(Wrap("register factory program parameter", err));
  }
  // The provider is captured by reference and must outlive the returned object's last switch.
  return std::make_shared<factoryPrograms>(
      std::move(list), std::move(parameter), std::move(names),
      [&provider](int32_t i) { provider.ApplyFactoryProgram(i); });
}

void watchNames(factoryPrograms& programs, ProgramListChangeProcessor& provider,
                std::function<void(int32_t)> changed) {
  factoryPrograms* p = &programs;
  // Both this closure and the notifier given to the provider hold plain pointers, so programs and
  // provider must be alive whenever either is called.
  programs.refresh_ = [p, &provider, changed = std::move(changed)] {
    FactoryProgramList list = provider.FactoryPrograms();
    const FactoryProgramList& accepted = p->list();
    // IDs and size are compared with the list accepted at creation, since the selector's range and
    // the host's view were built from it. Any mismatch keeps the old names.
    if (list.ID != accepted.ID || list.ParameterID != accepted.ParameterID ||
        list.Names.size() != accepted.Names.size() || !namesUsable(list.Names)) {
      return;
    }
    {
      auto current = p->names->Read();
      if (*current == list.Names) return;
    }
    // Published before the callback, so a host that reads the names from inside it gets the new
    // ones.
    p->names->Publish(std::make_unique<const programNames>(list.Names));
    if (changed) changed(list.ID);
  };
  provider.SetProgramListChangeNotifier([p] { p->refresh(); });
}

void setProgramsRunning(factoryPrograms& programs, bool running) { programs.setRunning(running); }

void programsStateLoaded(factoryPrograms& programs) { programs.stateLoaded(); }

Error checkGroups(const std::vector<ParameterGroup>& groups) {
  for (size_t i = 0; i < groups.size(); ++i) {
    bool usable = groups[i].ID > 0 && !groups[i].Name.empty();
    // Only earlier groups are compared, so the second of two equal IDs is reported: IDs 1, 2, 1
    // fail at index 2.
    for (size_t j = 0; j < i && usable; ++j) usable = groups[j].ID != groups[i].ID;
    if (!usable) return Wrap("invalid parameter group " + std::to_string(i), ErrInvalidArgument());
  }
  return Error();
}

}  // namespace tessel::plugin
