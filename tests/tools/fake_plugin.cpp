// A stand-in plug-in module for the tool tests: a stereo gain with a
// three-sample delay, one parameter, two programs on a selector whose ID is
// not Quarrion's, and factory records of its own. Built in variants that
// break the module entry in the ways hosts must report, or report what a
// host must not trust (FAKE_VARIANT), and in variants with an editor view
// (FAKE_VIEW, see fake_view.h):
//   1 no ModuleEntry, 2 ModuleEntry fails, 3 no factory,
//   4 a latency of ten million samples,
//   5 a third program that the two-step selector cannot select,
//   6 getBusInfo of the output bus fails, 7 activateBus fails.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vst3/vst3.h"

#ifndef FAKE_VARIANT
#define FAKE_VARIANT 0
#endif
#ifndef FAKE_VIEW
#define FAKE_VIEW 0
#endif
#if FAKE_VIEW
#include "fake_view.h"
#endif
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace vst3;

constexpr TUID kClassID = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                           0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00};
// The IDs differ from the parameter indexes 0 and 1, so a host that passes an index where an ID is
// due reaches neither parameter.
constexpr ParamID kGain = 7;
constexpr ParamID kProgram = 3;
constexpr int kLatency = 3;
// Only the reported figure changes in variant 4; the delay line stays three samples long, since
// kLatency sizes it.
constexpr uint32 kReportedLatency = FAKE_VARIANT == 4 ? 10000000 : kLatency;
constexpr const char* kPrograms[] = {"Unity", "Loud", "Louder"};
// Variant 5 lists all three names, but the selector keeps a stepCount of 1 and kProgramGainDb has
// two entries, so no parameter value selects Louder.
constexpr int32 kProgramCount = FAKE_VARIANT == 5 ? 3 : 2;
constexpr double kProgramGainDb[] = {0, 6};

// Widens char by char, so src should be ASCII. At most kString128Size - 1 characters are copied,
// which leaves room for the terminating zero in a dst of kString128Size.
void put(char16* dst, const char* src) {
  size_t i = 0;
  for (; src[i] != 0 && i + 1 < kString128Size; ++i) dst[i] = static_cast<char16>(src[i]);
  dst[i] = 0;
}

std::string take(const char16* src) {
  std::string s;
  for (size_t i = 0; i < kString128Size && src[i] != 0; ++i) s += static_cast<char>(src[i]);
  return s;
}

// Gain in dB from -24 to +24, linear in the normalized value.
double gainDb(double normalized) { return -24 + 48 * normalized; }

struct Plugin;

// One interface as the host sees it, followed by the way back to the object. iface must stay the
// first member: the host holds a pointer to it, and self() casts that same address to the Face.
template <typename Iface>
struct Face {
  Iface iface;
  Plugin* owner;
};

// Component, processor, controller and unit info are one object with one count, so a reference
// taken through one face keeps all of them alive. The count starts at 1 for the factory, which
// gives that reference back after its query.
struct Plugin {
  Face<IComponent> component;
  Face<IAudioProcessor> processor;
  Face<IEditController> controller;
  Face<IUnitInfo> units;
  std::atomic<int> refs{1};
  double gain = 0.5;  // normalized
  double program = 0;
  // In each channel, element 0 is the oldest sample and the last element the newest.
  float delay[2][kLatency] = {};
};

template <typename Iface>
Plugin* self(void* p) {
  return static_cast<Face<Iface>*>(p)->owner;
}

// A match hands out a counted reference that the caller must release; a miss sets *obj to null and
// leaves the count alone. FUnknown is answered with the component face whichever face was asked,
// so its pointer can serve as the object's identity.
tresult queryPlugin(Plugin* p, const uint8_t* iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  void* face = nullptr;
  if (iid_equal(iid, FUnknown::iid) || iid_equal(iid, IPluginBase::iid) ||
      iid_equal(iid, IComponent::iid)) {
    face = &p->component;
  } else if (iid_equal(iid, IAudioProcessor::iid)) {
    face = &p->processor;
  } else if (iid_equal(iid, IEditController::iid)) {
    face = &p->controller;
  } else if (iid_equal(iid, IUnitInfo::iid)) {
    face = &p->units;
  }
  *obj = face;
  if (face == nullptr) return kNoInterface;
  p->refs++;
  return kResultOk;
}

