// The class factory: its records, flags, category strings and the
// IPluginFactory interfaces.
#pragma once

#include "vst3/types.h"

namespace vst3 {

// Factory information (IPluginFactory::getFactoryInfo).
struct PFactoryInfo {
  // flags bits
  static constexpr int32 kNoFlags = 0;
  // The flag values are separate bits to be joined with |. For example, kClassesDiscardable |
  // kUnicode is 17.
  static constexpr int32 kClassesDiscardable = 1;       // host must not cache the class list
  static constexpr int32 kLicenseCheck = 2;             // deprecated, ignored by newer hosts
  static constexpr int32 kComponentNonDiscardable = 8;  // stays loaded until process exit
  static constexpr int32 kUnicode = 16;                 // strings are Unicode

  // These are array sizes, so a terminated text has one character fewer: at most 63 for vendor,
  // 255 for url and 127 for email.
  static constexpr int kNameSize = 64;
  static constexpr int kURLSize = 256;
  static constexpr int kEmailSize = 128;

  // The texts are stored inline, not by pointer, so the record needs no cleanup and stays valid
  // independently of the factory once filled.
  char8 vendor[kNameSize];
  char8 url[kURLSize];
  char8 email[kEmailSize];
  int32 flags;
};

// Without kClassesDiscardable in the default, a host is free to cache the class list. A factory
// whose list can change has to add that bit.
inline constexpr int32 kDefaultFactoryFlags = PFactoryInfo::kUnicode;

// Basic class information (IPluginFactory::getClassInfo).
struct PClassInfo {
  // The largest int32 serves as "no limit" on the number of instances.
  static constexpr int32 kManyInstances = 0x7FFFFFFF;  // cardinality
  static constexpr int kCategorySize = 32;
  static constexpr int kNameSize = 64;

  // These 16 bytes are what a host passes back to createInstance, so they identify the class; the
  // name is display text.
  TUID cid;
  int32 cardinality;
  char8 category[kCategorySize];
  char8 name[kNameSize];
};

// Extended class information (IPluginFactory2::getClassInfo2).
struct PClassInfo2 {
  // This size bounds the whole joined list, separators and terminator included.
  // "Fx|Instrument|External" uses 22 characters plus the terminator out of 128.
  static constexpr int kSubCategoriesSize = 128;
  static constexpr int kVendorSize = 64;
  static constexpr int kVersionSize = 64;

