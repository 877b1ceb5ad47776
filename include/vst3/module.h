// The functions a module exports (C linkage, default visibility) and the
// bundle layout a host expects on Linux.
#pragma once

#include <cstdint>

#include "vst3/factory.h"

namespace vst3 {

// Called right after dlopen with the handle dlopen returned; may be called more
// than once, balanced by ModuleExit.
using ModuleEntryFunc = bool (*)(void* sharedLibraryHandle);
// Called right before dlclose, once per ModuleEntry.
using ModuleExitFunc = bool (*)();
// The caller takes over one reference of the returned factory.
using GetFactoryProc = IPluginFactory* (*)();

// The framework's own twins of the three entry points.
using TesselModuleEntryFunc = int32_t (*)();
using TesselModuleExitFunc = int32_t (*)();
using TesselGetFactoryProc = IPluginFactory* (*)();

inline constexpr const char* kModuleEntryName = "ModuleEntry";
inline constexpr const char* kModuleExitName = "ModuleExit";
inline constexpr const char* kGetFactoryProcName = "GetPluginFactory";
inline constexpr const char* kTesselModuleEntryName = "tesselModuleEntry";
inline constexpr const char* kTesselModuleExitName = "tesselModuleExit";
inline constexpr const char* kTesselGetFactoryProcName = "tesselGetPluginFactory";

// The shared object of bundle NAME.vst3 is NAME.vst3/Contents/<this>/NAME.so.
inline constexpr const char* kBundleArchDir = "x86_64-linux";

}  // namespace vst3
