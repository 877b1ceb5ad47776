/*
 * These tests register lists of fake plug-ins, directly or through Product::Register, and read the
 * outcome back through the Fw entry points as a host would. The class registry and the vendor
 * record are process-wide and outlive a test, so a test that reads classes first registers its own
 * list. A returned Error counts as true when it holds a failure, hence ASSERT_FALSE on calls that
 * must succeed. The class ID ties the two sides together: it is computed from the plug-in's ID
 * string, so tests can recompute it instead of storing bytes.
 */
#include "framework/vst3/factory.h"

#include <gtest/gtest.h>

#include <cstring>

#include "framework/vst3/entry_points.h"
#include "framework/vst3/fakes_test.h"
#include "internal/product/product.h"
#include "vst3/factory.h"

namespace tessel::plugin {
namespace {

using testing::FakePlugin;

std::shared_ptr<const Plugin> fake(std::string id, std::string name = "Fake") {
  return std::make_shared<FakePlugin>(std::move(id), std::move(name));
}

TEST(ClassID, IsTheMarkedMD5OfTheIDString) {
  // MD5("abc") = 900150983cd24fb0d6963f7d28e17f72; byte 6 keeps its high
  // nibble 4, byte 8 becomes 0x96.
  const ClassID want = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                        0x96, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
  EXPECT_EQ(generateDeterministicUID("abc"), want);
  // The digest of "abc" already has a 4 in byte 6, so it can't show that the nibble is forced. The
  // digest of "a" has 0xb6 there and 0x31 in byte 8, so both marks must change it.
  for (const char* id : {"", "a", "com.example.x", "com.example.y"}) {
    ClassID uid = generateDeterministicUID(id);
    EXPECT_EQ(uid[6] & 0xF0, 0x40) << id;
    EXPECT_EQ(uid[8] & 0xC0, 0x80) << id;
    EXPECT_EQ(uid, generateDeterministicUID(id)) << id;
  }
  EXPECT_NE(generateDeterministicUID("com.example.x"), generateDeterministicUID("com.example.y"));
}

TEST(RegisterClasses, RejectsBadListsAndKeepsTheEarlierRegistry) {
  ASSERT_FALSE(RegisterClasses({fake("com.example.kept", "Kept")}));
  // The address is kept, not a copy, so the comparisons below show that a rejected list publishes
  // no new registry at all.
  const std::vector<factoryClass>* before = factoryClasses();

  // In the last three failing lists the index names the offending entry. For a duplicate that is
  // the later one, 2 and not 0, and a valid entry ahead of a bad one must not be registered
  // either.
  const struct {
    std::vector<std::shared_ptr<const Plugin>> plugins;
    const char* text;
  } cases[] = {
      {{}, "register classes: at least one plugin is required"},
      {{fake("com.example.a"), nullptr}, "register class 1: plugin is nil"},
      {{fake("")}, "register class 0: plugin ID cannot be empty"},
      {{fake("com.example.a"), fake("com.example.b"), fake("com.example.a")},
       "register class 2: duplicate class ID for \"com.example.a\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RegisterClasses(c.plugins).Message(), c.text);
    EXPECT_EQ(factoryClasses(), before) << c.text;
  }
  ASSERT_EQ(FwCountClasses(), 1);
  char name[64];
  // Out-pointers that are null are skipped, so a caller can ask for the name alone.
  ASSERT_EQ(FwGetClassInfo(0, nullptr, nullptr, nullptr, name), vst3::kResultOk);
  EXPECT_STREQ(name, "Kept");
}

// The index a host passes is the position in the registered list, and a new list replaces the
// earlier one instead of extending it, so the count is exactly 2 whatever ran before.
TEST(RegisterClasses, ReplacesTheRegistryInOrder) {
  ASSERT_FALSE(RegisterClasses({fake("com.example.one", "One"), fake("com.example.two", "Two")}));
  ASSERT_EQ(FwCountClasses(), 2);
  const struct {
    int32_t index;
    const char* id;
    const char* name;
  } rows[] = {{0, "com.example.one", "One"}, {1, "com.example.two", "Two"}};
  for (const auto& r : rows) {
    uint8_t cid[16];
    int32_t cardinality = 0;
    char category[32];
    char name[64];
    ASSERT_EQ(FwGetClassInfo(r.index, cid, &cardinality, category, name), vst3::kResultOk);
    // The class ID crosses the boundary as 16 raw bytes without a terminator, so it is compared
    // with memcmp.
    EXPECT_EQ(std::memcmp(cid, generateDeterministicUID(r.id).data(), 16), 0);
    EXPECT_EQ(cardinality, vst3::PClassInfo::kManyInstances);
    EXPECT_STREQ(category, "Audio Module Class");
    EXPECT_STREQ(name, r.name);
  }
}

TEST(GetClassInfo, OutOfRangeWritesNothing) {
  ASSERT_FALSE(RegisterClasses({fake("com.example.one")}));
  // With one class registered only index 0 is valid: -1 lies below the range and 1 is the first
  // index past it.
  for (int32_t index : {-1, 1, 1000}) {
    uint8_t cid[16];
    // Marker values make a stray write visible, here and in cardinality.
    std::memset(cid, 0xAB, sizeof cid);
    int32_t cardinality = 7;
    EXPECT_EQ(FwGetClassInfo(index, cid, &cardinality, nullptr, nullptr), vst3::kResultFalse);
    EXPECT_EQ(cid[0], 0xAB);
    EXPECT_EQ(cardinality, 7);
  }
}

TEST(CreateInstance, UnknownOrMissingClassIDGivesNothing) {
  ASSERT_FALSE(RegisterClasses({fake("com.example.one")}));
  // This ID is well formed but belongs to no registered class, so the lookup itself has to fail.
  ClassID other = generateDeterministicUID("com.example.other");
  EXPECT_EQ(FwCreateInstance(other.data()), nullptr);
  EXPECT_EQ(FwCreateInstance(nullptr), nullptr);
}

TEST(CreateInstance, PluginWithoutProcessorGivesNothing) {
  auto plugin = std::make_shared<FakePlugin>("com.example.none");
  // Makes CreateProcessor return null. The class still registers, so the failure shows up only
  // when an instance is requested.
  plugin->nullProcessor = true;
  ASSERT_FALSE(RegisterClasses({plugin}));
  EXPECT_EQ(FwCreateInstance(generateDeterministicUID("com.example.none").data()), nullptr);
}

TEST(Product, RegistersItsClassesAndVendorRecord) {
  product::Product p{"Test Product",
                     {"Vendor", "https://vendor.example", ""},
                     {fake("com.example.product", "Product")}};
  ASSERT_FALSE(p.Register());
  FactoryInfo info = globalFactoryInfo();
  EXPECT_EQ(info.Vendor, "Vendor");
  EXPECT_EQ(info.URL, "https://vendor.example");
  EXPECT_EQ(info.Email, "");

  char vendor[64], url[256], email[128];
  // The field is filled first so that a zero in its last byte proves the whole field was cleared,
  // not just terminated at the front.
  std::memset(email, 'x', sizeof email);
  int32_t flags = 0;
  FwGetFactoryInfo(vendor, url, email, &flags);
  EXPECT_STREQ(vendor, "Vendor");
  EXPECT_STREQ(url, "https://vendor.example");
  EXPECT_EQ(email[0], 0);
  EXPECT_EQ(email[127], 0);
  EXPECT_EQ(flags, vst3::PFactoryInfo::kUnicode);
  FwGetFactoryInfo(nullptr, nullptr, nullptr, nullptr);  // null fields are skipped

  // An all-empty record keeps the vendor record; no classes does nothing.
  product::Product other{"Other", {}, {fake("com.example.other")}};
  ASSERT_FALSE(other.Register());
  EXPECT_EQ(globalFactoryInfo().Vendor, "Vendor");
  // This product does have a vendor, yet with no classes to register its record must not replace
  // the earlier one.
  product::Product empty{"Empty", {"Nobody", "", ""}, {}};
  ASSERT_FALSE(empty.Register());
  EXPECT_EQ(globalFactoryInfo().Vendor, "Vendor");
}

TEST(Product, WrapsRegistrationErrorsWithItsName) {
  // Both entries share an ID, so registration fails at index 1, and the product's name is put in
  // front of that message.
  product::Product p{"Broken", {}, {fake("com.example.x"), fake("com.example.x")}};
  EXPECT_EQ(p.Register().Message(),
            "Broken: register class 1: duplicate class ID for \"com.example.x\"");
}

}  // namespace
}  // namespace tessel::plugin