  // The first four fields repeat PClassInfo at the same offsets (0, 16, 20 and 52), so the basic
  // information reads the same in both records.
  TUID cid;
  int32 cardinality;
  char8 category[PClassInfo::kCategorySize];
  char8 name[PClassInfo::kNameSize];
  uint32 classFlags;
  char8 subCategories[kSubCategoriesSize];  // joined by "|"
  char8 vendor[kVendorSize];
  char8 version[kVersionSize];
  char8 sdkVersion[kVersionSize];
};

// Class information with UTF-16 texts (IPluginFactory3::getClassInfoUnicode).
struct PClassInfoW {
  // Name, vendor and the version texts become UTF-16 here, while category and subCategories stay
  // 8-bit so they can be compared with the same constants as before.
  TUID cid;
  int32 cardinality;
  char8 category[PClassInfo::kCategorySize];
  // The size counts char16 units, so 64 units take 128 bytes. This pushes classFlags from offset
  // 116 in PClassInfo2 to 180, and the two records cannot be read as one another past this point.
  char16 name[PClassInfo::kNameSize];
  uint32 classFlags;
  char8 subCategories[PClassInfo2::kSubCategoriesSize];
  char16 vendor[PClassInfo2::kVendorSize];
  char16 version[PClassInfo2::kVersionSize];
  char16 sdkVersion[PClassInfo2::kVersionSize];
};

// The three texts add up to 64 + 256 + 128 = 448, already a multiple of 4, so flags follows
// without padding and the record ends at 452.
static_assert(sizeof(PFactoryInfo) == 452 && alignof(PFactoryInfo) == 4);
static_assert(offsetof(PFactoryInfo, vendor) == 0);
static_assert(offsetof(PFactoryInfo, url) == 64);
static_assert(offsetof(PFactoryInfo, email) == 320);
static_assert(offsetof(PFactoryInfo, flags) == 448);

static_assert(sizeof(PClassInfo) == 116 && alignof(PClassInfo) == 4);
static_assert(offsetof(PClassInfo, cid) == 0);
static_assert(offsetof(PClassInfo, cardinality) == 16);
static_assert(offsetof(PClassInfo, category) == 20);
static_assert(offsetof(PClassInfo, name) == 52);

static_assert(sizeof(PClassInfo2) == 440 && alignof(PClassInfo2) == 4);
static_assert(offsetof(PClassInfo2, cid) == 0);
static_assert(offsetof(PClassInfo2, cardinality) == 16);
static_assert(offsetof(PClassInfo2, category) == 20);
static_assert(offsetof(PClassInfo2, name) == 52);
static_assert(offsetof(PClassInfo2, classFlags) == 116);
static_assert(offsetof(PClassInfo2, subCategories) == 120);
static_assert(offsetof(PClassInfo2, vendor) == 248);
static_assert(offsetof(PClassInfo2, version) == 312);
static_assert(offsetof(PClassInfo2, sdkVersion) == 376);

// The running sum is 16 + 4 + 32 + 128 = 180 for classFlags, 184 after it, then four blocks of 128
// bytes up to 696.
static_assert(sizeof(PClassInfoW) == 696 && alignof(PClassInfoW) == 4);
static_assert(offsetof(PClassInfoW, cid) == 0);
static_assert(offsetof(PClassInfoW, cardinality) == 16);
static_assert(offsetof(PClassInfoW, category) == 20);
static_assert(offsetof(PClassInfoW, name) == 52);
static_assert(offsetof(PClassInfoW, classFlags) == 180);
static_assert(offsetof(PClassInfoW, subCategories) == 184);
static_assert(offsetof(PClassInfoW, vendor) == 312);
static_assert(offsetof(PClassInfoW, version) == 440);
static_assert(offsetof(PClassInfoW, sdkVersion) == 568);

// ComponentFlags (PClassInfo2::classFlags of an audio module class).
inline constexpr uint32 kDistributable = 1;        // can run on a remote computer
// A separate bit from kDistributable; a class with both has classFlags 3.
inline constexpr uint32 kSimpleModeSupported = 2;  // supports the simple I/O mode

// Class category strings (PClassInfo::category).
inline constexpr const char* kAudioModuleClass = "Audio Module Class";
// Hosts recognise the kind of class by comparing this text, so the spelling is part of the
// interface. With 26 characters and a terminator it fits the 32-byte category field.
inline constexpr const char* kComponentControllerClass = "Component Controller Class";

// SDK version text reported in PClassInfo2::sdkVersion.
inline constexpr const char* kSdkVersionString = "VST 3.7.14";

// Sub-category strings (PClassInfo2::subCategories), combined with "|".
namespace PlugType {
// The constants with several parts are already joined. Further tags are appended with another
// separator, so kFxReverb with kStereo becomes "Fx|Reverb|Stereo".
inline constexpr const char* kFx = "Fx";
inline constexpr const char* kFxAnalyzer = "Fx|Analyzer";
inline constexpr const char* kFxBass = "Fx|Bass";
inline constexpr const char* kFxChannelStrip = "Fx|Channel Strip";
inline constexpr const char* kFxDelay = "Fx|Delay";
inline constexpr const char* kFxDistortion = "Fx|Distortion";
inline constexpr const char* kFxDrums = "Fx|Drums";
inline constexpr const char* kFxDynamics = "Fx|Dynamics";
inline constexpr const char* kFxEQ = "Fx|EQ";
inline constexpr const char* kFxFilter = "Fx|Filter";
inline constexpr const char* kFxGenerator = "Fx|Generator";
inline constexpr const char* kFxGuitar = "Fx|Guitar";
// Carries both main tags, for an effect that can also be loaded as an instrument; kInstrument
// alone lacks the "Fx" part.
inline constexpr const char* kFxInstrument = "Fx|Instrument";
inline constexpr const char* kFxInstrumentExternal = "Fx|Instrument|External";
inline constexpr const char* kFxMastering = "Fx|Mastering";
inline constexpr const char* kFxMicrophone = "Fx|Microphone";
inline constexpr const char* kFxModulation = "Fx|Modulation";
inline constexpr const char* kFxNetwork = "Fx|Network";
inline constexpr const char* kFxPitchShift = "Fx|Pitch Shift";
inline constexpr const char* kFxRestoration = "Fx|Restoration";
inline constexpr const char* kFxReverb = "Fx|Reverb";
inline constexpr const char* kFxSpatial = "Fx|Spatial";
inline constexpr const char* kFxSurround = "Fx|Surround";
inline constexpr const char* kFxTools = "Fx|Tools";
inline constexpr const char* kFxVocals = "Fx|Vocals";
inline constexpr const char* kInstrument = "Instrument";
inline constexpr const char* kInstrumentDrum = "Instrument|Drum";
inline constexpr const char* kInstrumentExternal = "Instrument|External";
inline constexpr const char* kInstrumentPiano = "Instrument|Piano";
inline constexpr const char* kInstrumentSampler = "Instrument|Sampler";
inline constexpr const char* kInstrumentSynth = "Instrument|Synth";
inline constexpr const char* kInstrumentSynthSampler = "Instrument|Synth|Sampler";
inline constexpr const char* kAmbisonics = "Ambisonics";
inline constexpr const char* kAnalyzer = "Analyzer";
// This tag and the "Only" tags below state how a plug-in may be run, not what it sounds like, so
// they are added to a main category rather than replacing it.
inline constexpr const char* kNoOfflineProcess = "NoOfflineProcess";
inline constexpr const char* kOnlyARA = "OnlyARA";
inline constexpr const char* kOnlyOfflineProcess = "OnlyOfflineProcess";
// The text is the short form "OnlyRT", so a search for the constant's own wording would not find
// it in a sub-category list.
inline constexpr const char* kOnlyRealTime = "OnlyRT";
inline constexpr const char* kSpatial = "Spatial";
inline constexpr const char* kSpatialFx = "Spatial|Fx";
inline constexpr const char* kUpDownMix = "Up-Downmix";
inline constexpr const char* kMono = "Mono";
inline constexpr const char* kStereo = "Stereo";
inline constexpr const char* kSurround = "Surround";
}  // namespace PlugType

// ---------------------------------------------------------------------------
// IPluginFactory (base FUnknown)
// The module's class factory, returned by GetPluginFactory. createInstance takes
// the class and interface IDs as 16 raw bytes each.
inline constexpr TUID IPluginFactory_iid = make_iid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);

