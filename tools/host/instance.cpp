/*
 * Runs one VST3 plug-in object for offline rendering. Create makes and initializes it and records
 * its buses, parameters and first program list; Start agrees on stereo main buses, sets up buffers
 * and activates it; Process renders one block and moves the play position on; Stop deactivates.
 * The flags initialized_, handlerSet_, active_ and processing_ record which steps have succeeded,
 * so that Stop and the destructor take back just those. Parameter values pass through the
 * controller in normalized form, from 0 to 1.
 */
#include "host/instance.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "host/text.h"

namespace quarrion::host {

using tessel::Error;
using tessel::Fail;

namespace {

// Gives text such as "setActive(1) failed with kInternalError"; the callers put the plug-in's name
// in front.
Error refused(std::string_view what, vst3::tresult r) {
  return Error::New(std::string(what) + " failed with " + ResultName(r));
}

// "audio input 0", as the messages name a bus.
std::string busName(vst3::MediaType type, vst3::BusDirection dir, int32_t index) {
  return std::string(type == vst3::kAudio ? "audio " : "event ") +
         (dir == vst3::kInput ? "input " : "output ") + std::to_string(index);
}

// Serves as both addRef and release in the tables below. Those host objects are static, so no
// count is kept and a plug-in's release destroys nothing.
vst3::uint32 noRef(void*) { return 1; }

// The host application handed to initialize; hosts pass one, and plug-ins
// may ask it for its name.
vst3::tresult hostQuery(void* self, const uint8_t* iid, void** obj);
// The entries are matched by position, so their order must stay that of the interface: query,
// addRef, release, getName, createInstance.
const vst3::IHostApplicationVtbl kHostVtbl = {
    hostQuery,
    noRef,
    noRef,
    [](void*, vst3::char16* name) {
      if (name == nullptr) return vst3::kInvalidArgument;
      const std::u16string text = ToUtf16("quarrion-render");
      size_t i = 0;
      // Stops one short of the buffer's size to leave room for the terminating zero.
      for (; i < text.size() && i + 1 < vst3::kString128Size; ++i) name[i] = text[i];
      name[i] = 0;
      return vst3::kResultOk;
    },
    [](void*, uint8_t*, uint8_t*, void** obj) {
      // This host creates no objects for the plug-in; the output is cleared so that no stale
      // pointer is left in it.
      if (obj != nullptr) *obj = nullptr;
      return vst3::kResultFalse;
    },
};
vst3::IHostApplication hostApplication{&kHostVtbl};

vst3::tresult hostQuery(void* self, const uint8_t* iid, void** obj) {
  // Answers for the host interface and its base only. No reference is added on success, because
  // the object is static and uncounted.
  if (obj == nullptr) return vst3::kInvalidArgument;
  if (vst3::iid_equal(iid, vst3::FUnknown::iid) ||
      vst3::iid_equal(iid, vst3::IHostApplication::iid)) {
    *obj = self;
    return vst3::kResultOk;
  }
  *obj = nullptr;
  return vst3::kNoInterface;
}

// The component handler: a command-line render has no undo history or
// automation lanes, so edits and restart requests are acknowledged only.
const vst3::IComponentHandlerVtbl kHandlerVtbl = {
    [](void* self, const uint8_t* iid, void** obj) {
      if (obj == nullptr) return vst3::kInvalidArgument;
      if (vst3::iid_equal(iid, vst3::FUnknown::iid) ||
          vst3::iid_equal(iid, vst3::IComponentHandler::iid)) {
        *obj = self;
        return vst3::kResultOk;
      }
      *obj = nullptr;
      return vst3::kNoInterface;
    },
    noRef,
    noRef,
    [](void*, vst3::ParamID) { return vst3::kResultOk; },
    [](void*, vst3::ParamID, vst3::ParamValue) { return vst3::kResultOk; },
    [](void*, vst3::ParamID) { return vst3::kResultOk; },
    [](void*, vst3::int32) { return vst3::kResultOk; },
};
vst3::IComponentHandler componentHandler{&kHandlerVtbl};

// Returns null if the object does not offer Iface. A non-null result carries a reference that must
// be given back with release. Reading the object as FUnknown works because VST3 interface tables
// begin with FUnknown's entries.
template <typename Iface>
Iface* query(void* object) {
  void* out = nullptr;
  auto* unknown = static_cast<vst3::FUnknown*>(object);
  if (unknown->vtbl->queryInterface(object, Iface::iid.data(), &out) != vst3::kResultOk) {
    return nullptr;
  }
  return static_cast<Iface*>(out);
}

// Also sets the caller's pointer to null, so a second call does nothing.
template <typename Iface>
void release(Iface*& p) {
  if (p != nullptr) p->vtbl->release(p);
  p = nullptr;
}

}  // namespace

std::string ResultName(vst3::tresult r) {
  switch (r) {
    case vst3::kResultOk:
      return "kResultOk";
    case vst3::kResultFalse:
      return "kResultFalse";
    case vst3::kInvalidArgument:
      return "kInvalidArgument";
    case vst3::kNotImplemented:
      return "kNotImplemented";
    case vst3::kInternalError:
      return "kInternalError";
    case vst3::kNotInitialized:
      return "kNotInitialized";
    case vst3::kOutOfMemory:
      return "kOutOfMemory";
    case vst3::kNoInterface:
      return "kNoInterface";
    default:
      return "tresult " + std::to_string(r);
  }
}

// An early return destroys the half-built instance, and its destructor undoes the steps taken so
// far. A flag must therefore be set right after its step succeeds, neither earlier nor later.
tessel::Result<std::unique_ptr<Instance>> Instance::Create(Module& module, const ClassInfo& cls) {
  std::unique_ptr<Instance> in(new Instance());
  in->where_ = "plug-in " + cls.name;
  auto fail = [&](std::string_view what) {
    return Fail(Error::New(in->where_ + ": " + std::string(what)));
  };

  void* obj = nullptr;
  vst3::IPluginFactory* f = module.factory();
  const vst3::tresult r =
      f->vtbl->createInstance(f, vst3::as_fid(cls.cid), vst3::as_fid(vst3::IComponent::iid), &obj);
  if (r != vst3::kResultOk || obj == nullptr) {
    return Fail(Error::Wrap(in->where_, refused("createInstance", r)));
  }
  // From here the instance owns the factory's reference, which the destructor releases even if
  // initialize fails.
  in->component_ = static_cast<vst3::IComponent*>(obj);
  const vst3::tresult init = in->component_->vtbl->initialize(
      in->component_, reinterpret_cast<vst3::FUnknown*>(&hostApplication));
  if (init != vst3::kResultOk) return Fail(Error::Wrap(in->where_, refused("initialize", init)));
  // Allows the destructor to call terminate, which must only follow a successful initialize.
  in->initialized_ = true;

  in->processor_ = query<vst3::IAudioProcessor>(in->component_);
  if (in->processor_ == nullptr) return fail("the component is no audio processor");
  // Quarrion's component is its own edit controller; a host would otherwise
  // create the controller class named by getControllerClassId.
  in->controller_ = query<vst3::IEditController>(in->component_);
  if (in->controller_ == nullptr) return fail("the component has no edit controller");
  in->controller_->vtbl->setComponentHandler(in->controller_, &componentHandler);
  in->handlerSet_ = true;
  // Optional: without unit support units_ stays null and programs_ is left unset, which
  // SelectProgram reports as an error.
  in->units_ = query<vst3::IUnitInfo>(in->controller_);

  // Within one media type and direction, buses_ keeps the plug-in's index order. Start depends on
  // this when it uses a list position as a bus index.
  for (vst3::MediaType type : {vst3::kAudio, vst3::kEvent}) {
    for (vst3::BusDirection dir : {vst3::kInput, vst3::kOutput}) {
      const int32_t n = in->component_->vtbl->getBusCount(in->component_, type, dir);
      for (int32_t i = 0; i < n; ++i) {
        vst3::BusInfo b{};
        if (const vst3::tresult r =
                in->component_->vtbl->getBusInfo(in->component_, type, dir, i, &b);
            r != vst3::kResultOk) {
          return Fail(
              Error::Wrap(in->where_, refused("getBusInfo(" + busName(type, dir, i) + ")", r)));
        }
        in->buses_.push_back({b.mediaType, b.direction, b.channelCount,
                              FromUtf16(b.name, vst3::kString128Size), b.busType, b.flags});
      }
    }
  }

  const int32_t count = in->controller_->vtbl->getParameterCount(in->controller_);
  for (int32_t i = 0; i < count; ++i) {
    vst3::ParameterInfo p{};
    if (in->controller_->vtbl->getParameterInfo(in->controller_, i, &p) != vst3::kResultOk) {
      return fail("getParameterInfo failed for parameter index " + std::to_string(i));
    }
    in->parameters_.push_back({p.id, FromUtf16(p.title, vst3::kString128Size),
                               FromUtf16(p.shortTitle, vst3::kString128Size),
                               FromUtf16(p.units, vst3::kString128Size), p.stepCount,
                               p.defaultNormalizedValue, p.unitId, p.flags});
  }

  // Only the first program list is read. An unreadable name ends the list instead of being
  // skipped, since SelectProgram uses a name's position as its program number and a gap would
  // shift the later ones.
  if (in->units_ != nullptr && in->units_->vtbl->getProgramListCount(in->units_) > 0) {
    vst3::ProgramListInfo li{};
    if (in->units_->vtbl->getProgramListInfo(in->units_, 0, &li) == vst3::kResultOk) {
      ProgramList list{li.id, FromUtf16(li.name, vst3::kString128Size), {}};
      for (int32_t i = 0; i < li.programCount; ++i) {
        vst3::String128 name{};
        if (in->units_->vtbl->getProgramName(in->units_, li.id, i, name) != vst3::kResultOk) break;
        list.names.push_back(FromUtf16(name, vst3::kString128Size));
      }
      in->programs_ = std::move(list);
    }
  }
  return in;
}

// Undoes Create in reverse. The handler is withdrawn while the controller is still held, the
// queried interfaces are released next, and terminate runs before the last reference to the
// component is given up.
Instance::~Instance() {
  Stop();
  if (handlerSet_) controller_->vtbl->setComponentHandler(controller_, nullptr);
  release(units_);
  release(controller_);
  release(processor_);
  if (initialized_) component_->vtbl->terminate(component_);
  release(component_);
}

const Parameter* Instance::FindID(vst3::ParamID id) const {
  for (const Parameter& p : parameters_) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

// Tries an exact title, then an EqualFold match on title or short title, then a decimal parameter
// id. A parameter titled "3" is thus found before the one whose id is 3. Returns null if nothing
// matches; otherwise the pointer refers into parameters_.
const Parameter* Instance::Find(std::string_view key) const {
  for (const Parameter& p : parameters_) {
    if (p.title == key) return &p;
  }
  for (const Parameter& p : parameters_) {
    if (EqualFold(p.title, key) || EqualFold(p.shortTitle, key)) return &p;
  }
  vst3::ParamID id = 0;
  const char* end = key.data() + key.size();
  // The number must use up the whole key, so "12dB" is not read as id 12. The empty key is ruled
  // out first, as its parse would also stop at the end.
  if (!key.empty() && std::from_chars(key.data(), end, id).ptr == end) return FindID(id);
  return nullptr;
}

// If several parameters carry the flag, the first one is used.
const Parameter* Instance::ProgramSelector() const {
  for (const Parameter& p : parameters_) {
    if ((p.flags & vst3::ParameterInfo::kIsProgramChange) != 0) return &p;
  }
  return nullptr;
}

// A value the plug-in cannot format shows as "?", so callers get text to print either way.
std::string Instance::Display(vst3::ParamID id, double normalized) const {
  vst3::String128 text{};
  if (controller_->vtbl->getParamStringByValue(controller_, id, normalized, text) !=
      vst3::kResultOk) {
    return "?";
  }
  return FromUtf16(text, vst3::kString128Size);
}

// Leaves the reading of the text to the plug-in and returns a normalized value, without setting
// the parameter.
tessel::Result<double> Instance::Parse(const Parameter& p, std::string_view text) const {
  std::u16string wide = ToUtf16(text);
  // Overlong text is cut so that the last element of the zeroed buffer stays as the terminator.
  wide.resize(std::min<size_t>(wide.size(), vst3::kString128Size - 1));
  vst3::String128 buf{};
  std::copy(wide.begin(), wide.end(), buf);
  double value = 0;
  const vst3::tresult r = controller_->vtbl->getParamValueByString(controller_, p.id, buf, &value);
  // NaN has to be rejected here, because std::clamp would pass it through.
  if (r != vst3::kResultOk || !std::isfinite(value)) {
    return Fail(
        Error::New("parameter \"" + p.title + "\" does not accept \"" + std::string(text) + "\""));
  }
  return std::clamp(value, 0.0, 1.0);
}

double Instance::Normalized(vst3::ParamID id) const {
  return controller_->vtbl->getParamNormalized(controller_, id);
}

double Instance::Plain(vst3::ParamID id, double normalized) const {
  return controller_->vtbl->normalizedParamToPlain(controller_, id, normalized);
}

tessel::Result<void> Instance::SetNormalized(vst3::ParamID id, double normalized) {
  const vst3::tresult r = controller_->vtbl->setParamNormalized(controller_, id, normalized);
  if (r != vst3::kResultOk) {
    return Fail(Error::Wrap(where_, refused("setParamNormalized(" + std::to_string(id) + ")", r)));
  }
  return {};
}

// Finds the program by name, then sets the program-change parameter to the matching normalized
// value.
tessel::Result<void> Instance::SelectProgram(std::string_view name) {
  const Parameter* selector = ProgramSelector();
  if (!programs_) return Fail(Error::New(where_ + ": offers no programs"));
  if (selector == nullptr) {
    return Fail(Error::New(where_ + ": lists programs but has no program-change parameter"));
  }
  const std::vector<std::string>& names = programs_->names;
  // An exact name wins over an EqualFold match, so names that EqualFold treats as equal can each
  // still be selected. An index equal to the list's size means not found.
  auto index = std::find(names.begin(), names.end(), std::string(name)) - names.begin();
  if (index == static_cast<long>(names.size())) {
    index = std::find_if(names.begin(), names.end(),
                         [&](const std::string& n) { return EqualFold(n, name); }) -
            names.begin();
  }
  if (index == static_cast<long>(names.size())) {
    std::string known;
    for (const std::string& n : names) known += (known.empty() ? "\"" : ", \"") + n + "\"";
    return Fail(
        Error::New("unknown program \"" + std::string(name) + "\" (programs: " + known + ")"));
  }
  // A list longer than the selector's range names programs it cannot select:
  // the value would be clamped to another program.
  if (index > selector->stepCount) {
    return Fail(Error::New(where_ + ": program \"" + names[static_cast<size_t>(index)] +
                           "\" is number " + std::to_string(index) + " of the list, but \"" +
                           selector->title + "\" selects only 0 to " +
                           std::to_string(std::max(selector->stepCount, 0))));
  }
  // With a stepCount of 7 there are eight programs, and index 2 becomes 2 / 7, about 0.286. With a
  // stepCount of 0 the check above lets only index 0 through, and the division is avoided.
  const double value =
      selector->stepCount > 0 ? static_cast<double>(index) / selector->stepCount : 0.0;
  return SetNormalized(selector->id, value);
}

// The order follows VST3: arrangements, bus activation and setupProcessing come while the
// component is inactive, then setActive, then setProcessing. maxBlock is the largest block that
// Process will accept afterwards.
tessel::Result<void> Instance::Start(double sampleRate, int32_t maxBlock) {
  auto fail = [&](std::string_view what, vst3::tresult r) {
    return Fail(Error::Wrap(where_, refused(what, r)));
  };
  std::vector<vst3::SpeakerArrangement> ins, outs;
  for (const Bus& b : buses_) {
    if (b.mediaType != vst3::kAudio) continue;
    std::vector<vst3::SpeakerArrangement>& list = b.direction == vst3::kInput ? ins : outs;
    vst3::SpeakerArrangement arr = vst3::SpeakerArr::kStereo;
    // The first audio bus of each direction is requested as stereo. Later ones keep the
    // arrangement the plug-in reports, with stereo standing if the query leaves arr untouched;
    // list.size() is the index of the bus being added.
    if (!list.empty()) {
      processor_->vtbl->getBusArrangement(processor_, b.direction,
                                          static_cast<int32_t>(list.size()), &arr);
    }
    list.push_back(arr);
  }
  // Process fills inputs_[0] and outputs_[0] unconditionally, so both directions need at least one
  // bus.
  if (ins.empty() || outs.empty()) {
    return Fail(Error::New(where_ + ": needs an audio input and an audio output bus"));
  }
  const vst3::tresult arranged =
      processor_->vtbl->setBusArrangements(processor_, ins.data(), static_cast<int32_t>(ins.size()),
                                           outs.data(), static_cast<int32_t>(outs.size()));
  if (arranged != vst3::kResultOk) {
    // A host then settles for what the plug-in already has, if that is stereo.
    for (vst3::BusDirection dir : {vst3::kInput, vst3::kOutput}) {
      // Starting from 0 makes a query that writes nothing count as not stereo.
      vst3::SpeakerArrangement arr = 0;
      processor_->vtbl->getBusArrangement(processor_, dir, 0, &arr);
      if (arr != vst3::SpeakerArr::kStereo) {
        return Fail(Error::New(where_ + ": refuses stereo main buses"));
      }
    }
  }
  if (const vst3::tresult r = processor_->vtbl->canProcessSampleSize(processor_, vst3::kSample32);
      r != vst3::kResultOk) {
    return Fail(Error::New(where_ + ": cannot process 32-bit samples"));
  }

  // Bus records again: the arrangement fixes the channel counts.
  std::vector<int32_t> channels[2];
  // The direction doubles as the index into channels: kInput is 0 and kOutput is 1, which the
  // plain 0 and 1 below rely on.
  for (vst3::BusDirection dir : {vst3::kInput, vst3::kOutput}) {
    const int32_t n = component_->vtbl->getBusCount(component_, vst3::kAudio, dir);
    for (int32_t i = 0; i < n; ++i) {
      vst3::BusInfo b{};
      const std::string bus = busName(vst3::kAudio, dir, i);
      if (const vst3::tresult r =
              component_->vtbl->getBusInfo(component_, vst3::kAudio, dir, i, &b);
          r != vst3::kResultOk) {
        return fail("getBusInfo(" + bus + ")", r);
      }
      channels[dir].push_back(b.channelCount);
      // Other auxiliary buses are not activated, but their channel counts are still recorded,
      // because the plug-in is passed buffers for the full bus list.
      if (b.busType == vst3::kMain || (b.flags & vst3::BusInfo::kDefaultActive) != 0) {
        if (const vst3::tresult r =
                component_->vtbl->activateBus(component_, vst3::kAudio, dir, i, 1);
            r != vst3::kResultOk) {
          return fail("activateBus(" + bus + ", on)", r);
        }
      }
    }
  }
  // Process supplies exactly two channel pointers for the first bus of each direction; a larger
  // count would make the plug-in read beyond them.
  if (channels[0].empty() || channels[1].empty() || channels[0][0] != 2 || channels[1][0] != 2) {
    return Fail(Error::New(where_ + ": its main buses are not stereo"));
  }

  vst3::ProcessSetup setup{vst3::kOffline, vst3::kSample32, maxBlock, sampleRate};
  if (const vst3::tresult r = processor_->vtbl->setupProcessing(processor_, &setup);
      r != vst3::kResultOk) {
    return fail("setupProcessing", r);
  }
  maxBlock_ = maxBlock;
  sampleRate_ = sampleRate;
  position_ = 0;

  // Buffers for the buses beyond the first of each direction (silence in,
  // discarded out); the first ones get the caller's pointers per block.
  scratch_.clear();
  // Emptied so that a second Start does not append to the buses of the previous one.
  channelPointers_.clear();
  inputs_.clear();
  outputs_.clear();
  for (int dir = 0; dir < 2; ++dir) {
    for (int32_t count : channels[dir]) {
      std::vector<float*> ptrs;
      for (int32_t c = 0; c < count; ++c) {
        scratch_.emplace_back(static_cast<size_t>(maxBlock), 0.0f);
        ptrs.push_back(scratch_.back().data());
      }
      channelPointers_.push_back(std::move(ptrs));
    }
  }
  // Walks the buses in the same order as the loop above, so k pairs each with its own pointer
  // list: with one input and two outputs, the input takes 0 and the outputs take 1 and 2. First
  // buses have scratch buffers too, which keeps this count in step.
  size_t k = 0;
  for (int dir = 0; dir < 2; ++dir) {
    for (int32_t count : channels[dir]) {
      vst3::AudioBusBuffers b{};
      b.numChannels = count;
      b.silenceFlags = 0;
      b.channelBuffers32 = channelPointers_[k++].data();
      (dir == 0 ? inputs_ : outputs_).push_back(b);
    }
  }

  if (const vst3::tresult r = component_->vtbl->setActive(component_, 1); r != vst3::kResultOk) {
    return fail("setActive(1)", r);
  }
  // Set before setProcessing is tried, so that Stop still deactivates the component if that call
  // fails.
  active_ = true;
  // setProcessing may answer kNotImplemented; hosts carry on then.
  const vst3::tresult r = processor_->vtbl->setProcessing(processor_, 1);
  if (r != vst3::kResultOk && r != vst3::kNotImplemented) return fail("setProcessing(1)", r);
  processing_ = true;
  return {};
}

// Renders n samples, from 0 up to the maxBlock given to Start. changes may be null for a block
// without parameter changes. The position advances only on success, so an error names the first
// sample of the failed block.
tessel::Result<void> Instance::Process(const float* const in[2], float* const out[2], int32_t n,
                                       ParameterChanges* changes) {
  if (!active_ || n < 0 || n > maxBlock_) {
    return Fail(Error::New(where_ + ": process called outside its setup"));
  }
  // The first bus of each direction carries the caller's channels; the
  // plug-in may not write into the input, so it gets const-cast views only.
  float* ins[2] = {const_cast<float*>(in[0]), const_cast<float*>(in[1])};
  float* outs[2] = {out[0], out[1]};
  inputs_[0].channelBuffers32 = ins;
  outputs_[0].channelBuffers32 = outs;
  // Silenced again for each block, so nothing left in these buffers carries over into the next.
  for (size_t b = 1; b < inputs_.size(); ++b) {
    for (int32_t c = 0; c < inputs_[b].numChannels; ++c) {
      std::fill_n(inputs_[b].channelBuffers32[c], n, 0.0f);
    }
  }

  // The plug-in sees a transport that plays steadily from position 0 at a fixed tempo in 4/4.
  constexpr double kTempo = 120;
  context_.state = vst3::ProcessContext::kPlaying | vst3::ProcessContext::kTempoValid |
                   vst3::ProcessContext::kTimeSigValid |
                   vst3::ProcessContext::kProjectTimeMusicValid |
                   vst3::ProcessContext::kContTimeValid;
  context_.sampleRate = sampleRate_;
  context_.projectTimeSamples = position_;
  context_.continousTimeSamples = position_;
  // Musical time counts quarter notes: at 48000 Hz, sample 96000 is 2 seconds in, which at 120
  // beats a minute is 4.0.
  context_.projectTimeMusic = static_cast<double>(position_) / sampleRate_ * kTempo / 60.0;
  context_.tempo = kTempo;
  context_.timeSigNumerator = 4;
  context_.timeSigDenominator = 4;

  // Drops what the plug-in reported for the previous block, so the list describes the current one
  // alone.
  outputChanges_.Clear();
  vst3::ProcessData data{};
  data.processMode = vst3::kOffline;
  data.symbolicSampleSize = vst3::kSample32;
  data.numSamples = n;
  data.numInputs = static_cast<int32_t>(inputs_.size());
  data.numOutputs = static_cast<int32_t>(outputs_.size());
  data.inputs = inputs_.data();
  data.outputs = outputs_.data();
  data.inputParameterChanges = changes != nullptr ? changes->get() : nullptr;
  data.outputParameterChanges = outputChanges_.get();
  data.processContext = &context_;
  const vst3::tresult r = processor_->vtbl->process(processor_, &data);
  // ins and outs live on this call's stack, so the bus records must not go on pointing at them.
  inputs_[0].channelBuffers32 = nullptr;
  outputs_[0].channelBuffers32 = nullptr;
  if (r != vst3::kResultOk) {
    return Fail(Error::Wrap(where_, refused("process at sample " + std::to_string(position_), r)));
  }
  position_ += n;
  return {};
}

// Reverses the end of Start: processing goes off before the component is deactivated. The cleared
// flags make a repeated call do nothing, so the destructor can call it after an explicit Stop.
void Instance::Stop() {
  if (processing_) processor_->vtbl->setProcessing(processor_, 0);
  processing_ = false;
  if (active_) component_->vtbl->setActive(component_, 0);
  active_ = false;
}

// Asks the plug-in on each call instead of keeping a copy, as the delay may change with its setup.
// The result is in samples.
uint32_t Instance::latency() const { return processor_->vtbl->getLatencySamples(processor_); }

}  // namespace quarrion::host
