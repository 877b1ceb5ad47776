/*
 * Tests StreamWrapper and StreamError against a fake host stream made of a plain function table,
 * and at the end against the memory stream. A test sets the fake's fields, wraps stream() and
 * calls the wrapper, which comes back through the table into the fake's static functions. Read,
 * seek and tell share the fake's position, while write only appends to a separate buffer.
 * Afterwards readRequests and written show what reached the host side.
 */
#include "framework/vst3/stream.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/vst3/memstream.h"
#include "framework/vst3/stream_error.h"

namespace tessel::vst3io {
namespace {

// A host stream double: bytes to hand out, and switches for the misbehaviour
// of real hosts (failing seek or tell, short and oversized counts).
struct FakeHostStream {
  // Must stay the first member: self() casts the stream pointer straight back to the fake, which
  // works only while both have the same address.
  vst3::IBStream base{&kVtbl};
  std::vector<uint8_t> data;
  int64_t pos = 0;
  vst3::tresult seekResult = vst3::kResultOk;
  vst3::tresult tellResult = vst3::kResultOk;
  vst3::tresult readResult = vst3::kResultOk;
  vst3::tresult writeResult = vst3::kResultOk;
  int32_t maxRead = INT32_MAX;  // cap per read call
  int32_t readCountOverride = 0;
  bool overrideRead = false;
  int32_t writeShortBy = 0;
  // Negative means that seeks from the end use data.size().
  int64_t endOverride = -1;  // a claimed length without the bytes
  std::vector<int32_t> readRequests;
  std::vector<uint8_t> written;

  static FakeHostStream* self(void* s) { return reinterpret_cast<FakeHostStream*>(s); }
  static vst3::tresult qi(void*, const uint8_t*, void**) { return vst3::kNoInterface; }
  // The count is constant because each fake is a local variable of its test, so a release must not
  // destroy it.
  static uint32_t ref(void*) { return 1; }
  static vst3::tresult read(void* s, void* buf, int32_t n, int32_t* got) {
    FakeHostStream* f = self(s);
    // Recorded ahead of the failure check, so an empty list proves that the wrapper made no read
    // call, not even a refused one.
    f->readRequests.push_back(n);
    if (f->readResult != vst3::kResultOk) return f->readResult;
    int64_t k = std::min<int64_t>({n, f->maxRead, static_cast<int64_t>(f->data.size()) - f->pos});
    if (k < 0) k = 0;
    std::copy_n(f->data.begin() + f->pos, k, static_cast<uint8_t*>(buf));
    f->pos += k;
    *got = f->overrideRead ? f->readCountOverride : static_cast<int32_t>(k);
    return vst3::kResultOk;
  }
  static vst3::tresult write(void* s, void* buf, int32_t n, int32_t* done) {
    FakeHostStream* f = self(s);
    if (f->writeResult != vst3::kResultOk) return f->writeResult;
    // A shortened write still answers kResultOk, so the count is the wrapper's only sign that
    // bytes are missing.
    const int32_t k = n - f->writeShortBy;
    f->written.insert(f->written.end(), static_cast<uint8_t*>(buf), static_cast<uint8_t*>(buf) + k);
    *done = k;
    return vst3::kResultOk;
  }
  static vst3::tresult seek(void* s, int64_t off, int32_t mode, int64_t* result) {
    FakeHostStream* f = self(s);
    if (f->seekResult != vst3::kResultOk) return f->seekResult;
    f->pos = (mode == vst3::kIBSeekSet   ? 0
              : mode == vst3::kIBSeekCur ? f->pos
              : f->endOverride >= 0      ? f->endOverride
                                         : static_cast<int64_t>(f->data.size())) +
             off;
    if (result) *result = f->pos;
    return vst3::kResultOk;
  }
  static vst3::tresult tell(void* s, int64_t* p) {
    FakeHostStream* f = self(s);
    if (f->tellResult != vst3::kResultOk) return f->tellResult;
    *p = f->pos;
    return vst3::kResultOk;
  }
  // The initialisers are matched by position, so their order has to follow the slots of
  // IBStreamVtbl. The two ref entries fill the reference-counting slots.
  static constexpr vst3::IBStreamVtbl kVtbl = {qi, ref, ref, read, write, seek, tell};

