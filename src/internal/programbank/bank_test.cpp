/*
 * Exercises the bank through real parameters: switching programs, the saved bytes, and the
 * handling of bad blocks and failing streams. Fixture owns the parameters and makes banks of three
 * programs by three controls; save() and load() wrap the stream calls, and block() builds the
 * expected bytes from plain values. Comparing whole saved blocks shows at once that no slot
 * changed beyond those a test means to change.
 */
#include "internal/programbank/bank.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <string>

#include "framework/param/builder.h"
#include "framework/param/registry.h"

namespace quarrion::programbank {
namespace {

using tessel::Error;
using tessel::Result;
using tessel::param::Parameter;

constexpr int32_t kControls = 3;
constexpr int32_t kPrograms = 3;

// Program p, control c starts at (p * 10 + c + 1) / 100.
double initial(int32_t p, int32_t c) { return (p * 10 + c + 1) / 100.0; }

// `owned` keeps the parameters alive, while `controls` holds the raw pointers a bank works on.
// Tests declare the fixture before the bank, so the bank is destroyed first.
struct Fixture {
  Fixture() {
    for (int32_t c = 0; c < kControls; ++c) {
      owned.push_back(
          tessel::param::New(static_cast<uint32_t>(c), std::string("C").append(std::to_string(c)))
              .TryBuild()
              .param);
      controls.push_back(owned.back().get());
      // As in the plug-in, the controls start at program 0's values.
      controls.back()->SetNormalized(initial(0, c));
    }
    selector = tessel::param::Choice(11, "Program", {{0, "A", {}}, {1, "B", {}}, {2, "C", {}}})
                   .TryBuild()
                   .param;
  }
  std::unique_ptr<Bank> bank() { return Bank::New(controls, kPrograms, initial); }

