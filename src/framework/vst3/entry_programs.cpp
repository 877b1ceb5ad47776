// Factory program list entry points (IUnitInfo). Host main thread; the names
// may be replaced by a refresh meanwhile, and are read as one consistent
// list.
#include <cstring>
#include <span>

#include "framework/vst3/boundary.h"
#include "framework/vst3/component.h"
#include "framework/vst3/entry_points.h"
#include "framework/vst3/helpers.h"
#include "framework/vst3/programs.h"
#include "framework/vst3/wrapper.h"

namespace tessel::plugin {

using vst3::kResultFalse;
using vst3::kResultOk;

namespace {

// Null covers two cases that callers treat alike: an instance without an impl, and an impl without
// a program list.
factoryPrograms* programsOf(const componentWrapper& w) {
  return w.impl() != nullptr ? w.impl()->programs() : nullptr;
}

// Pairs the bare pointer with the fixed String128 capacity, so that putUTF16 receives a bound. The
// caller must pass a buffer of at least kString128Size units.
std::span<char16_t> string128(vst3::char16* s) { return {s, vst3::kString128Size}; }

}  // namespace

int32_t FwUnitCount(Handle handle) {
  return withInstance("FwUnitCount", handle, 0, 0, [&](componentWrapper& w) -> int32_t {
    if (w.impl() == nullptr) return 0;
    const auto groups = static_cast<int32_t>(w.impl()->groups().size());
    // The root is counted only when there is something to report under it: a list and no groups
    // give 1, three groups give 4 with or without a list, and neither gives 0. FwUnitInfo has to
    // accept exactly the indexes below this count.
    return programsOf(w) != nullptr || groups > 0 ? 1 + groups : 0;
  });
}

vst3::tresult FwUnitInfo(Handle handle, int32_t index, vst3::UnitInfo* info) {
  return withInstance("FwUnitInfo", handle, kResultFalse, kResultFalse,
                      [&](componentWrapper& w) -> vst3::tresult {
                        componentImpl* impl = w.impl();
                        // All refusals in this function come before the first write, so a failed
                        // call leaves the host's record as it was.
                        if (impl == nullptr || info == nullptr || index < 0) return kResultFalse;
                        const auto& groups = impl->groups();
                        factoryPrograms* p = programsOf(w);
                        if (index == 0) {
                          // The same condition under which FwUnitCount answers 0, so the root
                          // exists in both functions or in neither.
                          if (p == nullptr && groups.empty()) return kResultFalse;
                          // The fields are filled one by one below; clearing the record first
                          // keeps old bytes of the host's buffer out of whatever they leave unset.
                          std::memset(info, 0, sizeof *info);
                          info->id = vst3::kRootUnitId;
                          info->parentUnitId = vst3::kNoParentUnitId;
                          putUTF16(string128(info->name), p != nullptr ? p->list().Name : "Root");
                          // The root is the only unit that refers to the program list. The ID
                          // comes from the same list() that FwFactoryProgramListInfo reports and
                          // FwFactoryProgramName compares against, which lets the host link the
                          // three answers.
                          info->programListId = p != nullptr ? p->list().ID : vst3::kNoProgramListId;
                          return kResultOk;
                        }
                        // The root takes index 0, so groups are shifted by one and the test is >
                        // rather than >=. With two groups, indexes 1 and 2 read groups[0] and
                        // groups[1], while 3 is refused.
                        if (static_cast<size_t>(index) > groups.size()) return kResultFalse;
                        const ParameterGroup& g = groups[static_cast<size_t>(index) - 1];
                        std::memset(info, 0, sizeof *info);
                        info->id = g.ID;
                        // Groups are reported flat: each one hangs directly below the root, with
                        // no nesting.
                        info->parentUnitId = vst3::kRootUnitId;
                        putUTF16(string128(info->name), g.Name);
                        info->programListId = vst3::kNoProgramListId;
                        return kResultOk;
                      });
}

int32_t FwFactoryProgramListCount(Handle handle) {
  return withInstance("FwFactoryProgramListCount", handle, 0, 0,
                      [&](componentWrapper& w) { return programsOf(w) != nullptr ? 1 : 0; });
}

vst3::tresult FwFactoryProgramListInfo(Handle handle, vst3::ProgramListInfo* info) {
  return withInstance("FwFactoryProgramListInfo", handle, kResultFalse, kResultFalse,
                      [&](componentWrapper& w) -> vst3::tresult {
                        factoryPrograms* p = programsOf(w);
                        if (p == nullptr || info == nullptr) return kResultFalse;
                        std::memset(info, 0, sizeof *info);
                        info->id = p->list().ID;
                        info->programCount = p->count();
                        putUTF16(string128(info->name), p->list().Name);
                        return kResultOk;
                      });
}

vst3::tresult FwFactoryProgramName(Handle handle, vst3::ProgramListID listID, int32_t index,
                                   vst3::char16* name) {
  return withInstance("FwFactoryProgramName", handle, kResultFalse, kResultFalse,
                      [&](componentWrapper& w) -> vst3::tresult {
                        factoryPrograms* p = programsOf(w);
                        // The null test has to stand first, because the ID comparison reads
                        // through p. An instance has at most one list, so any other ID is refused.
                        if (p == nullptr || name == nullptr || listID != p->list().ID) {
                          return kResultFalse;
                        }
                        // The index is passed on as the host gave it, with no range check here;
                        // currentName reports through ok whether it has a name, and a false ok
                        // leaves the host's buffer unwritten.
                        auto [text, ok] = p->currentName(index);
                        if (!ok) return kResultFalse;
                        putUTF16(string128(name), text);
                        return kResultOk;
                      });
}

}  // namespace tessel::plugin