  vst3::IBStream* stream() { return &base; }
};

// Values wrap at 256: index 37 gives 259, stored as 3. As 7 is odd, 256 neighbouring bytes all
// differ, so data shifted by fewer than 256 places does not compare equal.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7);
  return v;
}

// The code is printed as its 32-bit pattern, which is why -1 reads 0xFFFFFFFF. The failure must
// stay recognisable after Wrap has added context.
TEST(StreamError, TextNamesTheOperationAndTheHostCode) {
  EXPECT_EQ((StreamError{"seek", vst3::kNotImplemented}.Text()),
            "vst3: stream seek failed with tresult 0x00000003");
  Error err = StreamError{"read", -1}.AsError();
  EXPECT_EQ(err.Message(), "vst3: stream read failed with tresult 0xFFFFFFFF");
  EXPECT_TRUE(Is(err, ErrStreamFailure()));
  EXPECT_TRUE(Is(Wrap("set component state", err), ErrStreamFailure()));
}

TEST(StreamWrapper, ReadAllFromAStreamPositionedAfterItsStart) {
  FakeHostStream f;
  f.data = Pattern(1000);
  // Tell reports 300 and the seek to the end 1000, which leaves the 700 bytes expected below.
  f.pos = 300;
  auto all = StreamWrapper(f.stream()).ReadAll();
  ASSERT_TRUE(all.has_value()) << all.error().Message();
  EXPECT_EQ(*all, std::vector<uint8_t>(f.data.begin() + 300, f.data.end()));
  EXPECT_EQ(f.readRequests.front(), 700);  // one sized read, not chunks
}

TEST(StreamWrapper, ReadAllCollectsPartialReads) {
  FakeHostStream f;
  f.data = Pattern(10000);
  // Ten reads deliver 999 bytes each and an eleventh the last 10, so the loop in ReadAll has to go
  // on after a short count.
  f.maxRead = 999;
  auto all = StreamWrapper(f.stream()).ReadAll();
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(*all, f.data);
}

TEST(StreamWrapper, FailingSeekOrTellFallsBackToChunks) {
  for (int failing : {0, 1}) {
    FakeHostStream f;
    f.data = Pattern(10000);
    (failing ? f.tellResult : f.seekResult) = vst3::kNotImplemented;
    auto all = StreamWrapper(f.stream()).ReadAll();
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(*all, f.data);
    // 4096, 4096, then the short read of 1808 ends it.
    EXPECT_EQ(f.readRequests, (std::vector<int32_t>{4096, 4096, 4096})) << failing;
  }
  FakeHostStream exact;  // an exact multiple ends with an empty read
  exact.data = Pattern(8192);
  // kResultFalse takes the same path as an error code, since the wrapper accepts nothing but
  // kResultOk. The second chunk of 4096 is full and cannot show the end, hence the third read.
  exact.seekResult = vst3::kResultFalse;
  auto all = StreamWrapper(exact.stream()).ReadAll();
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(all->size(), 8192u);
  EXPECT_EQ(exact.readRequests.size(), 3u);
}

TEST(StreamWrapper, ReadAllRefusals) {
  FakeHostStream empty;
  empty.data = Pattern(10);
  // The position equals the end, so the length is 0 and ReadAll answers with an empty vector,
  // which is a success.
  empty.pos = 10;
  auto none = StreamWrapper(empty.stream()).ReadAll();
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
  EXPECT_TRUE(empty.readRequests.empty());

  FakeHostStream huge;  // a length past the limit is refused before any read
  huge.endOverride = MaxStreamSize + 1;
  auto big = StreamWrapper(huge.stream()).ReadAll();
  ASSERT_FALSE(big.has_value());
  EXPECT_TRUE(Is(big.error(), ErrInvalidLength()));
  EXPECT_TRUE(huge.readRequests.empty());

  FakeHostStream failing;
  failing.data = Pattern(10);
  failing.readResult = vst3::kInternalError;
  auto err = StreamWrapper(failing.stream()).ReadAll();
  ASSERT_FALSE(err.has_value());
  EXPECT_EQ(err.error().Message(), "vst3: stream read failed with tresult 0x00000004");

  auto nil = StreamWrapper(nullptr).ReadAll();
  EXPECT_TRUE(Is(nil.error(), ErrNilStream()));
}

TEST(StreamWrapper, ReadRejectsCountsOutsideTheRequest) {
  // The buffer holds 8 bytes, so 9 is the first count too large, and -1 would become a huge size_t
  // if it were converted. Only the reported count is false: the fake still copies 8 bytes.
  for (int32_t bad : {-1, 9}) {
    FakeHostStream f;
    f.data = Pattern(100);
    f.overrideRead = true;
    f.readCountOverride = bad;
    uint8_t buf[8];
    auto r = StreamWrapper(f.stream()).Read(buf);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_TRUE(Is(r.error(), ErrInvalidLength())) << bad;
  }
  FakeHostStream f;
  auto r = StreamWrapper(f.stream()).Read({});
  EXPECT_EQ(*r, 0u);
  EXPECT_TRUE(f.readRequests.empty());  // no host call for an empty buffer
}

TEST(StreamWrapper, WriteReportsShortWritesAndHostFailures) {
  const std::vector<uint8_t> bytes = Pattern(50);
  FakeHostStream shortW;
  // The fake reports 49 of the 50 bytes.
  shortW.writeShortBy = 1;
  auto s = StreamWrapper(shortW.stream()).Write(bytes);
  ASSERT_FALSE(s.has_value());
  EXPECT_TRUE(Is(s.error(), ErrShortWrite()));

  FakeHostStream failing;
  failing.writeResult = vst3::kResultFalse;
  auto f = StreamWrapper(failing.stream()).Write(bytes);
  EXPECT_EQ(f.error().Message(), "vst3: stream write failed with tresult 0x00000001");
  EXPECT_TRUE(Is(f.error(), ErrStreamFailure()));

  FakeHostStream good;
  EXPECT_EQ(*StreamWrapper(good.stream()).Write(bytes), 50u);
  EXPECT_EQ(good.written, bytes);
  // An empty write succeeds with 0, while a null stream is refused.
  EXPECT_EQ(*StreamWrapper(good.stream()).Write({}), 0u);
  EXPECT_TRUE(Is(StreamWrapper(nullptr).Write(bytes).error(), ErrNilStream()));
}

TEST(StreamWrapper, SeekAndTellPassTheHostResults) {
  FakeHostStream f;
  f.data = Pattern(10);
  StreamWrapper w(f.stream());
  // Four bytes before the end of 10 is position 6, which Tell must then confirm.
  EXPECT_EQ(*w.Seek(-4, SeekEnd), 6);
  EXPECT_EQ(*w.Tell(), 6);
  f.seekResult = vst3::kNotImplemented;
  f.tellResult = vst3::kInvalidArgument;
  EXPECT_EQ(w.Seek(0, SeekSet).error().Message(),
            "vst3: stream seek failed with tresult 0x00000003");
  EXPECT_EQ(w.Tell().error().Message(), "vst3: stream tell failed with tresult 0x00000002");
  EXPECT_TRUE(Is(StreamWrapper(nullptr).Tell().error(), ErrNilStream()));
}

TEST(StreamWrapper, OverTheMemoryStream) {
  vst3::IBStream* mem = NewMemoryStream(true);
  StreamWrapper w(mem);
  const std::vector<uint8_t> bytes = Pattern(5000);
  ASSERT_EQ(*w.Write(bytes), bytes.size());
  // The write left the position at 5000. Without going back, ReadAll would find nothing; from 1000
  // it returns the last 4000 bytes.
  ASSERT_EQ(*w.Seek(1000, SeekSet), 1000);
  auto rest = w.ReadAll();
  ASSERT_TRUE(rest.has_value());
  EXPECT_EQ(*rest, std::vector<uint8_t>(bytes.begin() + 1000, bytes.end()));
  // The wrapper owns no reference, so the test gives up its own through the table and must not use
  // w afterwards.
  mem->vtbl->release(mem);

  vst3::IBStream* plain = NewMemoryStream(false);  // chunked: seek is not implemented
  StreamWrapper p(plain);
  ASSERT_EQ(*p.Write(bytes), bytes.size());
  auto none = p.ReadAll();  // written to the end: nothing left to read
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
  plain->vtbl->release(plain);
}

}  // namespace
}  // namespace tessel::vst3io
