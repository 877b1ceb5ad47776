// Error values of the parameter framework. Each is one fixed object;
// wrapped errors stay testable with Is().
#pragma once

#include "framework/errors/error.h"

namespace tessel::param {

const Error& ErrInvalidNumber();       // "invalid number"
const Error& ErrUnknownOption();       // "unknown option"
const Error& ErrMissingName();         // "parameter name must not be empty"
const Error& ErrInvalidRange();        // "parameter max must be greater than min"
const Error& ErrInvalidCurveFactor();  // "invalid logarithmic curve factor"
const Error& ErrInvalidStepCount();    // "invalid step count"
const Error& ErrNoOptions();           // "choice parameter requires at least one option"
const Error& ErrDuplicateID();         // "parameter ID already registered"

// "<cause text>: <detail>", still identifiable as `cause` (the "%w: ..."
// messages, e.g. "unknown option: Loud").
Error WithDetail(const Error& cause, std::string_view detail);

}  // namespace tessel::param
