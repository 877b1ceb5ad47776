/*
 * Checks that the locked and lock-free lookups agree on order, hits and misses, what a duplicate
 * ID leaves behind, and that lookups work while another thread adds. Parameters come from one
 * small helper, so only their IDs and defaults matter.
 */
#include "framework/param/registry.h"

#include <gtest/gtest.h>

#include <thread>

#include "framework/param/builder.h"
#include "framework/param/errors.h"

namespace tessel::param {
namespace {

// The range stays at 0..1, so the default is the same number in plain and normalized form.
std::shared_ptr<Parameter> P(uint32_t id, double def = 0) {
  return New(id, std::string("p").append(std::to_string(id))).Default(def).TryBuild().param;
}

TEST(Registry, KeepsInsertionOrderAndFindsByID) {
  Registry r;
  // The IDs are out of numeric order, so a list sorted by ID could not pass for insertion order.
  EXPECT_FALSE(r.Add({P(30), P(4, 0.25), P(17)}));
  EXPECT_FALSE(r.Add(P(2)));
  EXPECT_EQ(r.Count(), 4);
  std::vector<uint32_t> ids;
  for (Parameter* p : r.All()) ids.push_back(p->ID);
  EXPECT_EQ(ids, (std::vector<uint32_t>{30, 4, 17, 2}));
  for (int32_t i = 0; i < r.Count(); ++i) {
    EXPECT_EQ(r.GetByIndex(i)->ID, ids[static_cast<size_t>(i)]);
    EXPECT_EQ(r.FindByIndex(i), r.GetByIndex(i));
  }
  EXPECT_EQ(r.GetByIndex(-1), nullptr);
  EXPECT_EQ(r.GetByIndex(r.Count()), nullptr);
  EXPECT_EQ(r.FindByIndex(-1), nullptr);
  EXPECT_EQ(r.FindByIndex(r.Count()), nullptr);
  EXPECT_EQ(r.FindCount(), 4);

  EXPECT_EQ(r.Get(17)->ID, 17u);
  EXPECT_EQ(r.Find(17), r.Get(17));
  EXPECT_EQ(r.Get(5), nullptr);
  // 5 falls between two stored IDs and 31 lies past the largest, the two ways a binary search can
  // miss.
  EXPECT_EQ(r.Find(5), nullptr);
  EXPECT_EQ(r.Find(31), nullptr);
  EXPECT_EQ(r.GetOK(4), std::make_pair(r.Get(4), true));
  EXPECT_EQ(r.GetOK(99), std::make_pair(static_cast<Parameter*>(nullptr), false));
  EXPECT_EQ(r.GetNormalized(4), std::make_pair(0.25, true));
  EXPECT_EQ(r.GetNormalized(99), std::make_pair(0.0, false));
}

TEST(Registry, DuplicateStopsTheCallButKeepsEarlierParameters) {
  Registry r;
  EXPECT_FALSE(r.Add(P(1)));
  // The first 11 is kept and the second stops the call, so 12 is never reached. With 1 from
  // before, that leaves 3 parameters.
  Error err = r.Add({P(10), P(11), P(11), P(12)});
  EXPECT_TRUE(Is(err, ErrDuplicateID()));
  EXPECT_EQ(err.Message(), "parameter ID already registered: 11");
  EXPECT_EQ(r.Count(), 3);
  EXPECT_EQ(r.Get(12), nullptr);
  EXPECT_NE(r.Find(11), nullptr);
  EXPECT_EQ(r.Find(12), nullptr);
  EXPECT_TRUE(Is(r.Add(P(1)), ErrDuplicateID()));
}

TEST(Registry, EmptyRegistry) {
  auto r = NewRegistry();
  EXPECT_EQ(r->Count(), 0);
  EXPECT_TRUE(r->All().empty());
  // Searches the empty snapshot that the constructor published.
  EXPECT_EQ(r->Find(0), nullptr);
  EXPECT_EQ(r->GetByIndex(0), nullptr);
}

TEST(Registry, LockFreeLookupsSeeEveryPublishedParameterWhileOthersAreAdded) {
  Registry r;
  // Added before the reader starts, so Find(0) has to succeed on every pass.
  ASSERT_FALSE(r.Add(P(0)));
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done.load()) {
      ASSERT_NE(r.Find(0), nullptr);
      // The snapshot may be replaced between this count and the lookups below; they still succeed
      // because no snapshot is shorter than the one before.
      const int32_t n = r.FindCount();
      for (int32_t i = 0; i < n; ++i) ASSERT_NE(r.FindByIndex(i), nullptr);
    }
  });
  // Adding one at a time publishes 199 snapshots while the reader runs.
  for (uint32_t id = 1; id < 200; ++id) ASSERT_FALSE(r.Add(P(id)));
  // The reader loops until it sees this, so it has to be set before the join.
  done.store(true);
  reader.join();
  for (uint32_t id = 0; id < 200; ++id) EXPECT_EQ(r.Find(id)->ID, id);
}

}  // namespace
}  // namespace tessel::param