template <typename Iface>
tresult query(void* s, const uint8_t* iid, void** obj) {
  return queryPlugin(self<Iface>(s), iid, obj);
}
template <typename Iface>
uint32 addRef(void* s) {
  return static_cast<uint32>(++self<Iface>(s)->refs);
}
template <typename Iface>
uint32 release(void* s) {
  Plugin* p = self<Iface>(s);
  const int n = --p->refs;
  if (n == 0) delete p;
  return static_cast<uint32>(n);
}

tresult ok(void*) { return kResultOk; }

// Entries are positional and must follow the order of the table type. The lambdas capture nothing,
// so they convert to plain function pointers and reach the object only through their first
// argument.
const IComponentVtbl kComponent = {
    query<IComponent>,
    addRef<IComponent>,
    release<IComponent>,
    [](void*, FUnknown*) { return kResultOk; },
    ok,
    [](void*, uint8_t*) { return kResultFalse; },
    [](void*, IoMode) { return kResultOk; },
    [](void*, MediaType type, BusDirection) -> int32 { return type == kAudio ? 1 : 0; },
    [](void*, MediaType type, BusDirection dir, int32 index, BusInfo* bus) {
      if (type != kAudio || index != 0 || bus == nullptr) return kInvalidArgument;
      if (FAKE_VARIANT == 6 && dir == kOutput) return kResultFalse;
      *bus = BusInfo{};
      bus->mediaType = kAudio;
      bus->direction = dir;
      bus->channelCount = 2;
      put(bus->name, dir == kInput ? "Fake In" : "Fake Out");
      bus->busType = kMain;
      bus->flags = BusInfo::kDefaultActive;
      return kResultOk;
    },
    [](void*, RoutingInfo*, RoutingInfo*) { return kResultFalse; },
    [](void*, MediaType, BusDirection, int32, TBool) {
      return FAKE_VARIANT == 7 ? kResultFalse : kResultOk;
    },
    [](void*, TBool) { return kResultOk; },
    [](void*, IBStream*) { return kResultOk; },
    [](void*, IBStream*) { return kResultOk; },
};

const IAudioProcessorVtbl kProcessor = {
    query<IAudioProcessor>,
    addRef<IAudioProcessor>,
    release<IAudioProcessor>,
    [](void*, SpeakerArrangement* ins, int32 nIns, SpeakerArrangement* outs, int32 nOuts) {
      // The counts are tested first, so ins[0] and outs[0] are read only when each array has its
      // one element.
      return nIns == 1 && nOuts == 1 && ins[0] == SpeakerArr::kStereo &&
                     outs[0] == SpeakerArr::kStereo
                 ? kResultOk
                 : kResultFalse;
    },
    [](void*, BusDirection, int32, SpeakerArrangement* arr) {
      *arr = SpeakerArr::kStereo;
      return kResultOk;
    },
    [](void*, int32 size) { return size == kSample32 ? kResultOk : kResultFalse; },
    [](void*) -> uint32 { return kReportedLatency; },
    [](void*, ProcessSetup*) { return kResultOk; },
    [](void*, TBool) { return kResultOk; },
    [](void* s, ProcessData* data) {
      Plugin* p = self<IAudioProcessor>(s);
      if (data->numInputs != 1 || data->numOutputs != 1) return kResultFalse;
      // Gain points apply from their sample offset on.
      IParamValueQueue* queue = nullptr;
      // queue stays null when the block brings no change list or no gain points; the gain then
      // keeps the value stored in the plug-in.
      if (IParameterChanges* changes = data->inputParameterChanges; changes != nullptr) {
        for (int32 i = 0; i < changes->vtbl->getParameterCount(changes); ++i) {
          IParamValueQueue* q = changes->vtbl->getParameterData(changes, i);
          if (q->vtbl->getParameterId(q) == kGain) queue = q;
        }
      }
      int32 next = 0, point = 0;
      double nextValue = p->gain;
      // Loads the next gain point into next and nextValue, or sets next to -1 when none is left,
      // which keeps the while loop below from running again in this block.
      auto advance = [&] {
        if (queue != nullptr && point < queue->vtbl->getPointCount(queue)) {
          queue->vtbl->getPoint(queue, point++, &next, &nextValue);
        } else {
          next = -1;
        }
      };
      advance();
      for (int32 i = 0; i < data->numSamples; ++i) {
        // A loop rather than a single test, as several points may be due at one frame: each is
        // applied and the last one holds. With points at 0 and 64, frames 0 to 63 use the first
        // and later frames the second. p->gain carries the last applied value into the next block.
        while (next >= 0 && next <= i) {
          p->gain = nextValue;
          advance();
        }
        const float g = static_cast<float>(std::pow(10.0, gainDb(p->gain) / 20));
        for (int c = 0; c < 2; ++c) {
          // x is read before the output is written, so input and output may share a buffer. The
          // oldest sample goes out, the rest move down and x joins at the end: a sample read at
          // frame 0 sits at index 2, then 1, then 0, and leaves at frame 3. The gain is that of
          // the output frame, not of the frame the sample came in.
          const float x = data->inputs[0].channelBuffers32[c][i];
          data->outputs[0].channelBuffers32[c][i] = p->delay[c][0] * g;
          std::memmove(p->delay[c], p->delay[c] + 1, sizeof(float) * (kLatency - 1));
          p->delay[c][kLatency - 1] = x;
        }
      }
      return kResultOk;
    },
    [](void*) -> uint32 { return 0; },
};

