/*
 * Checks how errors combine: the text that wrapping and joining build, and whether the causes can
 * still be found through the layers. Matching is tested both by identity, with sentinels, and by
 * framework code. The last test pins down the empty error, which must read as success and match no
 * real error.
 */
#include "framework/errors/error.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

TEST(Error, WrapBuildsTheChainTextAndKeepsTheCause) {
  static const Error kBusNotFound = Error::Sentinel("bus not found");
  Error err = Wrap("setup processing: initialize processor", Wrap("open", kBusNotFound));
  EXPECT_EQ(err.Message(), "setup processing: initialize processor: open: bus not found");
  EXPECT_TRUE(Is(err, kBusNotFound));
  EXPECT_FALSE(Is(err, Error::Sentinel("bus not found")));  // identity, not text
}

TEST(Error, WithCauseKeepsItsOwnTextAndTheCause) {
  static const Error kBusNotFound = Error::Sentinel("bus not found");
  Error err = Error::WithCause(kBusNotFound.Message() + ": index=2", kBusNotFound);
  EXPECT_EQ(err.Message(), "bus not found: index=2");
  EXPECT_TRUE(Is(Wrap("activate", err), kBusNotFound));
  // Error::Code makes a node of its own here, so this match rests on the equal codes, not on
  // identity.
  EXPECT_TRUE(Is(Error::WithCause("short", Error::Code(kErrShortRead)), ErrShortRead()));
}

TEST(Error, CodesReadAsTheirTextAndMatchByCode) {
  const struct {
    int code;
    const char* text;
  } cases[] = {{-1, "not implemented"}, {-2, "invalid argument"}, {-3, "nil stream"},
               {-4, "short read"},      {-5, "invalid length"},   {-6, "stream failure"},
               {-7, "short write"},     {-8, "unknown error"},    {3, "unknown error"}};
  // The values -8 and 3 lie outside the known codes and take the default text.
  for (const auto& c : cases) EXPECT_EQ(Error::Code(c.code).Message(), c.text) << c.code;
  Error wrapped = Wrap("load", Error::Code(kErrShortRead));
  EXPECT_TRUE(Is(wrapped, ErrShortRead()));
  EXPECT_FALSE(Is(wrapped, ErrInvalidLength()));
  EXPECT_EQ(wrapped.FindCode(), kErrShortRead);
}

TEST(Error, JoinKeepsEveryMemberInOrderAndSkipsEmptyOnes) {
  Error a = Error::New("first"), b = Error::New("second");
  // The empty member in the middle must leave neither text nor a doubled separator.
  Error joined = Error::Join({a, Error(), b});
  EXPECT_EQ(joined.Message(), "first\nsecond");
  EXPECT_TRUE(Is(joined, a));
  EXPECT_TRUE(Is(joined, b));
  EXPECT_FALSE(Error::Join({Error(), Error()}));
}

TEST(Error, EmptyErrorIsNoError) {
  Error none;
  EXPECT_TRUE(none.ok());
  EXPECT_EQ(none.Message(), "");
  EXPECT_FALSE(Is(none, ErrInvalidArgument()));
}

}  // namespace
}  // namespace tessel