  std::vector<std::shared_ptr<Parameter>> owned;
  std::vector<Parameter*> controls;
  std::shared_ptr<Parameter> selector;
};

std::vector<uint8_t> save(const Bank& b) {
  tessel::state::BufferWriter w;
  EXPECT_FALSE(b.Save(w)) << "save";
  return w.Take();
}

std::vector<uint8_t> block(const std::vector<double>& values) {
  std::vector<uint8_t> out(kMagic, kMagic + 4);
  for (double v : values) {
    uint8_t le[8];
    tessel::state::PutLE(le, v);
    out.insert(out.end(), le, le + 8);
  }
  return out;
}

std::vector<double> initialValues() {
  std::vector<double> v;
  for (int32_t p = 0; p < kPrograms; ++p) {
    for (int32_t c = 0; c < kControls; ++c) v.push_back(initial(p, c));
  }
  return v;
}

Error load(Bank& b, const std::vector<uint8_t>& bytes) {
  tessel::state::BytesReader r(bytes);
  return b.Load(r);
}

TEST(Bank, SavedBlockIsMagicThenProgramMajorLittleEndianValues) {
  Fixture f;
  auto b = f.bank();
  // 4 bytes of magic and nine values of 8 bytes make 76.
  EXPECT_EQ(b->BlockSize(), 4u + 8u * kPrograms * kControls);
  EXPECT_EQ(save(*b), block(initialValues()));
}

TEST(Bank, SwitchingStoresTheProgramLeftAndLoadsTheProgramEntered) {
  Fixture f;
  auto b = f.bank();
  // Program 0 is current; edit it, visit 2, come back.
  f.controls[0]->SetNormalized(0.9);
  // No selector is bound here, so the bank relies on its own record of the current program, which
  // starts at 0.
  b->Select(2);
  for (int32_t c = 0; c < kControls; ++c) EXPECT_EQ(f.controls[c]->GetNormalized(), initial(2, c));
  EXPECT_EQ(b->Value(0, 0), 0.9);
  EXPECT_EQ(b->Value(0, 1), initial(0, 1));

  f.controls[2]->SetNormalized(0.05);
  b->Select(0);
  EXPECT_EQ(f.controls[0]->GetNormalized(), 0.9);
  EXPECT_EQ(f.controls[1]->GetNormalized(), initial(0, 1));
  EXPECT_EQ(b->Value(2, 2), 0.05);
  b->Select(2);
  EXPECT_EQ(f.controls[2]->GetNormalized(), 0.05);
}

TEST(Bank, SelectingTheCurrentOrAnOutOfRangeProgramChangesNothing) {
  // 0 is the program already current and kPrograms the first index past the end.
  for (int32_t index : {0, -1, kPrograms, std::numeric_limits<int32_t>::max()}) {
    Fixture f;
    auto b = f.bank();
    f.controls[1]->SetNormalized(0.7);
    b->Select(index);
    EXPECT_EQ(f.controls[1]->GetNormalized(), 0.7) << index;
    // The edit to 0.7 is missing from the block, because live values enter the slots only when
    // their program is left.
    EXPECT_EQ(save(*b), block(initialValues())) << index;
  }
}

TEST(Bank, BoundSelectorNamesTheProgramBeingLeft) {
  Fixture f;
  auto b = f.bank();
  b->Select(1);  // active = 1 before the selector is bound
  b->BindSelector(f.selector.get());
  f.selector->SetPlain(2);  // e.g. restored from a state
  f.controls[0]->SetNormalized(0.5);
  // Going by its own record the bank would take this for the current program and return early; the
  // selector's 2 makes it store row 2 and load row 1.
  b->Select(1);  // leaves 2, although the last Select was 1
  EXPECT_EQ(b->Value(2, 0), 0.5);
  EXPECT_EQ(f.controls[0]->GetNormalized(), initial(1, 0));

  // The framework then moves the selector; selecting that program again is
  // a no-op.
  f.selector->SetPlain(1);
  f.controls[0]->SetNormalized(0.6);
  b->Select(1);
  EXPECT_EQ(f.controls[0]->GetNormalized(), 0.6);
}

TEST(Bank, LoadReplacesTheSlotsButNotTheControls) {
  Fixture f;
  auto b = f.bank();
  std::vector<double> values(kPrograms * kControls, 0.25);
  values.back() = 1.0;
  // -0.0 passes the check v >= 0, and comparing bytes, unlike comparing doubles, tells it from
  // 0.0.
  values.front() = -0.0;
  f.controls[0]->SetNormalized(0.8);
  ASSERT_FALSE(load(*b, block(values)));
  EXPECT_EQ(save(*b), block(values));  // bit-exact, -0 included
  EXPECT_EQ(f.controls[0]->GetNormalized(), 0.8);

  // Leaving the current program stores the controls as they are now.
  b->Select(1);
  // The loaded 0.25 for program 0 is overwritten by the live 0.8, since Load did not touch the
  // controls.
  EXPECT_EQ(b->Value(0, 0), 0.8);
  EXPECT_EQ(f.controls[0]->GetNormalized(), 0.25);
}

TEST(Bank, EmptyBlockIsAcceptedAndChangesNothing) {
  Fixture f;
  auto b = f.bank();
  EXPECT_FALSE(load(*b, {}));
  EXPECT_EQ(save(*b), block(initialValues()));
}

TEST(Bank, MalformedBlocksAreRefusedAndKeepTheSlots) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  auto valid = block(initialValues());
  auto withValue = [&](double v) {
    auto values = initialValues();
    // Index 4 is program 1, control 1: a bad value in the middle, after good ones have been read.
    values[4] = v;
    return block(values);
  };
  const std::vector<uint8_t> shorter(valid.begin(), valid.end() - 1);
  auto longer = valid;
  longer.push_back(0);
  auto magic = valid;
  magic[3] = '2';
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"one byte short", shorter},
      {"one byte long", longer},
      {"much longer", std::vector<uint8_t>(valid.size() * 3, 0)},
      {"magic only", std::vector<uint8_t>(kMagic, kMagic + 4)},
      {"other magic", magic},
      {"above one", withValue(1.5)},
      {"below zero", withValue(-1e-300)},
      {"NaN", withValue(nan)},
      {"infinity", withValue(inf)},
  };
  for (const auto& c : cases) {
    // A new bank for each case, so that one wrongly accepted block cannot affect the next.
    Fixture f;
    auto b = f.bank();
    Error err = load(*b, c.bytes);
    EXPECT_TRUE(Is(err, ErrInvalidState())) << c.name;
    EXPECT_EQ(err.Message(), "invalid program bank state") << c.name;
    EXPECT_EQ(save(*b), valid) << c.name;
  }
}

struct failingReader final : tessel::state::Reader {
  Result<size_t> Read(std::span<uint8_t>) override { return tessel::Fail(err); }
  Error err = Error::New("disk on fire");
};

// Fails with `fail` when that is set; otherwise it claims one byte less than it was offered, which
// Save must report as a short write.
struct limitedWriter final : tessel::state::Writer {
  Result<size_t> Write(std::span<const uint8_t> data) override {
    if (fail) return tessel::Fail(fail);
    calls++;
    return data.size() - 1;
  }
  Error fail;
  int calls = 0;
};

TEST(Bank, StreamErrorsPassThrough) {
  Fixture f;
  auto b = f.bank();
  failingReader r;
  EXPECT_EQ(b->Load(r).Message(), "disk on fire");

  limitedWriter shortWriter;
  Error err = b->Save(shortWriter);
  EXPECT_TRUE(Is(err, tessel::ErrShortWrite()));
  EXPECT_EQ(err.Message(), "short write");
  // The count also shows that the missing byte is not retried.
  EXPECT_EQ(shortWriter.calls, 1);  // one write of the whole block

  limitedWriter failing;
  failing.fail = Error::New("no space");
  EXPECT_EQ(b->Save(failing).Message(), "no space");
}

}  // namespace
}  // namespace quarrion::programbank
