// Lookups from several threads while instances come and go: a reader gets
// either nothing or the object registered under its handle, never a freed
// or foreign one.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "framework/vst3/handle_table.h"

namespace tessel::plugin {
namespace {

struct Entry {
  explicit Entry(uintptr_t h) : handle(h) {}
  uintptr_t handle;
};

TEST(RegistryStress, LookupsDuringRegistrationSeeWholeEntries) {
  HandleTable<Entry> table;
  constexpr int kRounds = 2000;
  std::atomic<uintptr_t> highest{0};
  std::atomic<bool> done{false};
  std::atomic<uint64_t> wrong{0}, hits{0};

  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!done.load()) {
        uintptr_t top = highest.load();
        // The range also takes in 0 and one handle above the last published one, since an entry
        // can be in the table before the writer stores its handle in highest.
        for (uintptr_t h = 0; h <= top + 1; ++h) {
          std::shared_ptr<Entry> e = table.Lookup(h);
          if (!e) continue;
          hits.fetch_add(1);
          if (e->handle != h) wrong.fetch_add(1);
        }
      }
    });
  }

  std::vector<uintptr_t> live;
  for (int i = 0; i < kRounds; ++i) {
    std::shared_ptr<Entry> e = std::make_shared<Entry>(0);
    Entry* raw = e.get();
    // raw is taken before the move empties e. The entry starts with handle 0, so a reader that
    // finds it at a nonzero handle before the callback has run counts it as wrong.
    uintptr_t h = table.Register(std::move(e), [raw](uintptr_t issued) { raw->handle = issued; });
    highest.store(h);
    live.push_back(h);
    // Each third round drops the oldest entry: 2000 rounds remove 666 and leave 1334 in live.
    if (i % 3 == 2) {
      EXPECT_NE(table.Unregister(live.front()), nullptr);
      live.erase(live.begin());
    }
  }
  done.store(true);
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(wrong.load(), 0u);
  // Without a hit, the check on wrong would have compared nothing.
  EXPECT_GT(hits.load(), 0u);
  for (uintptr_t h : live) EXPECT_NE(table.Unregister(h), nullptr);
}

}  // namespace
}  // namespace tessel::plugin
