/*
 * Holds the error values that building and parsing parameters report, and a helper that adds
 * detail to one while keeping it as the cause, so callers can still match it with Is.
 */
#include "framework/param/errors.h"

namespace tessel::param {

// Each error is built on first use and never deleted, so references to it stay valid even during
// static destruction at exit.
#define TESSEL_PARAM_ERROR(fn, text)                           \
  const Error& fn() {                                          \
    static const Error& e = *new Error(Error::Sentinel(text)); \
    return e;                                                  \
  }
TESSEL_PARAM_ERROR(ErrInvalidNumber, "invalid number")
TESSEL_PARAM_ERROR(ErrUnknownOption, "unknown option")
TESSEL_PARAM_ERROR(ErrMissingName, "parameter name must not be empty")
TESSEL_PARAM_ERROR(ErrInvalidRange, "parameter max must be greater than min")
TESSEL_PARAM_ERROR(ErrInvalidCurveFactor, "invalid logarithmic curve factor")
TESSEL_PARAM_ERROR(ErrInvalidStepCount, "invalid step count")
TESSEL_PARAM_ERROR(ErrNoOptions, "choice parameter requires at least one option")
TESSEL_PARAM_ERROR(ErrDuplicateID, "parameter ID already registered")
#undef TESSEL_PARAM_ERROR

Error WithDetail(const Error& cause, std::string_view detail) {
  // The cause's text comes first: detail "Loud" gives "unknown option: Loud".
  return Error::WithCause(cause.Message() + ": " + std::string(detail), cause);
}

}  // namespace tessel::param
