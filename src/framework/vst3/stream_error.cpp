/*
 * Formats a failed host call as text and wraps it as an Error whose cause is ErrStreamFailure.
 */
#include "framework/vst3/stream_error.h"

#include "framework/format/format.h"

namespace tessel::vst3io {

std::string StreamError::Text() const {
  return "vst3: stream " + Op + " failed with tresult " + format::Hex08(Code);
}

Error StreamError::AsError() const { return Error::WithCause(Text(), ErrStreamFailure()); }

}  // namespace tessel::vst3io