// A host walks the classes by calling countClasses, then getClassInfo for indexes 0 up to count -
// 1, and hands the chosen cid to createInstance. The slot order is binary contract and must not
// change.
struct IPluginFactoryVtbl {
  tresult (*queryInterface)(void* self, const uint8_t* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  tresult (*getFactoryInfo)(void* self, PFactoryInfo* info);
  int32 (*countClasses)(void* self);
  tresult (*getClassInfo)(void* self, int32 index, PClassInfo* info);
  // Although FIDString is a character pointer, neither ID is a terminated text. The bytes may
  // contain zeros, so compare 16 bytes with memcmp and never with strcmp. On success the caller
  // owns a reference to the object in obj and has to release it.
  tresult (*createInstance)(void* self, FIDString cid, FIDString iid, void** obj);
};

struct IPluginFactory {
  const IPluginFactoryVtbl* vtbl;
  using Vtbl = IPluginFactoryVtbl;
  static constexpr TUID iid = IPluginFactory_iid;
};

static_assert(sizeof(IPluginFactoryVtbl) == 7 * kSlotSize);
static_assert(offsetof(IPluginFactoryVtbl, getFactoryInfo) == 3 * kSlotSize);
static_assert(offsetof(IPluginFactoryVtbl, countClasses) == 4 * kSlotSize);
static_assert(offsetof(IPluginFactoryVtbl, getClassInfo) == 5 * kSlotSize);
static_assert(offsetof(IPluginFactoryVtbl, createInstance) == 6 * kSlotSize);

// ---------------------------------------------------------------------------
// IPluginFactory2 (base IPluginFactory)
inline constexpr TUID IPluginFactory2_iid =
    make_iid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);

