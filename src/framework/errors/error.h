// Errors are values: a message, an optional framework code or sentinel
// identity, and the causes it wraps. Operations return them (or
// std::expected<T, Error>) instead of throwing; only the entry points of the
// module catch exceptions.
//
// Copying an Error copies one shared pointer; the sentinels below are built
// once, so returning them never allocates (the audio path relies on that).
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

class Error {
 public:
  // The empty error: "no error".
  Error() = default;

  // A plain error with a message.
  static Error New(std::string message);
  // A sentinel: an error whose identity (not its text) is what callers test
  // with Is(). Define each one once, as a static that is never destroyed
  // (`static const Error& e = *new Error(Error::Sentinel(...))`): a host may
  // call in from its exit handlers, after the module's static destructors.
  static Error Sentinel(std::string message);
  // The framework's signed error codes (-1 "not implemented" ... -7 "short
  // write"); any other value reads "unknown error".
  static Error Code(int code);

  // "<context>: <cause text>", with the cause kept for Is() and Unwrap().
  static Error Wrap(std::string_view context, const Error& cause);
  // An error with the full text `message` that still wraps `cause`, for
  // formats where the cause's text is not the tail ("%w: bad magic header").
  static Error WithCause(std::string message, const Error& cause);
  // Every member stays identifiable; the text is the members' texts joined
  // by `separator`. Empty members are skipped; no members gives no error.
  static Error Join(const std::vector<Error>& members, std::string_view separator = "\n");

  explicit operator bool() const { return node_ != nullptr; }
  bool ok() const { return node_ == nullptr; }

  // The full text ("" for no error).
  const std::string& Message() const;
  // The framework code carried by this error itself, or 0.
  int ErrorCode() const;
  // The directly wrapped or joined errors.
  const std::vector<Error>& Causes() const;

  // True when `target` is this error or any error it wraps or joins. Two
  // errors match by identity, or by framework code when both carry one.
  bool Is(const Error& target) const;

  // The first framework code found along the chain, or 0.
  int FindCode() const;

 private:
  struct Node {
    std::string message;
    int code = 0;
    std::vector<Error> causes;
  };
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

inline bool Is(const Error& err, const Error& target) { return err.Is(target); }

// "context: cause" (Go's fmt.Errorf("context: %w", cause)).
inline Error Wrap(std::string_view context, const Error& cause) {
  return Error::Wrap(context, cause);
}

template <typename T>
using Result = std::expected<T, Error>;

// std::unexpected shorthand for returning an error from a Result function.
inline std::unexpected<Error> Fail(Error err) { return std::unexpected<Error>(std::move(err)); }

// The framework's error codes.
inline constexpr int kErrNotImplemented = -1;
inline constexpr int kErrInvalidArgument = -2;
inline constexpr int kErrNilStream = -3;
inline constexpr int kErrShortRead = -4;
inline constexpr int kErrInvalidLength = -5;
inline constexpr int kErrStreamFailure = -6;
inline constexpr int kErrShortWrite = -7;

// Text of a framework code.
std::string_view CodeText(int code);

// Ready-made values of the codes, shared process-wide.
const Error& ErrNotImplemented();
const Error& ErrInvalidArgument();
const Error& ErrNilStream();
const Error& ErrShortRead();
const Error& ErrInvalidLength();
const Error& ErrStreamFailure();
const Error& ErrShortWrite();

}  // namespace tessel