const IEditControllerVtbl kController = {
    query<IEditController>,
    addRef<IEditController>,
    release<IEditController>,
    [](void*, FUnknown*) { return kResultOk; },
    ok,
    [](void*, IBStream*) { return kResultOk; },
    [](void*, IBStream*) { return kResultOk; },
    [](void*, IBStream*) { return kResultOk; },
    [](void*) -> int32 { return 2; },
    [](void*, int32 index, ParameterInfo* info) {
      if (info == nullptr || index < 0 || index > 1) return kInvalidArgument;
      *info = ParameterInfo{};
      if (index == 0) {
        info->id = kGain;
        put(info->title, "Gain");
        put(info->shortTitle, "Gain");
        put(info->units, "dB");
        info->defaultNormalizedValue = 0.5;
        info->flags = ParameterInfo::kCanAutomate;
      } else {
        info->id = kProgram;
        put(info->title, "Preset");
        put(info->shortTitle, "Preset");
        // One step means two positions, 0 and 1; code that reads the value splits them at 0.5.
        info->stepCount = 1;
        info->flags =
            ParameterInfo::kCanAutomate | ParameterInfo::kIsList | ParameterInfo::kIsProgramChange;
      }
      return kResultOk;
    },
    [](void*, ParamID id, ParamValue v, char16* text) {
      char buf[64];
      if (id == kGain) {
        std::snprintf(buf, sizeof buf, "%.1f", gainDb(v));
      } else if (id == kProgram) {
        std::snprintf(buf, sizeof buf, "%s", kPrograms[v >= 0.5 ? 1 : 0]);
      } else {
        return kResultFalse;
      }
      put(text, buf);
      return kResultOk;
    },
    [](void*, ParamID id, TChar* text, ParamValue* v) {
      const std::string s = take(text);
      if (id == kProgram) {
        // Only the two selectable names are tried, and i is the normalized value itself, since the
        // programs sit at 0 and 1.
        for (int i = 0; i < 2; ++i) {
          if (s == kPrograms[i]) {
            *v = i;
            return kResultOk;
          }
        }
        return kResultFalse;
      }
      if (id != kGain) return kResultFalse;
      char* end = nullptr;
      const double db = std::strtod(s.c_str(), &end);
      // end still at the start means strtod found no number. Text after a number is allowed, so
      // "6.0 dB" is read as 6 and gives (6 + 24) / 48 = 0.625.
      if (s.empty() || end == s.c_str() || db < -24 || db > 24) return kResultFalse;
      *v = (db + 24) / 48;
      return kResultOk;
    },
    [](void*, ParamID id, ParamValue v) -> ParamValue { return id == kGain ? gainDb(v) : v; },
    [](void*, ParamID id, ParamValue v) -> ParamValue { return id == kGain ? (v + 24) / 48 : v; },
    [](void* s, ParamID id) -> ParamValue {
      Plugin* p = self<IEditController>(s);
      return id == kGain ? p->gain : id == kProgram ? p->program : 0;
    },
    [](void* s, ParamID id, ParamValue v) {
      Plugin* p = self<IEditController>(s);
      if (id == kGain) {
        p->gain = v;
      } else if (id == kProgram) {
        // The value is snapped before it is stored, so setting 0.7 reads back as 1.
        p->program = v >= 0.5 ? 1 : 0;
        // Choosing a program overwrites the gain, so the selection can be heard and read back:
        // Loud gives (6 + 24) / 48 = 0.625 and Unity gives 0.5. Setting the gain later leaves the
        // program as it is.
        p->gain = (kProgramGainDb[v >= 0.5 ? 1 : 0] + 24) / 48;
      } else {
        return kInvalidArgument;
      }
      return kResultOk;
    },
    [](void*, IComponentHandler*) { return kResultOk; },
#if FAKE_VIEW
    [](void*, FIDString name) -> IPlugView* { return FakeCreateView(name, FAKE_VIEW == 2); },
#else
    [](void*, FIDString) -> IPlugView* { return nullptr; },
#endif
};