// The seven slots of IPluginFactory are repeated in the same order and the new one is appended, so
// a pointer to this interface also works as the older one. The reverse does not hold: obtain it
// through queryInterface, since an older table ends before slot 7.
struct IPluginFactory2Vtbl {
  tresult (*queryInterface)(void* self, const uint8_t* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  tresult (*getFactoryInfo)(void* self, PFactoryInfo* info);
  int32 (*countClasses)(void* self);
  tresult (*getClassInfo)(void* self, int32 index, PClassInfo* info);
  tresult (*createInstance)(void* self, FIDString cid, FIDString iid, void** obj);
  // Takes the same index as getClassInfo, and both must describe the same class for it.
  tresult (*getClassInfo2)(void* self, int32 index, PClassInfo2* info);
};

struct IPluginFactory2 {
  const IPluginFactory2Vtbl* vtbl;
  using Vtbl = IPluginFactory2Vtbl;
  static constexpr TUID iid = IPluginFactory2_iid;
};

// Eight slots: seven from the base plus getClassInfo2. A mismatch would mean the base part had
// drifted.
static_assert(sizeof(IPluginFactory2Vtbl) == 8 * kSlotSize);
static_assert(offsetof(IPluginFactory2Vtbl, getClassInfo2) == 7 * kSlotSize);

// ---------------------------------------------------------------------------
// IPluginFactory3 (base IPluginFactory2)
inline constexpr TUID IPluginFactory3_iid =
    make_iid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);

// Extends the table a second time, with the first eight slots matching IPluginFactory2. A change
// to one of the base tables has to be repeated in this one by hand, because no C++ inheritance
// links them.
struct IPluginFactory3Vtbl {
  tresult (*queryInterface)(void* self, const uint8_t* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  tresult (*getFactoryInfo)(void* self, PFactoryInfo* info);
  int32 (*countClasses)(void* self);
  tresult (*getClassInfo)(void* self, int32 index, PClassInfo* info);
  tresult (*createInstance)(void* self, FIDString cid, FIDString iid, void** obj);
  tresult (*getClassInfo2)(void* self, int32 index, PClassInfo2* info);
  // The same class by the same index, but with a PClassInfoW of 696 bytes to fill instead of the
  // 440 of PClassInfo2. Passing the smaller record would let the call write past its end.
  tresult (*getClassInfoUnicode)(void* self, int32 index, PClassInfoW* info);
  // The context arrives as a bare FUnknown; further host interfaces such as IHostApplication are
  // obtained from it by queryInterface.
  tresult (*setHostContext)(void* self, FUnknown* context);
};

struct IPluginFactory3 {
  const IPluginFactory3Vtbl* vtbl;
  using Vtbl = IPluginFactory3Vtbl;
  static constexpr TUID iid = IPluginFactory3_iid;
};

static_assert(sizeof(IPluginFactory3Vtbl) == 10 * kSlotSize);
static_assert(offsetof(IPluginFactory3Vtbl, getClassInfoUnicode) == 8 * kSlotSize);
static_assert(offsetof(IPluginFactory3Vtbl, setHostContext) == 9 * kSlotSize);

}  // namespace vst3
