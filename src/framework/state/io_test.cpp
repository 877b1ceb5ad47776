/*
 * Drives the byte-stream helpers with hand-counted data and checks the values they return, the
 * kind of error and how far the source advanced. Its reader gives out a few bytes at a time, so a
 * helper that took one short read for the whole answer would fail. Calls within a test share one
 * reader, and each goes on from where the last one stopped.
 */
#include "framework/state/io.h"

#include <gtest/gtest.h>

namespace tessel::state {
namespace {

// Hands out at most `step` bytes per read, to exercise the loops.
class TrickleReader final : public Reader {
 public:
  TrickleReader(std::vector<uint8_t> d, size_t step) : data(std::move(d)), step(step) {}
  Result<size_t> Read(std::span<uint8_t> buf) override {
    // With no data left this is 0, from which the helpers learn that the stream has ended.
    const size_t n = std::min({buf.size(), step, data.size() - pos});
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(pos), n, buf.begin());
    pos += n;
    return n;
  }
  std::vector<uint8_t> data;
  size_t step;
  size_t pos = 0;
};

TEST(StateIO, LittleEndianFieldsRoundTrip) {
  BufferWriter w;
  ASSERT_FALSE(WriteLE<uint32_t>(w, 0x01020304));
  ASSERT_FALSE(WriteLE<int32_t>(w, -2));
  ASSERT_FALSE(WriteLE<double>(w, 0.5));
  ASSERT_FALSE(WriteLE<uint64_t>(w, 0x1122334455667788ull));
  // -2 is FE FF FF FF; 0.5 is 0x3FE0000000000000, so its six zero bytes come first.
  const std::vector<uint8_t> want = {4,    3,    2,    1,    0xFE, 0xFF, 0xFF, 0xFF,
                                     0,    0,    0,    0,    0,    0,    0xE0, 0x3F,
                                     0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
  EXPECT_EQ(w.Bytes(), want);
  // Three bytes per read split a u32 into 3+1 and a double into 3+3+2.
  TrickleReader r(want, 3);
  EXPECT_EQ(*ReadLE<uint32_t>(r), 0x01020304u);
  EXPECT_EQ(*ReadLE<int32_t>(r), -2);
  EXPECT_EQ(*ReadLE<double>(r), 0.5);
  EXPECT_EQ(*ReadLE<uint64_t>(r), 0x1122334455667788ull);
  EXPECT_EQ(ReadLE<uint32_t>(r).error().Message(), "EOF");
}

TEST(StateIO, ReadFullReportsWhereTheDataEnded) {
  TrickleReader r({1, 2, 3}, 2);
  uint8_t buf[4];
  Error err = ReadFull(r, buf);
  // Reads of 2, 1 and 0 bytes fill three of the four places, so the data ended partway. The next
  // call gets nothing at all, which is a plain EOF.
  EXPECT_TRUE(Is(err, ErrUnexpectedEOF()));
  EXPECT_TRUE(Is(ReadFull(r, buf), ErrEOF()));
  uint8_t none[1];
  EXPECT_FALSE(ReadFull(r, std::span<uint8_t>(none, 0)));
}

TEST(StateIO, LimitedReaderStopsAtItsLimit) {
  TrickleReader inner({1, 2, 3, 4, 5, 6}, 4);
  LimitedReader lim(inner, 5);
  auto all = ReadAll(lim, 100);
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(*all, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(lim.Remaining(), 0u);
  EXPECT_TRUE(Is(ReadLE<uint32_t>(inner).error(), ErrUnexpectedEOF()));  // 1 byte left
}

TEST(StateIO, ReadAllAndDiscardHonourTheirBounds) {
  std::vector<uint8_t> data(10000, 7);
  TrickleReader r(data, 1000);
  auto first = ReadAll(r, 4097);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->size(), 4097u);
  EXPECT_FALSE(Discard(r, 5000));
  // 4097 + 5000 = 9097 leaves 903 bytes, so 904 is one too many. The failing call still uses them
  // up, and the next one meets a plain EOF.
  EXPECT_EQ(r.pos, 9097u);
  EXPECT_TRUE(Is(Discard(r, 904), ErrUnexpectedEOF()));
  EXPECT_TRUE(Is(Discard(r, 1), ErrEOF()));
  EXPECT_FALSE(Discard(r, 0));
  EXPECT_FALSE(DiscardAll(r));
}

TEST(StateIO, WriteAllTurnsAShortWriteIntoAnError) {
  class Half final : public Writer {
   public:
    Result<size_t> Write(std::span<const uint8_t> d) override { return d.size() / 2; }
  } half;
  const uint8_t bytes[4] = {1, 2, 3, 4};
  Error err = WriteAll(half, bytes);
  EXPECT_TRUE(Is(err, ErrShortWrite()));
  EXPECT_EQ(err.Message(), "short write");
}

}  // namespace
}  // namespace tessel::state
