// Result codes, seek modes and limits of the framework's host-stream layer.
#pragma once

#include <cstdint>

#include "vst3/stream.h"
#include "vst3/types.h"

namespace tessel::vst3io {

inline constexpr int32_t ResultOk = vst3::kResultOk;
inline constexpr int32_t ResultOK = ResultOk;
inline constexpr int32_t ResultTrue = ResultOk;
inline constexpr int32_t ResultFalse = vst3::kResultFalse;

inline constexpr int32_t SeekSet = vst3::kIBSeekSet;
inline constexpr int32_t SeekCur = vst3::kIBSeekCur;
inline constexpr int32_t SeekEnd = vst3::kIBSeekEnd;

// The most a host stream may hold from its current position (256 MiB).
inline constexpr int64_t MaxStreamSize = 256ll << 20;
// Chunk size for streams whose length cannot be learnt by seeking.
inline constexpr int64_t readChunkSize = 4096;

}  // namespace tessel::vst3io
