/*
 * Drives a memory stream through its function table, as a host would, and looks into the record
 * behind it to check size, capacity, position and count. A small owner type releases the stream at
 * the end of a test, so the tests leave the last reference to it. The cases cover growth, gaps and
 * the end of data, seeking, argument checks and reference counting.
 */
#include "framework/vst3/memstream.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessel::vst3io {
namespace {

// Owns one reference of a memory stream for the length of a test.
struct Stream {
  explicit Stream(bool seekable = true) : s(NewMemoryStream(seekable)) {}
  ~Stream() {
    // The null check covers a failed allocation.
    if (s) s->vtbl->release(s);
  }
  // Refers to the live record, so expectations see the state after the last call.
  MemoryStream& m() const { return *AsMemoryStream(s); }
  // Takes the bytes by value because the table's write wants a non-const buffer.
  vst3::tresult write(std::vector<uint8_t> bytes, int32_t* count = nullptr) {
    return s->vtbl->write(s, bytes.data(), static_cast<int32_t>(bytes.size()), count);
  }
  vst3::tresult seek(int64_t off, int32_t mode, int64_t* result = nullptr) {
    return s->vtbl->seek(s, off, mode, result);
  }
  vst3::IBStream* s;
};

TEST(MemoryStream, GrowsTo64ThenByDoubling) {
  Stream st;
  EXPECT_EQ(st.m().capacity, 0);
  EXPECT_EQ(st.m().refCount, 1u);
  int32_t count = -1;
  EXPECT_EQ(st.write(std::vector<uint8_t>(10, 1), &count), vst3::kResultOk);
  EXPECT_EQ(count, 10);
  EXPECT_EQ(st.m().capacity, 64);
  EXPECT_EQ(st.m().size, 10);

  Stream big;
  // 100 bytes don't fit in 64, so one doubling gives 128; after the second write 200 bytes need
  // 256.
  EXPECT_EQ(big.write(std::vector<uint8_t>(100, 2)), vst3::kResultOk);
  EXPECT_EQ(big.m().capacity, 128);
  EXPECT_EQ(big.write(std::vector<uint8_t>(100, 3)), vst3::kResultOk);
  EXPECT_EQ(big.m().capacity, 256);
  EXPECT_EQ(big.m().size, 200);
}

TEST(MemoryStream, WritingPastTheEndLeavesAZeroGapAndReadsStopAtSize) {
  Stream st;
  ASSERT_EQ(st.write(std::vector<uint8_t>(100, 0xAB)), vst3::kResultOk);
  int64_t pos = -1;
  // Moving past the end changes only the position; the gap appears with the next write. That write
  // needs 201 bytes, so the buffer grows from 128 to 256.
  ASSERT_EQ(st.seek(200, vst3::kIBSeekSet, &pos), vst3::kResultOk);
  EXPECT_EQ(pos, 200);
  ASSERT_EQ(st.write({0xCD}), vst3::kResultOk);
  EXPECT_EQ(st.m().size, 201);
  for (int i = 100; i < 200; ++i) ASSERT_EQ(st.m().data[i], 0) << i;
  EXPECT_EQ(st.m().data[200], 0xCD);

  uint8_t buf[8] = {};
  int32_t got = -1;
  EXPECT_EQ(st.s->vtbl->read(st.s, buf, 8, &got), vst3::kResultOk);  // at 201: end
  EXPECT_EQ(got, 0);
  // Goes from 201 back to 198, leaving three bytes: two zeros of the gap and the 0xCD.
  ASSERT_EQ(st.seek(-3, vst3::kIBSeekEnd), vst3::kResultOk);
  EXPECT_EQ(st.s->vtbl->read(st.s, buf, 8, &got), vst3::kResultOk);
  EXPECT_EQ(got, 3);
  EXPECT_EQ(buf[2], 0xCD);
  ASSERT_EQ(st.seek(500, vst3::kIBSeekSet), vst3::kResultOk);  // beyond size
  // A null count is allowed, and an empty read leaves the position at 500.
  EXPECT_EQ(st.s->vtbl->read(st.s, buf, 8, nullptr), vst3::kResultOk);
  int64_t tell = 0;
  EXPECT_EQ(st.s->vtbl->tell(st.s, &tell), vst3::kResultOk);
  EXPECT_EQ(tell, 500);
}

// The cases run in order on one stream, so a row starts from the position the row before it left.
// After 4, moving by 3 gives 7, and moving by -8 from there would give -1 and is refused.
TEST(MemoryStream, SeekRules) {
  Stream st;
  ASSERT_EQ(st.write(std::vector<uint8_t>(10, 0)), vst3::kResultOk);
  const struct {
    int64_t offset;
    int32_t mode;
    vst3::tresult want;
    int64_t pos;  // position afterwards
  } cases[] = {
      {4, vst3::kIBSeekSet, vst3::kResultOk, 4},
      {-1, vst3::kIBSeekSet, vst3::kInvalidArgument, 4},
      {3, vst3::kIBSeekCur, vst3::kResultOk, 7},
      {-8, vst3::kIBSeekCur, vst3::kInvalidArgument, 7},
      {-10, vst3::kIBSeekEnd, vst3::kResultOk, 0},
      {-11, vst3::kIBSeekEnd, vst3::kInvalidArgument, 0},
      {INT64_MAX, vst3::kIBSeekEnd, vst3::kInvalidArgument, 0},  // overflows
      {INT64_MAX, vst3::kIBSeekSet, vst3::kResultOk, INT64_MAX},
      {1, vst3::kIBSeekCur, vst3::kInvalidArgument, INT64_MAX},
      {0, 3, vst3::kInvalidArgument, INT64_MAX},
      {0, -1, vst3::kInvalidArgument, INT64_MAX},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(st.seek(c.offset, c.mode), c.want) << c.offset << " mode " << c.mode;
    EXPECT_EQ(st.m().position, c.pos) << c.offset << " mode " << c.mode;
  }
  // A position at the very end of the int64 range cannot take a write.
  EXPECT_EQ(st.write({1}), vst3::kOutOfMemory);
  // A refused write leaves the size alone.
  EXPECT_EQ(st.m().size, 10);
  // Far, but representable: growth gives up after 1 TiB instead of trying.
  ASSERT_EQ(st.seek(int64_t{1} << 50, vst3::kIBSeekSet), vst3::kResultOk);
  EXPECT_EQ(st.write({1}), vst3::kOutOfMemory);
  // Still the capacity from the first write, since the failed growth never reached realloc.
  EXPECT_EQ(st.m().capacity, 64);
}

TEST(MemoryStream, NonSeekableStreamAndArgumentChecks) {
  Stream st(false);
  int64_t pos = 0;
  EXPECT_EQ(st.seek(0, vst3::kIBSeekSet, &pos), vst3::kNotImplemented);
  EXPECT_EQ(st.s->vtbl->tell(st.s, &pos), vst3::kNotImplemented);
  EXPECT_EQ(st.write({1, 2}), vst3::kResultOk);  // writing still works

  // Calling through the table directly lets the test pass null for the stream itself.
  const vst3::IBStreamVtbl& v = *st.s->vtbl;
  uint8_t b[2];
  int32_t count = 7;
  EXPECT_EQ(v.read(nullptr, b, 1, &count), vst3::kInvalidArgument);
  EXPECT_EQ(v.read(st.s, b, -1, &count), vst3::kInvalidArgument);
  EXPECT_EQ(v.read(st.s, nullptr, 1, &count), vst3::kInvalidArgument);
  // A null buffer is accepted when nothing is to be copied.
  EXPECT_EQ(v.read(st.s, nullptr, 0, &count), vst3::kResultOk);
  EXPECT_EQ(v.write(nullptr, b, 1, &count), vst3::kInvalidArgument);
  EXPECT_EQ(v.write(st.s, b, -1, &count), vst3::kInvalidArgument);
  EXPECT_EQ(v.write(st.s, nullptr, 1, &count), vst3::kInvalidArgument);
  EXPECT_EQ(v.write(st.s, nullptr, 0, &count), vst3::kResultOk);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(v.seek(nullptr, 0, 0, nullptr), vst3::kInvalidArgument);
  EXPECT_EQ(v.tell(nullptr, &pos), vst3::kInvalidArgument);
  Stream seekable;
  EXPECT_EQ(seekable.s->vtbl->tell(seekable.s, nullptr), vst3::kInvalidArgument);
  EXPECT_EQ(v.addRef(nullptr), 0u);
  EXPECT_EQ(v.release(nullptr), 0u);
}

TEST(MemoryStream, QueryInterfaceAndReferenceCounting) {
  Stream st;
  const vst3::IBStreamVtbl& v = *st.s->vtbl;
  void* obj = nullptr;
  EXPECT_EQ(v.queryInterface(st.s, vst3::IBStream_iid.data(), &obj), vst3::kResultOk);
  EXPECT_EQ(obj, st.s);
  EXPECT_EQ(v.queryInterface(st.s, vst3::FUnknown_iid.data(), &obj), vst3::kResultOk);
  // One reference from creation and two from the queries.
  EXPECT_EQ(st.m().refCount, 3u);
  const vst3::TUID other = vst3::make_iid(1, 2, 3, 4);
  // An ID that is neither of the two the stream answers; obj is set non-null next to prove that
  // the refusal clears it.
  obj = st.s;
  EXPECT_EQ(v.queryInterface(st.s, other.data(), &obj), vst3::kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(v.queryInterface(nullptr, other.data(), &obj), vst3::kInvalidArgument);
  EXPECT_EQ(v.queryInterface(st.s, other.data(), nullptr), vst3::kInvalidArgument);
  EXPECT_EQ(v.release(st.s), 2u);
  EXPECT_EQ(v.release(st.s), 1u);
  EXPECT_EQ(v.addRef(st.s), 2u);
  // The last reference is left for the destructor of Stream.
  EXPECT_EQ(v.release(st.s), 1u);
}

}  // namespace
}  // namespace tessel::vst3io
