// componentImpl's edit-controller operations (not written yet: no parameters
// are reported, conversions return their input).
#include "framework/plugin/component.h"

namespace tessel::plugin {

int32_t componentImpl::GetParameterCount() { return 0; }

// The count is 0, so no index is in range and each one gets the invalid-argument error.
Result<ParameterInfo> componentImpl::GetParameterInfo(int32_t) {
  return Fail(ErrInvalidArgument());
}

Result<std::string> componentImpl::GetParamStringByValue(uint32_t, double) {
  return Fail(ErrInvalidArgument());
}

Result<double> componentImpl::GetParamValueByString(uint32_t, std::string_view) {
  return Fail(ErrInvalidArgument());
}

// The ID plays no part and no range is applied: 0.25 comes back as 0.25.
double componentImpl::NormalizedParamToPlain(uint32_t, double normalized) { return normalized; }

double componentImpl::PlainParamToNormalized(uint32_t, double plain) { return plain; }

// A bare double has no room for an error, so every ID reads as 0.
double componentImpl::GetParamNormalized(uint32_t) { return 0; }

// The value is not stored; the caller gets an error for every ID.
Error componentImpl::SetParamNormalized(uint32_t, double) { return ErrInvalidArgument(); }

}  // namespace tessel::plugin
