// The IUnitInfo table of the component object: the root unit carrying the
// factory program list, and a unit under it for each parameter group. Reference counting and queries go to the owning
// component, so the sub-record shares its count.
#include <cstring>

#include "bridge/component.h"
#include "framework/vst3/entry_points.h"

namespace tessel::bridge {

using namespace tessel::plugin;
using vst3::kInvalidArgument;
using vst3::kNotImplemented;
using vst3::kResultFalse;
using vst3::kResultOk;
using vst3::tresult;

namespace {

// Stops at the sub-record instead of going back to the Component, since the record carries its own
// copy of the handle.
ProgramInfoInterface* self_(void* self) { return static_cast<ProgramInfoInterface*>(self); }

tresult programs_queryInterface(void* self, const uint8_t* iid, void** obj) {
  vst3::FUnknown* owner = self_(self)->owner;
  // The owner is the component, so any of its interfaces can be reached from here, and a query for
  // FUnknown returns the component's address, not this record's.
  return owner->vtbl->queryInterface(owner, iid, obj);
}
uint32_t programs_addRef(void* self) {
  vst3::FUnknown* owner = self_(self)->owner;
  return owner->vtbl->addRef(owner);
}
uint32_t programs_release(void* self) {
  vst3::FUnknown* owner = self_(self)->owner;
  // The last release frees the component with this record inside it, so self must not be used
  // after the call.
  return owner->vtbl->release(owner);
}
int32_t programs_getUnitCount(void* self) { return FwUnitCount(self_(self)->componentID); }
tresult programs_getUnitInfo(void* self, int32_t unitIndex, vst3::UnitInfo* info) {
  // A negative index is refused before the framework is asked for a count. With a count of 3,
  // indexes 1 and 2 pass and 3 is refused; index 0 skips the count check.
  if (unitIndex < 0 || info == nullptr) return kInvalidArgument;
  // Unit 0 is the root, asked of an instance that may be gone.
  if (unitIndex > 0 && unitIndex >= FwUnitCount(self_(self)->componentID)) return kInvalidArgument;
  return FwUnitInfo(self_(self)->componentID, unitIndex, info);
}
int32_t programs_getProgramListCount(void* self) {
  return FwFactoryProgramListCount(self_(self)->componentID);
}
tresult programs_getProgramListInfo(void* self, int32_t listIndex, vst3::ProgramListInfo* info) {
  // Index 0 is the only list there can be, so it isn't passed on to the framework.
  if (listIndex != 0 || info == nullptr) return kInvalidArgument;
  return FwFactoryProgramListInfo(self_(self)->componentID, info);
}
tresult programs_getProgramName(void* self, vst3::ProgramListID listId, int32_t programIndex,
                                vst3::char16* name) {
  // Only the buffer is checked; the list id and program index go to the framework as they came.
  if (name == nullptr) return kInvalidArgument;
  return FwFactoryProgramName(self_(self)->componentID, listId, programIndex, name);
}
// No program attributes are offered, and the output buffer is left unwritten.
tresult programs_getProgramInfo(void*, vst3::ProgramListID, int32_t, vst3::CString, vst3::char16*) {
  return kResultFalse;
}
tresult programs_hasProgramPitchNames(void*, vst3::ProgramListID, int32_t) { return kResultFalse; }
tresult programs_getProgramPitchName(void*, vst3::ProgramListID, int32_t, int16_t, vst3::char16*) {
  return kResultFalse;
}
// No selection is stored. The root is reported as selected and programs_selectUnit accepts nothing
// else, so the two agree; units of parameter groups can be listed but not selected.
vst3::UnitID programs_getSelectedUnit(void*) { return vst3::kRootUnitId; }
tresult programs_selectUnit(void*, vst3::UnitID unitId) {
  return unitId == vst3::kRootUnitId ? kResultOk : kInvalidArgument;
}
tresult programs_getUnitByBus(void*, vst3::MediaType, vst3::BusDirection, int32_t, int32_t,
                              vst3::UnitID*) {
  return kResultFalse;
}
tresult programs_setUnitProgramData(void*, int32_t, int32_t, vst3::IBStream*) {
  return kNotImplemented;
}

}  // namespace

// A const object at namespace scope would normally be local to its source file. The extern
// declaration in component.h gives it external linkage, so createComponent can point to it.
const vst3::IUnitInfoVtbl programs_vtable = {
    programs_queryInterface,
    programs_addRef,
    programs_release,
    programs_getUnitCount,
    programs_getUnitInfo,
    programs_getProgramListCount,
    programs_getProgramListInfo,
    programs_getProgramName,
    programs_getProgramInfo,
    programs_hasProgramPitchNames,
    programs_getProgramPitchName,
    programs_getSelectedUnit,
    programs_selectUnit,
    programs_getUnitByBus,
    programs_setUnitProgramData,
};

}  // namespace tessel::bridge
