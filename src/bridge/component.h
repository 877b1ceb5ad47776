// The binary component object: one allocation that is at once the host's
// IComponent (and IPluginBase, FUnknown), IAudioProcessor, IEditController,
// IMidiMapping, IUnitInfo and IProcessContextRequirements. Every interface pointer handed out is the
// address of a sub-record whose first word is its function table; all of
// them share one reference count.
#pragma once

#include <atomic>
#include <cstdint>

#include "vst3/vst3.h"

namespace tessel::bridge {

struct Component;

struct AudioProcessorInterface {
  const vst3::IAudioProcessorVtbl* lpVtbl;
  Component* component;
};

struct EditControllerInterface {
  const vst3::IEditControllerVtbl* lpVtbl;
  Component* component;
};

struct MIDIMappingInterface {
  const vst3::IMidiMappingVtbl* iface;
  Component* component;
};

struct ContextRequirementsInterface {
  const vst3::IProcessContextRequirementsVtbl* iface;
  Component* component;
};

struct ProgramInfoInterface {
  const vst3::IUnitInfoVtbl* iface;
  vst3::FUnknown* owner;  // the component, as FUnknown
  uintptr_t componentID;  // the instance handle
};

struct Component {
  const vst3::IComponentVtbl* lpVtbl;
  AudioProcessorInterface audioProcessor;
  EditControllerInterface editController;
  MIDIMappingInterface midiMapping;
  ProgramInfoInterface programs;
  std::atomic<int32_t> refCount;
  uintptr_t fwComponent;  // the instance handle (>= 1)
  ContextRequirementsInterface contextRequirements;
};

// Allocates the object for a registered instance with one reference; null
// when the allocation fails.
Component* createComponent(uintptr_t handle);

// The IUnitInfo table (program-list unit).
extern const vst3::IUnitInfoVtbl programs_vtable;

}  // namespace tessel::bridge
