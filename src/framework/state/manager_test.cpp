/*
 * Checks the saved stream byte for byte and the effect of loading good, damaged and older streams.
 * Expected and input bytes are built with a small chaining builder, then compared with what a save
 * wrote or loaded into a registry of three parameters. Rejection tests take the parameter values
 * before the load and compare them afterwards, because a failed load must leave them alone.
 * Streams therefore carry values that differ from the starting ones, so that a stray store would
 * show.
 */
#include "framework/state/manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/param/builder.h"

namespace tessel::state {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds streams field by field.
struct Stream {
  // The methods return a reference to the builder, which is often a temporary. Copy the result out
  // within the same expression, through .b or into a named Stream, or the reference dangles.
  Bytes b;
  Stream& raw(std::string_view s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  // T fixes the width of the field, so callers name it: a bare 3 would be written as an int, not
  // as the u64 a length needs.
  template <typename T>
  Stream& le(T v) {
    uint8_t buf[sizeof(T)];
    PutLE(buf, v);
    b.insert(b.end(), buf, buf + sizeof(T));
    return *this;
  }
  // 6 + 4 + 4 = 14 bytes, with the count at offset 10. One test patches the count there, so a
  // change of layout must reach it too.
  Stream& header(uint32_t version, int32_t count) {
    return raw("TESSEL").le<uint32_t>(version).le<int32_t>(count);
  }
  Stream& record(uint32_t id, double v) { return le<uint32_t>(id).le<double>(v); }
  Stream& fill(size_t n, uint8_t v) {
    b.insert(b.end(), n, v);
    return *this;
  }
};

class Fixture {
 public:
  // The ids are out of numeric order, so a save that sorted them would be caught. The normalized
  // starting values are 0.25, 0.5 (5 in the range 0 to 10) and 0.
  Fixture() {
    EXPECT_FALSE(reg.Add({param::New(3, "a").Default(0.25).TryBuild().param,
                          param::New(1, "b").Range(0, 10).Default(5).TryBuild().param,
                          param::New(7, "c").TryBuild().param}));
  }
  // The order is that of insertion: index 0 is parameter 3, index 1 is parameter 1 and index 2 is
  // parameter 7.
  std::vector<double> values() const {
    std::vector<double> out;
    for (auto* p : reg.All()) out.push_back(p->GetNormalized());
    return out;
  }
  Error load(const Manager& m, const Bytes& bytes) const {
    BytesReader r(bytes);
    return m.Load(r);
  }
  param::Registry reg;
};

TEST(Manager, EmptyRegistrySavesEighteenBytes) {
  param::Registry reg;
  BufferWriter w;
  ASSERT_FALSE(NewManager(&reg).Save(w));
  // 14 header bytes plus a zero custom marker of 4 make 18.
  EXPECT_EQ(w.Bytes(), Stream().header(2, 0).le<uint32_t>(0).b);
  EXPECT_EQ(w.Bytes().size(), 18u);
}

TEST(Manager, ReadOnlyParametersAreNeitherSavedNorLoaded) {
  Fixture f;
  std::shared_ptr<param::Parameter> meter = param::New(9, "meter").TryBuild().param;
  // The flag is set on the parameter itself before it is added. Storing 0.75 afterwards still
  // works, since the flag keeps a value out of the state but does not block SetNormalized.
  meter->Flags = param::IsReadOnly;
  ASSERT_FALSE(f.reg.Add(meter));
  meter->SetNormalized(0.75);
  Manager m(&f.reg);
  BufferWriter w;
  ASSERT_FALSE(m.Save(w));
  // The count is 3, not 4: the meter is left out of the count as well as the records.
  EXPECT_EQ(w.Bytes(),
            Stream().header(2, 3).record(3, 0.25).record(1, 0.5).record(7, 0).le<uint32_t>(0).b);
  // A stream that names it (from another build, say) leaves it as it is.
  ASSERT_FALSE(f.load(m, Stream().header(2, 2).record(9, 0.125).record(1, 0.25).le<uint32_t>(0).b));
  // The meter also escapes the reset to defaults that unnamed parameters get. Its 12 bytes must
  // still be consumed, or the record for parameter 1 behind it would be read from the wrong
  // offset.
  EXPECT_EQ(meter->GetNormalized(), 0.75);
  EXPECT_EQ(f.reg.Get(1)->GetNormalized(), 0.25);
}

TEST(Manager, SaveWritesRecordsInInsertionOrderAndTheFramedCustomBlock) {
  Fixture f;
  Manager m(&f.reg);
  m.SetCustomSaveFunc([](Writer& w) { return WriteAll(w, Bytes{9, 8, 7}); });
  BufferWriter w;
  ASSERT_FALSE(m.Save(w));
  // After the marker comes the length as a u64, then the payload 9, 8, 7, which the three one-byte
  // fills spell out.
  Bytes want = Stream()
                   .header(2, 3)
                   .record(3, 0.25)
                   .record(1, 0.5)
                   .record(7, 0)
                   .le<uint32_t>(1)
                   .le<uint64_t>(3)
                   .fill(1, 9)
                   .fill(1, 8)
                   .fill(1, 7)
                   .b;
  EXPECT_EQ(w.Bytes(), want);
}

TEST(Manager, RoundTripIsBitExactForEveryValue) {
  // Includes the smallest positive double and the largest one below 1, which a detour through text
  // or a narrower type could alter.
  const double samples[] = {
      0,      1,   0.5,     std::nextafter(0.0, 1.0), std::nextafter(1.0, 0.0),
      1e-300, 0.1, 1.0 / 3, 0.35384370015479987};
  param::Registry reg;
  std::vector<std::shared_ptr<param::Parameter>> ps;
  for (uint32_t i = 0; i < std::size(samples); ++i) {
    // Ids run down from 100, so insertion order is again the reverse of numeric order.
    ps.push_back(param::New(100 - i, "p").TryBuild().param);
    ps.back()->SetNormalized(samples[i]);
  }
  ASSERT_FALSE(reg.Add(ps));
  BufferWriter w;
  Manager m(&reg);
  Bytes custom;
  m.SetCustomSaveFunc([](Writer& out) { return WriteAll(out, Bytes(300, 0xA5)); });
  m.SetCustomLoadFunc([&](Reader& in) -> Error {
    auto all = ReadAll(in, 1000);
    if (!all) return all.error();
    custom = *all;
    return Error();
  });
  ASSERT_FALSE(m.Save(w));
  // 0.75 is none of the samples, so a value that the load failed to restore cannot pass.
  for (auto& p : ps) p->SetNormalized(0.75);
  BytesReader r(w.Bytes());
  ASSERT_FALSE(m.Load(r));
  for (size_t i = 0; i < ps.size(); ++i) {
    // Compares bit patterns, since == would take 0.0 and -0.0 as equal.
    EXPECT_EQ(std::bit_cast<uint64_t>(ps[i]->GetNormalized()), std::bit_cast<uint64_t>(samples[i]))
        << i;
  }
  EXPECT_EQ(custom, Bytes(300, 0xA5));
}

TEST(Manager, RejectedStreamsChangeNoValue) {
  // 0.9 is neither parameter's starting value, so applying a record too early would be seen.
  const Bytes records = Stream().record(3, 0.9).record(1, 0.9).b;
  auto withRecords = [&](uint32_t version) {
    Stream s = Stream().header(version, 2);
    s.b.insert(s.b.end(), records.begin(), records.end());
    return s;
  };
  // A null `is` means that the message alone is checked. The two oversized lengths are refused by
  // comparison with the limit, before any payload is looked for; 67108865 is the limit plus one.
  // Marker 7 counts as custom data just as 1 does, because any nonzero marker does.
  const struct {
    const char* name;
    Bytes bytes;
    const char* text;
    const Error* is;
  } cases[] = {
      {"empty", {}, "read state header: EOF", &ErrEOF()},
      {"cut header", Stream().raw("TESS").b, "read state header: unexpected EOF",
       &ErrUnexpectedEOF()},
      {"reordered magic", Stream().raw("SSETEL").le<uint32_t>(2).b,
       "invalid state format: bad magic header", &ErrInvalidFormat()},
      {"no version", Stream().raw("TESSEL").b, "read state version: EOF", &ErrEOF()},
      {"version 0", Stream().header(0, 0).le<uint32_t>(0).b,
       "unsupported state version: 0 (supported: 1..2)", &ErrUnsupportedVersion()},
      {"version 3", Stream().header(3, 0).le<uint32_t>(0).b,
       "unsupported state version: 3 (supported: 1..2)", &ErrUnsupportedVersion()},
      {"cut count", Stream().raw("TESSEL").le<uint32_t>(2).fill(3, 0).b,
       "read parameter count: unexpected EOF", nullptr},
      {"negative count", Stream().header(2, -1).le<uint32_t>(0).b,
       "invalid state format: negative parameter count -1", &ErrInvalidFormat()},
      {"huge count", withRecords(2).b, "read parameter id: EOF", nullptr},
      {"cut id", Stream().header(2, 1).fill(2, 0).b, "read parameter id: unexpected EOF", nullptr},
      {"cut value", Stream().header(2, 1).le<uint32_t>(3).fill(5, 0).b,
       "read parameter 3 value: unexpected EOF", nullptr},
      {"no marker", withRecords(2).b, "read custom state marker: EOF", nullptr},
      {"no length", withRecords(2).le<uint32_t>(1).b, "read custom state length: EOF", nullptr},
      {"length over limit", withRecords(2).le<uint32_t>(1).le<uint64_t>(67108865).b,
       "invalid state format: custom state length 67108865 exceeds limit 67108864",
       &ErrInvalidFormat()},
      {"hostile length", withRecords(2).le<uint32_t>(7).le<uint64_t>(~0ull).b,
       "invalid state format: custom state length 18446744073709551615 exceeds limit 67108864",
       nullptr},
      {"cut custom, no loader", withRecords(2).le<uint32_t>(1).le<uint64_t>(10).fill(8, 1).b,
       "skip custom state: unexpected EOF", nullptr},
  };
  for (const auto& c : cases) {
    Fixture f;
    Bytes bytes = c.bytes;
    if (std::string_view(c.name) == "huge count") {
      // A count far beyond the records present.
      PutLE<int32_t>(bytes.data() + 10, std::numeric_limits<int32_t>::max());
    }
    const auto before = f.values();
    // This manager has no custom loader, so the cut custom block fails while being skipped: 8 of
    // its 10 bytes are there.
    Error err = f.load(Manager(&f.reg), bytes);
    EXPECT_EQ(err.Message(), c.text) << c.name;
    if (c.is) {
      EXPECT_TRUE(Is(err, *c.is)) << c.name;
    }
    EXPECT_EQ(f.values(), before) << c.name;
  }
}

TEST(Manager, EveryByteOfTheMagicIsChecked) {
  // One record after the header, which a wrongly accepted header would load.
  auto stream = [](std::string_view magic) {
    return Stream().raw(magic).le<uint32_t>(2).le<int32_t>(1).record(3, 0.9).le<uint32_t>(0).b;
  };
  {
    Fixture f;
    // The control case: it proves that the stream loads with the right magic, so the rejections
    // below are due to the changed byte alone.
    ASSERT_FALSE(f.load(Manager(&f.reg), stream("TESSEL")));
    ASSERT_EQ(f.values()[0], 0.9);
  }
  // Each differs from "TESSEL" in one byte only.
  for (const char* magic : {"tESSEL", "TeSSEL", "TEsSEL", "TESsEL", "TESSeL", "TESSEl"}) {
    Fixture f;
    const auto before = f.values();
    Error err = f.load(Manager(&f.reg), stream(magic));
    EXPECT_EQ(err.Message(), "invalid state format: bad magic header") << magic;
    EXPECT_TRUE(Is(err, ErrInvalidFormat())) << magic;
    EXPECT_EQ(f.values(), before) << magic;
  }
}

TEST(Manager, CustomLoaderFailuresChangeNoValue) {
  const Error kBad = Error::Sentinel("bad block");
  const struct {
    const char* name;
    // Begins with the u64 length, which is 10 in each case, whatever number of bytes follows.
    Bytes block;         // after the marker
    size_t loaderReads;  // bytes the loader consumes
    bool loaderFails;
    const char* text;
  } cases[] = {
      {"loader error", Stream().le<uint64_t>(10).fill(10, 1).b, 4, true,
       "load custom state: bad block"},
      {"stream ends in the trailing bytes", Stream().le<uint64_t>(10).fill(8, 1).b, 4, false,
       "skip trailing custom state: unexpected EOF"},
      {"stream ends inside the loader's read", Stream().le<uint64_t>(10).fill(8, 1).b, 10, false,
       "load custom state: unexpected EOF"},
  };
  for (const auto& c : cases) {
    Fixture f;
    Manager m(&f.reg);
    m.SetCustomLoadFunc([&](Reader& r) -> Error {
      Bytes buf(c.loaderReads);
      // The second case reads 4 of the 8 bytes present and succeeds, so the manager fails on
      // skipping the other 6, of which 4 exist. The third asks for all 10 and fails in here.
      if (Error err = ReadFull(r, buf)) return err;
      return c.loaderFails ? kBad : Error();
    });
    Stream s = Stream().header(2, 1).record(3, 1).le<uint32_t>(1);
    s.b.insert(s.b.end(), c.block.begin(), c.block.end());
    const auto before = f.values();
    Error err = f.load(m, s.b);
    EXPECT_EQ(err.Message(), c.text) << c.name;
    // The record for parameter 3 was decoded before the loader ran, but it is held back until the
    // custom block has succeeded.
    EXPECT_EQ(f.values(), before) << c.name;
  }
}

TEST(Manager, AppliesRecordsInStreamOrderClampingAndSkippingNonFinite) {
  Fixture f;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The count of 7 includes the unknown id and the non-finite values, since it counts records in
  // the stream, not values applied. For parameter 7, minus infinity is the first value held, and
  // the later -3 replaces it before anything is stored.
  Bytes bytes = Stream()
                    .header(2, 7)
                    .record(3, 1.7)   // clamped to 1
                    .record(99, 0.5)  // unknown: dropped
                    .record(1, 0.2)
                    .record(1, 0.6)                                       // later wins
                    .record(1, nan)                                       // skipped: 0.6 stays
                    .record(7, -std::numeric_limits<double>::infinity())  // skipped
                    .record(7, -3)                                        // clamped to 0
                    .le<uint32_t>(0)
                    .fill(5, 0xEE)  // ignored trailing bytes
                    .b;
  // Moves parameter 7 off its starting 0; otherwise the clamped 0 expected below would prove
  // nothing.
  f.reg.Get(7)->SetNormalized(0.5);
  ASSERT_FALSE(f.load(Manager(&f.reg), bytes));
  EXPECT_EQ(f.values(), (std::vector<double>{1, 0.6, 0}));
}

// A stream saved before a parameter existed names it nowhere: it takes its
// default, whatever it held, and the others take the stream's values. A
// parameter named only with a value that is not a number keeps its own.
TEST(Manager, ParametersTheStreamDoesNotNameTakeTheirDefaults) {
  Fixture f;
  // 0.9 is no default here, so a reset and an untouched value can be told apart.
  for (auto* p : f.reg.All()) p->SetNormalized(0.9);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Bytes bytes = Stream().header(2, 2).record(1, 0.2).record(7, nan).le<uint32_t>(0).b;
  ASSERT_FALSE(f.load(Manager(&f.reg), bytes));
  // Parameter 3 is unnamed and falls back to 0.25. Parameter 7 counts as named although its value
  // is NaN, so it gets no default, and storing NaN leaves its 0.9 in place.
  EXPECT_EQ(f.values(), (std::vector<double>{f.reg.Get(3)->DefaultValue, 0.2, 0.9}));
  EXPECT_EQ(f.reg.Get(3)->DefaultValue, 0.25);
}

TEST(Manager, VersionOneCustomBlockRunsToTheEndOfTheStream) {
  Fixture f;
  Manager m(&f.reg);
  Bytes seen;
  m.SetCustomLoadFunc([&](Reader& r) -> Error {
    auto all = ReadAll(r, 100);
    if (!all) return all.error();
    seen = *all;
    return Error();
  });
  // Marker 0 ends the load before the loader is called, so the three bytes behind it are never
  // offered to it.
  ASSERT_FALSE(f.load(m, Stream().header(1, 1).record(1, 0.1).le<uint32_t>(0).fill(3, 4).b));
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(f.reg.Get(1)->GetNormalized(), 0.1);
  // Version 1 has no length field: the three bytes right after the nonzero marker are the whole
  // payload.
  ASSERT_FALSE(f.load(m, Stream().header(1, 0).le<uint32_t>(5).fill(3, 4).b));
  EXPECT_EQ(seen, Bytes(3, 4));
}

TEST(Manager, CustomDataWithoutALoaderStillAppliesTheValues) {
  for (uint32_t version : {1u, 2u}) {
    Fixture f;
    Stream s = Stream().header(version, 1).record(3, 0.8).le<uint32_t>(1);
    // Without the length, version 2 would take the payload bytes for it; version 1 would count it
    // as payload.
    if (version == 2) s.le<uint64_t>(4);
    s.fill(4, 0);
    Error err = f.load(Manager(&f.reg), s.b);
    // The one error that comes with applied values: callers must not read it as "nothing changed".
    EXPECT_TRUE(Is(err, ErrNoCustomLoader())) << version;
    EXPECT_EQ(err.Message(),
              "state contains custom data but no custom load function is registered");
    EXPECT_EQ(f.reg.Get(3)->GetNormalized(), 0.8) << version;
  }
}

TEST(Manager, CustomLengthLimitAndTrailingBytes) {
  Fixture f;
  Manager m(&f.reg);
  size_t loaded = 0;
  m.SetCustomLoadFunc([&](Reader& r) -> Error {
    uint8_t four[4];
    // Reset on each call, so a failed read cannot leave the count of an earlier load standing.
    loaded = 0;
    if (Error err = ReadFull(r, four)) return err;
    loaded = 4;
    return Error();
  });
  // 10 bytes, the loader reads 4: the other 6 are skipped, later bytes ignored.
  ASSERT_FALSE(f.load(m, Stream().header(2, 0).le<uint32_t>(1).le<uint64_t>(10).fill(12, 3).b));
  EXPECT_EQ(loaded, 4u);
  // The largest accepted length reaches the loader (which reads only 4).
  Bytes big = Stream().header(2, 0).le<uint32_t>(1).le<uint64_t>(maxCustomStateSize).b;
  // All 64 MiB must be present: after the loader's 4 bytes the manager skips the other 67108860,
  // and a shorter stream would fail there.
  big.resize(big.size() + maxCustomStateSize, 1);
  EXPECT_FALSE(f.load(m, big));
}

TEST(Manager, SaveReportsEachFailingWrite) {
  Fixture f;
  // Fails (or writes short) at the n-th write call.
  class FailAt final : public Writer {
   public:
    FailAt(int n, bool shortWrite) : n(n), shortWrite(shortWrite) {}
    Result<size_t> Write(std::span<const uint8_t> d) override {
      // n counts from 1, so n = 1 fails the first write. It stays at or below 0 afterwards, and
      // later writes would fail as well.
      if (--n > 0) return d.size();
      // Needs a non-empty write, as size 0 would wrap around. The smallest one here is the 2-byte
      // custom payload.
      if (shortWrite) return d.size() - 1;
      return Fail(Error::New("disk full"));
    }
    int n;
    bool shortWrite;
  };
  // One entry per write in stream order: 3 for the header, 2 for each of 3 parameters and 3 for
  // the custom section, 12 in all. A field added to the format needs its entry at the same place.
  const char* texts[] = {
      "write state header: disk full",        "write state version: disk full",
      "write parameter count: disk full",     "write parameter 3 id: disk full",
      "write parameter 3 value: disk full",   "write parameter 1 id: disk full",
      "write parameter 1 value: disk full",   "write parameter 7 id: disk full",
      "write parameter 7 value: disk full",   "write custom state marker: disk full",
      "write custom state length: disk full", "write custom state: disk full",
  };
  Manager m(&f.reg);
  // Writes into the manager's memory buffer, not into the failing writer, so this call does not
  // count towards n.
  m.SetCustomSaveFunc([](Writer& w) { return WriteAll(w, Bytes{1, 2}); });
  for (int i = 0; i < static_cast<int>(std::size(texts)); ++i) {
    FailAt w(i + 1, false);
    EXPECT_EQ(m.Save(w).Message(), texts[i]);
    FailAt s(i + 1, true);
    Error err = m.Save(s);
    // The short write arrives wrapped in the field's message, and Is still finds it.
    EXPECT_TRUE(Is(err, ErrShortWrite())) << err.Message();
  }
  EXPECT_EQ(Manager(nullptr).Save(*std::make_unique<BufferWriter>()).Message(),
            "state manager requires a parameter registry");
}

TEST(Manager, CustomSaveErrorWritesNothingOfTheCustomSection) {
  Fixture f;
  Manager m(&f.reg);
  m.SetCustomSaveFunc([](Writer& w) {
    (void)WriteAll(w, Bytes{1});
    return Error::New("bank busy");
  });
  BufferWriter w;
  EXPECT_EQ(m.Save(w).Message(), "save custom state: bank busy");
  // Header and three records, 50 bytes. Even the marker is absent, because the custom function
  // runs before the marker is written; its one byte stayed in the memory buffer.
  EXPECT_EQ(w.Bytes().size(), 14u + 3 * 12);
}

TEST(Manager, NilRegistryLoads) {
  // The registry is checked before any read, so the empty stream does not turn the result into an
  // EOF.
  BytesReader r({});
  EXPECT_TRUE(Is(Manager(nullptr).Load(r), ErrNilRegistry()));
}

}  // namespace
}  // namespace tessel::state