const IUnitInfoVtbl kUnits = {
    query<IUnitInfo>,
    addRef<IUnitInfo>,
    release<IUnitInfo>,
    [](void*) -> int32 { return 1; },
    [](void*, int32, UnitInfo*) { return kResultFalse; },
    [](void*) -> int32 { return 1; },
    [](void*, int32 index, ProgramListInfo* info) {
      if (index != 0) return kInvalidArgument;
      info->id = 5;
      put(info->name, "Fake Programs");
      info->programCount = kProgramCount;
      return kResultOk;
    },
    [](void*, ProgramListID list, int32 index, char16* name) {
      if (list != 5 || index < 0 || index >= kProgramCount) return kResultFalse;
      put(name, kPrograms[index]);
      return kResultOk;
    },
    [](void*, ProgramListID, int32, CString, char16*) { return kResultFalse; },
    [](void*, ProgramListID, int32) { return kResultFalse; },
    [](void*, ProgramListID, int32, int16, char16*) { return kResultFalse; },
    [](void*) -> UnitID { return 0; },
    [](void*, UnitID) { return kResultOk; },
    [](void*, MediaType, BusDirection, int32, int32, UnitID*) { return kResultFalse; },
    [](void*, int32, int32, IBStream*) { return kNotImplemented; },
};

// The factory is a static object; its counts do not matter.
uint32 one(void*) { return 1; }
const IPluginFactoryVtbl kFactory = {
    [](void* s, const uint8_t* iid, void** obj) {
      if (iid_equal(iid, FUnknown::iid) || iid_equal(iid, IPluginFactory::iid)) {
        *obj = s;
        return kResultOk;
      }
      *obj = nullptr;
      return kNoInterface;
    },
    one,
    one,
    [](void*, PFactoryInfo* info) {
      *info = PFactoryInfo{};
      std::strcpy(info->vendor, "Fake Vendor");
      std::strcpy(info->url, "https://fake.example");
      std::strcpy(info->email, "fake@example.com");
      info->flags = PFactoryInfo::kUnicode;
      return kResultOk;
    },
    [](void*) -> int32 { return 1; },
    [](void*, int32 index, PClassInfo* info) {
      if (index != 0) return kResultFalse;
      *info = PClassInfo{};
      info->cid = kClassID;
      info->cardinality = PClassInfo::kManyInstances;
      std::strcpy(info->category, kAudioModuleClass);
      std::strcpy(info->name, "Fake Gain");
      return kResultOk;
    },
    [](void*, FIDString cid, FIDString iid, void** obj) {
      *obj = nullptr;
      if (!iid_equal(cid, kClassID)) return kNoInterface;
      auto* p = new Plugin();
      p->component = {{&kComponent}, p};
      p->processor = {{&kProcessor}, p};
      p->controller = {{&kController}, p};
      p->units = {{&kUnits}, p};
      // The new object starts with one reference. The query adds one for the caller, and the
      // release that follows drops the first, leaving a count of 1. When iid is unknown nothing is
      // added, so the same release deletes the object and *obj stays null.
      const tresult r = queryPlugin(p, reinterpret_cast<const uint8_t*>(iid), obj);
      kComponent.release(&p->component);
      return r;
    },
};
IPluginFactory factory{&kFactory};

}  // namespace

#if FAKE_VARIANT != 1
FAKE_EXPORT bool ModuleEntry(void*) { return FAKE_VARIANT != 2; }
FAKE_EXPORT bool ModuleExit() { return true; }
#endif
FAKE_EXPORT IPluginFactory* GetPluginFactory() { return FAKE_VARIANT == 3 ? nullptr : &factory; }
