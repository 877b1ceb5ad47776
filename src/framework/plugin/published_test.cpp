/*
 * Tests that Published keeps a replaced object while a reader holds it and frees it afterwards.
 * Each tracked object counts itself in a shared counter, which shows how many are alive without
 * touching them.
 */
#include "framework/plugin/published.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tessel::plugin {
namespace {

struct tracked {
  explicit tracked(int v, std::atomic<int>* alive) : value(v), alive(alive) { ++*alive; }
  ~tracked() { --*alive; }
  int value;
  std::atomic<int>* alive;
};

TEST(Published, ReplacedObjectOutlivesTheReaderThatHoldsIt) {
  std::atomic<int> alive{0};
  Published<tracked> p(std::make_unique<tracked>(1, &alive));
  {
    auto r = p.Read();
    // r is still inside, so the Reclaim within Publish puts the old object back on the retired
    // list.
    p.Publish(std::make_unique<tracked>(2, &alive));
    EXPECT_EQ(r->value, 1);  // still readable
    EXPECT_EQ(alive.load(), 2);
    EXPECT_EQ(p.RetiredCount(), 1u);
    EXPECT_EQ(p.Read()->value, 2);
  }
  // A departing reader only lowers the count; freeing waits for this call.
  p.Reclaim();
  EXPECT_EQ(alive.load(), 1);
  EXPECT_EQ(p.RetiredCount(), 0u);
}

TEST(Published, WithoutReadersTheOldObjectIsFreedAtOnce) {
  std::atomic<int> alive{0};
  {
    Published<tracked> p(std::make_unique<tracked>(1, &alive));
    p.Publish(std::make_unique<tracked>(2, &alive));
    EXPECT_EQ(alive.load(), 1);
    {
      auto r = p.Read();
      p.Publish(std::make_unique<tracked>(3, &alive));
    }
    EXPECT_EQ(alive.load(), 2);  // retired, freed later
  }
  EXPECT_EQ(alive.load(), 0);  // the destructor frees current and retired
}

TEST(Published, ReadersNeverSeeAFreedObject) {
  // Under AddressSanitizer a premature free shows as a use after free.
  std::atomic<int> alive{0};
  Published<tracked> p(std::make_unique<tracked>(0, &alive));
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      int last = 0;
      while (!stop.load()) {
        auto r = p.Read();
        // One thread publishes rising values, so a reader may skip some but must not see them go
        // back.
        EXPECT_GE(r->value, last);
        last = r->value;
      }
    });
  }
  for (int i = 1; i <= 20000; ++i) p.Publish(std::make_unique<tracked>(i, &alive));
  stop.store(true);
  for (auto& t : readers) t.join();
  // With the readers joined the count is zero, so this frees what is still retired and leaves only
  // the object with value 20000.
  p.Reclaim();
  EXPECT_EQ(alive.load(), 1);
}

}  // namespace
}  // namespace tessel::plugin
