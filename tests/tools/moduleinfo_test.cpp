// moduleinfo.json says what the module itself reports: the generator run on
// a stand-in module, and the file in the built Quarrion bundle, are checked
// against the factory records read through dlopen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "host/module.h"
#include "json.h"
#include "run.h"

namespace toolstest {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, which Json::Parse then refuses with
// "unexpected end".
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Hosts reject unknown keys at these levels, so the sets are exact.
void expectKeys(const Json& object, std::set<std::string> required, std::set<std::string> optional,
                const std::string& where) {
  // ASSERT in a helper leaves the helper, not the test, so the caller goes on after a failure
  // here.
  ASSERT_EQ(object.kind, Json::Kind::Object) << where;
  for (const std::string& k : object.Keys()) {
    // The sum is 1 when the key is in exactly one set. A key listed as both required and optional
    // would give 2 and fail, so the two sets must not overlap.
    EXPECT_TRUE(required.count(k) + optional.count(k) == 1) << where << ": unknown key " << k;
    required.erase(k);
  }
  // Found keys were erased above, so what remains is missing. The message is evaluated on failure
  // alone, when the set has a first element to name.
  EXPECT_TRUE(required.empty()) << where << ": missing " << *required.begin();
}

// The parts that the loaded module reports must agree with the file.
void expectAgreesWithModule(const Json& info, const quarrion::host::Module& m) {
  expectKeys(info, {"Name", "Version", "Factory Info", "Classes"}, {"Compatibility"}, "top level");
  EXPECT_EQ(info["Name"].string, m.name());
  // Looking up a missing key throws, and gtest reports that as a failure of the running test.
  const Json& f = info["Factory Info"];
  EXPECT_EQ(f["Vendor"].string, m.factoryInfo().vendor);
  EXPECT_EQ(f["URL"].string, m.factoryInfo().url);
  EXPECT_EQ(f["E-Mail"].string, m.factoryInfo().email);
  const Json& flags = f["Flags"];
  expectKeys(flags, {"Unicode", "Classes Discardable", "Component Non Discardable"}, {}, "Flags");
  // The file spells each flag as a boolean while the module packs them into one integer, so the
  // bits are tested one by one.
  const int32_t bits = m.factoryInfo().flags;
  EXPECT_EQ(flags["Unicode"].boolean, (bits & vst3::PFactoryInfo::kUnicode) != 0);
  EXPECT_EQ(flags["Classes Discardable"].boolean,
            (bits & vst3::PFactoryInfo::kClassesDiscardable) != 0);
  EXPECT_EQ(flags["Component Non Discardable"].boolean,
            (bits & vst3::PFactoryInfo::kComponentNonDiscardable) != 0);

  const Json& classes = info["Classes"];
  // Must stop here on a mismatch: the loop uses one index for both lists.
  ASSERT_EQ(classes.array.size(), m.classes().size());
  for (size_t i = 0; i < classes.array.size(); ++i) {
    const Json& c = classes.array[i];
    expectKeys(c,
               {"CID", "Category", "Name", "Vendor", "Version", "SDKVersion", "Class Flags",
                "Cardinality"},
               {"Sub Categories", "Snapshots"}, "class " + std::to_string(i));
    EXPECT_EQ(c["CID"].string, quarrion::host::HexID(m.classes()[i].cid));
    EXPECT_EQ(c["Category"].string, m.classes()[i].category);
    EXPECT_EQ(c["Name"].string, m.classes()[i].name);
    EXPECT_EQ(c["Cardinality"].number, m.classes()[i].cardinality);
    // The class vendor in the file is held against the vendor of the factory, not against a record
    // of the class.
    EXPECT_EQ(c["Vendor"].string, m.factoryInfo().vendor);
    EXPECT_EQ(c["SDKVersion"].string, vst3::kSdkVersionString);
  }
}

std::vector<std::string> strings(const Json& array) {
  std::vector<std::string> out;
  for (const Json& v : array.array) out.push_back(v.string);
  return out;
}

// The version and the sub-categories come from the command line, so they are checked here and not
// in expectAgreesWithModule. The text "Fx|Tools" is split at the bar into an array of two strings,
// and 2.3.4 has to appear both at the top level and in the class.
TEST(ModuleInfo, GeneratorWritesWhatTheLoadedModuleReports) {
  TempDir dir;
  const std::string bundle = std::string(FAKE_BUNDLES_DIR) + "/Fake.vst3";
  const Outcome r = Execute(QUARRION_MODULEINFO_PATH, {"--version", "2.3.4", "--sub-categories",
                                                       "Fx|Tools", bundle, dir / "info.json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Json info = Json::Parse(slurp(dir / "info.json"));
  auto module = quarrion::host::Module::Load(bundle);
  ASSERT_TRUE(module) << module.error().Message();
  expectAgreesWithModule(info, **module);
  EXPECT_EQ(info["Version"].string, "2.3.4");
  EXPECT_EQ(info["Classes"].array[0]["Version"].string, "2.3.4");
  EXPECT_EQ(strings(info["Classes"].array[0]["Sub Categories"]),
            (std::vector<std::string>{"Fx", "Tools"}));
  // A fixed literal besides the comparison with the loaded module: if the file and HexID went
  // wrong in the same way, they would still agree with each other but not with this.
  EXPECT_EQ(info["Classes"].array[0]["CID"].string, "112233445566778899AABBCCDDEEFF00");
}

TEST(ModuleInfo, GeneratorFailsOnABrokenBundle) {
  TempDir dir;
  const Outcome r = Execute(
      QUARRION_MODULEINFO_PATH,
      {"--version", "1.0.0", std::string(FAKE_BUNDLES_DIR) + "/NoFactory.vst3", dir / "info.json"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("GetPluginFactory returned no factory"), std::string::npos) << r.err;
  // A failed run must not leave an output file that a later build step could pick up.
  EXPECT_FALSE(fs::exists(dir / "info.json"));
}

TEST(ModuleInfo, QuarrionBundleCarriesTheFactoryRecords) {
  const std::string bundle = QUARRION_BUNDLE_PATH;
  // An empty path means that no module was built; that counts as a failure, not as a skipped test.
  ASSERT_FALSE(bundle.empty()) << "this tree builds no Quarrion module";
  const std::string path = bundle + "/Contents/Resources/moduleinfo.json";
  ASSERT_TRUE(fs::exists(path)) << path;
  const Json info = Json::Parse(slurp(path));
  auto module = quarrion::host::Module::Load(bundle);
  ASSERT_TRUE(module) << module.error().Message();
  expectAgreesWithModule(info, **module);
  EXPECT_EQ(info["Name"].string, "Quarrion");
  EXPECT_EQ(info["Version"].string, "1.0.0");
  EXPECT_EQ(info["Factory Info"]["Vendor"].string, "Maranthe");
  EXPECT_EQ(info["Factory Info"]["URL"].string, "https://maranthe.com");
  EXPECT_EQ(info["Factory Info"]["E-Mail"].string, "");
  // at() throws on an empty list, where [] would read out of range.
  const Json& c = info["Classes"].array.at(0);
  EXPECT_EQ(c["Name"].string, "Quarrion");
  EXPECT_EQ(c["Category"].string, "Audio Module Class");
  EXPECT_EQ(c["Version"].string, "1.0.0");
  EXPECT_EQ(strings(c["Sub Categories"]), (std::vector<std::string>{"Fx", "Dynamics"}));

  // The module's own extended class record says the same.
  vst3::IPluginFactory* factory = (*module)->factory();
  void* obj = nullptr;
  // The interface is reached through a table of function pointers, so the object is passed
  // explicitly as the first argument.
  ASSERT_EQ(factory->vtbl->queryInterface(factory, vst3::IPluginFactory2::iid.data(), &obj),
            vst3::kResultOk);
  auto* factory2 = static_cast<vst3::IPluginFactory2*>(obj);
  vst3::PClassInfo2 c2{};
  ASSERT_EQ(factory2->vtbl->getClassInfo2(factory2, 0, &c2), vst3::kResultOk);
  // queryInterface handed out a reference of its own, which is given back here. The record c2 is a
  // local struct that has already been filled, so it can be read afterwards.
  factory2->vtbl->release(factory2);
  EXPECT_EQ(c["Vendor"].string, c2.vendor);
  EXPECT_EQ(c["Version"].string, c2.version);
  EXPECT_EQ(c["SDKVersion"].string, c2.sdkVersion);
  EXPECT_EQ(c["Class Flags"].number, c2.classFlags);
  // The module holds the sub-categories as one string joined by a bar; the file holds the same two
  // words as an array, checked above.
  EXPECT_EQ(std::string("Fx|Dynamics"), c2.subCategories);
}

}  // namespace
}  // namespace toolstest
