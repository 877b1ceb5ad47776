/*
 * Builds immutable error nodes behind shared pointers and searches them. A null node means
 * success, so the accessors and searches test node_ before they read it. Wrapping stores the cause
 * in a new node's causes list, which makes a tree once Join adds several; Is and FindCode walk
 * that tree depth first, in list order. The functions at the end hand out one shared Error per
 * framework code.
 */
#include "framework/errors/error.h"

namespace tessel {

namespace {
// Never destroyed, like the sentinels: a host may still call in from its exit
// handlers, after the module's static destructors have run.
const std::string& kEmpty = *new std::string;
const std::vector<Error>& kNoCauses = *new std::vector<Error>;
}  // namespace

Error Error::New(std::string message) {
  return Error(std::make_shared<const Node>(Node{std::move(message), 0, {}}));
}

Error Error::Sentinel(std::string message) { return New(std::move(message)); }

Error Error::Code(int code) {
  return Error(std::make_shared<const Node>(Node{std::string(CodeText(code)), code, {}}));
}

// An empty cause doesn't give an empty result: Wrap("open", Error()) is a real error reading
// "open". Test the cause before wrapping it.
Error Error::Wrap(std::string_view context, const Error& cause) {
  std::string text(context);
  if (cause) {
    text += ": ";
    text += cause.Message();
    return Error(std::make_shared<const Node>(Node{std::move(text), 0, {cause}}));
  }
  return New(std::move(text));
}

Error Error::WithCause(std::string message, const Error& cause) {
  if (!cause) return New(std::move(message));
  return Error(std::make_shared<const Node>(Node{std::move(message), 0, {cause}}));
}

Error Error::Join(const std::vector<Error>& members, std::string_view separator) {
  std::vector<Error> kept;
  std::string text;
  for (const Error& e : members) {
    if (!e) continue;
    // The separator goes in once a member has been kept, so {first, empty, second} gives one
    // separator, not two.
    if (!kept.empty()) text += separator;
    text += e.Message();
    kept.push_back(e);
  }
  if (kept.empty()) return Error();
  return Error(std::make_shared<const Node>(Node{std::move(text), 0, std::move(kept)}));
}

const std::string& Error::Message() const { return node_ ? node_->message : kEmpty; }

int Error::ErrorCode() const { return node_ ? node_->code : 0; }

const std::vector<Error>& Error::Causes() const { return node_ ? node_->causes : kNoCauses; }

bool Error::Is(const Error& target) const {
  // Two empty errors match each other; an empty one never matches a real one.
  if (!node_ || !target.node_) return node_ == target.node_;
  if (node_ == target.node_) return true;
  // Code 0 means "no code" and must not count, or two unrelated plain errors would match.
  if (node_->code != 0 && node_->code == target.node_->code) return true;
  for (const Error& c : node_->causes) {
    if (c.Is(target)) return true;
  }
  return false;
}

int Error::FindCode() const {
  if (!node_) return 0;
  // The outermost code wins; causes are searched only when this node carries none.
  if (node_->code != 0) return node_->code;
  for (const Error& c : node_->causes) {
    if (int code = c.FindCode()) return code;
  }
  return 0;
}

std::string_view CodeText(int code) {
  switch (code) {
    case kErrNotImplemented:
      return "not implemented";
    case kErrInvalidArgument:
      return "invalid argument";
    case kErrNilStream:
      return "nil stream";
    case kErrShortRead:
      return "short read";
    case kErrInvalidLength:
      return "invalid length";
    case kErrStreamFailure:
      return "stream failure";
    case kErrShortWrite:
      return "short write";
    default:
      return "unknown error";
  }
}

// The local static is a reference to a heap object, so it is built on first call and no destructor
// runs at exit.
#define TESSEL_CODE_VALUE(fn, code)                        \
  const Error& fn() {                                      \
    static const Error& e = *new Error(Error::Code(code)); \
    return e;                                              \
  }
TESSEL_CODE_VALUE(ErrNotImplemented, kErrNotImplemented)
TESSEL_CODE_VALUE(ErrInvalidArgument, kErrInvalidArgument)
TESSEL_CODE_VALUE(ErrNilStream, kErrNilStream)
TESSEL_CODE_VALUE(ErrShortRead, kErrShortRead)
TESSEL_CODE_VALUE(ErrInvalidLength, kErrInvalidLength)
TESSEL_CODE_VALUE(ErrStreamFailure, kErrStreamFailure)
TESSEL_CODE_VALUE(ErrShortWrite, kErrShortWrite)
#undef TESSEL_CODE_VALUE

}  // namespace tessel
