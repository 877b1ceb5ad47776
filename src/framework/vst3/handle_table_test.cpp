/*
 * These single-threaded tests check the handle rules of the table: numbering, lookups that miss,
 * the moment of publication and the release of removed objects. Each test builds its own table, so
 * exact handle values such as 1, 2 and 3 can be expected.
 */
#include "framework/vst3/handle_table.h"

#include <gtest/gtest.h>

#include <string>

namespace tessel::plugin {
namespace {

using Handle = uintptr_t;

TEST(HandleTable, HandlesStartAtOneAndAreNeverReused) {
  HandleTable<std::string> table;
  auto a = std::make_shared<std::string>("a");
  auto b = std::make_shared<std::string>("b");
  EXPECT_EQ(table.Register(a), 1u);
  EXPECT_EQ(table.Register(b), 2u);
  EXPECT_EQ(table.Unregister(1), a);
  EXPECT_EQ(table.Register(std::make_shared<std::string>("c")), 3u);
  EXPECT_EQ(table.Lookup(1), nullptr);
  EXPECT_EQ(table.Lookup(2), b);
  EXPECT_EQ(*table.Lookup(3), "c");
}

TEST(HandleTable, UnknownHandlesFindNothing) {
  HandleTable<std::string> table;
  EXPECT_EQ(table.Lookup(1), nullptr);
  EXPECT_EQ(table.Unregister(1), nullptr);
  Handle h = table.Register(std::make_shared<std::string>("x"));
  // The table has two slots here, the unused slot 0 and slot 1, so h + 1 is the first index past
  // the end. The largest handle checks that the bounds test does not wrap around.
  for (Handle unknown : {Handle{0}, h + 1, ~Handle{0}}) {
    EXPECT_EQ(table.Lookup(unknown), nullptr) << unknown;
    EXPECT_EQ(table.Unregister(unknown), nullptr) << unknown;
  }
  EXPECT_NE(table.Unregister(h), nullptr);
  EXPECT_EQ(table.Unregister(h), nullptr);
}

TEST(HandleTable, TheIssuedHandleIsKnownBeforeTheSlotIsPublished) {
  HandleTable<std::string> table;
  Handle seen = 0;
  Handle h = table.Register(std::make_shared<std::string>("x"), [&](Handle issued) {
    seen = issued;
    // Lookup takes no lock, so it can run while Register holds the mutex. Calling Register or
    // Unregister from this callback would deadlock.
    EXPECT_EQ(table.Lookup(issued), nullptr);
  });
  EXPECT_EQ(seen, h);
}

TEST(HandleTable, RemovedObjectsAreReleasedByTheTable) {
  HandleTable<std::string> table;
  auto obj = std::make_shared<std::string>("x");
  std::weak_ptr<std::string> watch = obj;
  Handle h = table.Register(std::move(obj));
  table.Register(std::make_shared<std::string>("y"));  // replaces the array again
  EXPECT_FALSE(watch.expired());
  // The returned pointer is a temporary that dies with this statement, so any reference left in a
  // retired array would keep the object alive.
  table.Unregister(h);
  EXPECT_TRUE(watch.expired());
}

TEST(HandleTable, TakeAllEmptiesTheTable) {
  HandleTable<std::string> table;
  Handle a = table.Register(std::make_shared<std::string>("a"));
  Handle b = table.Register(std::make_shared<std::string>("b"));
  table.Unregister(a);
  std::vector<std::shared_ptr<std::string>> live = table.TakeAll();
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(*live[0], "b");
  EXPECT_EQ(table.Lookup(b), nullptr);
  // TakeAll does not restart the numbering, so the next handle is 3 and old handles stay stale.
  EXPECT_GT(table.Register(std::make_shared<std::string>("c")), b);
}

}  // namespace
}  // namespace tessel::plugin
