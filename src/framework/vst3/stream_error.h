// StreamError: a host stream call that answered with a result other than
// kResultOk. It reads "vst3: stream read failed with tresult 0x00000003"
// and, as an Error, is identifiable as ErrStreamFailure().
#pragma once

#include <cstdint>
#include <string>

#include "framework/errors/error.h"

namespace tessel::vst3io {

struct StreamError {
  std::string Op;    // "read", "write", "seek" or "tell"
  int32_t Code = 0;  // the host's result code

  std::string Text() const;
  Error AsError() const;
};

}  // namespace tessel::vst3io
