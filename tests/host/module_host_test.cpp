// The built module as a host sees it: its exported symbols, the entry
// points and the class factory.
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "support/component_handler.h"
#include "support/module.h"
#include "support/ref.h"
#include "vst3/vst3.h"

namespace {

using testhost::Query;
using testhost::Ref;
using testhost::RefCountOf;

// Checks the built module from two sides: its file on disk, parsed as ELF for exported names, and
// its loaded code, called through entry points and factory tables. The module is loaded once and
// shared by the tests. Its factory is a shared object freed by the last release, so a reference
// kept beyond a test would upset the exact counts expected in later ones. Records are filled with
// 0xAB before a call, so bytes the module fails to write show up.
testhost::Module& module() {
  static testhost::Module m = [] {
    auto loaded = testhost::Module::Load(testhost::BuiltModulePath());
    if (!loaded) {
      ADD_FAILURE() << loaded.error();
      std::abort();
    }
    return std::move(*loaded);
  }();
  return m;
}

// The class ID of "com.maranthe.quarrion". Hosts store it in projects.
const vst3::TUID kQuarrionCID = {0x47, 0x3C, 0xC6, 0xF8, 0xB7, 0xF1, 0x49, 0x97,
                                 0x86, 0xE6, 0x70, 0x90, 0x9E, 0xB2, 0x06, 0x0B};

// Names of the symbols the shared object defines in its dynamic symbol
// table (what a loader can resolve in it).
std::set<std::string> definedDynamicSymbols(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  // A file that cannot be read ends up here as an empty buffer. The empty set returned then fails
  // the caller's comparison.
  if (file.size() < sizeof(Elf64_Ehdr)) return names;
  Elf64_Ehdr eh;
  std::memcpy(&eh, file.data(), sizeof eh);
  // The structures used below are the 64-bit ones, so a file of another class or format is turned
  // away before its offsets are read.
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64) {
    return names;
  }
  // Finds header i at e_shoff + i * e_shentsize: with a table at 1000 and entries of 64 bytes,
  // header 2 is at 1128. It is copied out because its place in the buffer need not be aligned for
  // the struct.
  auto section = [&](size_t i) {
    Elf64_Shdr sh;
    std::memcpy(&sh, file.data() + eh.e_shoff + i * eh.e_shentsize, sizeof sh);
    return sh;
  };
  for (size_t i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr sh = section(i);
    if (sh.sh_type != SHT_DYNSYM) continue;
    // For a dynamic symbol table, sh_link is the index of the section holding its names.
    Elf64_Shdr strtab = section(sh.sh_link);
    // The condition requires a whole entry to fit, so a trailing partial one is not read.
    for (size_t off = 0; off + sizeof(Elf64_Sym) <= sh.sh_size; off += sizeof(Elf64_Sym)) {
      Elf64_Sym sym;
      std::memcpy(&sym, file.data() + sh.sh_offset + off, sizeof sym);
      // Undefined entries are symbols the module imports, and a zero name offset means no name;
      // neither is an export.
      if (sym.st_shndx == SHN_UNDEF || sym.st_name == 0) continue;
      // Local symbols cannot be resolved from outside.
      if (ELF64_ST_BIND(sym.st_info) == STB_LOCAL) continue;
      // st_name is a byte offset into the string table, where names end with a zero byte.
      names.insert(file.data() + strtab.sh_offset + sym.st_name);
    }
  }
  return names;
}

// Comparing whole sets catches a surplus export, such as a leaked library symbol, as well as a
// missing one. A new entry point must be added here too.
TEST(ModuleExports, ExactlyTheSixEntryPoints) {
  const std::set<std::string> want = {"GetPluginFactory",  "ModuleEntry",
                                      "ModuleExit",        "tesselGetPluginFactory",
                                      "tesselModuleEntry", "tesselModuleExit"};
  EXPECT_EQ(definedDynamicSymbols(testhost::BuiltModulePath()), want);
}

// The first call on m fetches the function pointer and the second pair of parentheses calls it.
// The tessel variants take no handle and answer the integer 1.
TEST(ModuleEntryPoints, EntryAndExitAlwaysSucceed) {
  testhost::Module& m = module();
  ASSERT_NE(m.ModuleEntry(), nullptr);
  ASSERT_NE(m.TesselModuleEntry(), nullptr);
  EXPECT_TRUE(m.ModuleEntry()(m.Handle()));
  EXPECT_TRUE(m.ModuleEntry()(nullptr));  // the handle is ignored
  EXPECT_EQ(m.TesselModuleEntry()(), 1);
  EXPECT_TRUE(m.ModuleExit()());
  EXPECT_EQ(m.TesselModuleExit()(), 1);
  EXPECT_TRUE(m.ModuleExit()());  // unbalanced: still true
}

TEST(ModuleEntryPoints, FactoryIsServedWhateverTheEntryState) {
  testhost::Module& m = module();
  // Leaves the module once before asking, so the factory is requested after an exit call.
  m.ModuleExit()();
  {
    Ref<vst3::IPluginFactory> f = m.Factory();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->vtbl->countClasses(f.get()), 1);
  }
  // The entry point returns a reference the caller owns. Adopt takes it over without adding
  // another, so the Ref releases exactly what was given.
  Ref<vst3::IPluginFactory> twin = Ref<vst3::IPluginFactory>::Adopt(m.TesselGetPluginFactory()());
  ASSERT_TRUE(twin);
  EXPECT_EQ(twin->vtbl->countClasses(twin.get()), 1);
}

TEST(Factory, ReportsTheMakersRecord) {
  Ref<vst3::IPluginFactory> f = module().Factory();
  vst3::PFactoryInfo info;
  // With a non-zero fill, the zeros expected after the texts can only come from the call.
  std::memset(&info, 0xAB, sizeof info);
  ASSERT_EQ(f->vtbl->getFactoryInfo(f.get(), &info), vst3::kResultOk);
  EXPECT_STREQ(info.vendor, "Maranthe");
  EXPECT_STREQ(info.url, "https://maranthe.com");
  EXPECT_STREQ(info.email, "");
  // Fixed fields are zero-filled after the text.
  EXPECT_TRUE(
      std::all_of(info.email, info.email + sizeof info.email, [](char c) { return c == 0; }));
  EXPECT_EQ(info.flags, vst3::PFactoryInfo::kUnicode);
  EXPECT_EQ(f->vtbl->getFactoryInfo(f.get(), nullptr), vst3::kInvalidArgument);
}

TEST(Factory, ReportsOneEffectClass) {
  Ref<vst3::IPluginFactory> f = module().Factory();
  ASSERT_EQ(f->vtbl->countClasses(f.get()), 1);
  vst3::PClassInfo info;
  std::memset(&info, 0xAB, sizeof info);
  ASSERT_EQ(f->vtbl->getClassInfo(f.get(), 0, &info), vst3::kResultOk);
  EXPECT_EQ(info.cid, kQuarrionCID);
  EXPECT_EQ(info.cardinality, vst3::PClassInfo::kManyInstances);
  // The category field has 32 bytes: 18 of text and 14 zeros. The name has 64: 8 and 56.
  EXPECT_EQ(std::string(info.category, sizeof info.category),
            std::string("Audio Module Class") + std::string(14, '\0'));
  EXPECT_EQ(std::string(info.name, sizeof info.name), "Quarrion" + std::string(56, '\0'));
}

TEST(Factory, IndexOutOfRangeLeavesTheRecordZeroed) {
  Ref<vst3::IPluginFactory> f = module().Factory();
  // The index just past the only class, a negative one and a very large one.
  for (int32_t index : {1, -1, 1 << 30}) {
    vst3::PClassInfo info;
    std::memset(&info, 0xAB, sizeof info);
    EXPECT_EQ(f->vtbl->getClassInfo(f.get(), index, &info), vst3::kResultFalse) << index;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&info);
    // The record is cleared even though the call fails, so a host that ignores the result reads
    // zeros rather than stale bytes.
    EXPECT_TRUE(std::all_of(bytes, bytes + sizeof info, [](unsigned char b) { return b == 0; }))
        << index;
  }
  EXPECT_EQ(f->vtbl->getClassInfo(f.get(), 0, nullptr), vst3::kInvalidArgument);
}

TEST(Factory, OneSharedObjectWhileReferencedThenAFreshOne) {
  testhost::Module& m = module();
  // Raw pointers let the test see the count after each release. It needs no other factory
  // reference to be alive, or the 2 expected below would be higher.
  vst3::IPluginFactory* first = m.GetPluginFactory()();
  vst3::IPluginFactory* second = m.GetPluginFactory()();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(RefCountOf(first), 2u);
  EXPECT_EQ(first->vtbl->release(first), 1u);
  EXPECT_EQ(second->vtbl->release(second), 0u);
  // The last release freed it; the next call builds a new one.
  vst3::IPluginFactory* third = m.GetPluginFactory()();
  ASSERT_NE(third, nullptr);
  // The new address is not compared with the old one, since the allocator may hand out the same
  // memory again. A count of 1 shows the fresh start.
  EXPECT_EQ(RefCountOf(third), 1u);
  EXPECT_EQ(third->vtbl->countClasses(third), 1);
  EXPECT_EQ(third->vtbl->release(third), 0u);
}

TEST(Factory, AnswersOnlyItsOwnInterfaces) {
  Ref<vst3::IPluginFactory> f = module().Factory();
  // One object and one table for the whole factory chain.
  for (const vst3::TUID& iid : {vst3::FUnknown_iid, vst3::IPluginFactory_iid,
                                vst3::IPluginFactory2_iid, vst3::IPluginFactory3_iid}) {
    void* obj = nullptr;
    ASSERT_EQ(f->vtbl->queryInterface(f.get(), iid.data(), &obj), vst3::kResultOk);
    EXPECT_EQ(obj, f.get());
    EXPECT_EQ(RefCountOf(f.get()), 2u);
    // Releasing through f is enough, because obj is the same object. It returns the count to 1 for
    // the next pass.
    f->vtbl->release(f.get());
  }
  for (const vst3::TUID& iid : {vst3::IComponent_iid, vst3::IPluginBase_iid}) {
    // Non-null beforehand, so the refusal is seen to clear it.
    void* obj = f.get();
    EXPECT_EQ(f->vtbl->queryInterface(f.get(), iid.data(), &obj), vst3::kNoInterface);
    EXPECT_EQ(obj, nullptr);
  }
  EXPECT_EQ(RefCountOf(f.get()), 1u);
}

// The whole of a fixed 8-bit field: the text, then zero bytes.
std::string field(const std::string& text, size_t size) {
  // The text must not be longer than size, as the unsigned subtraction would wrap. For "1.0.0" in
  // 64 bytes it appends 59 zeros.
  return text + std::string(size - text.size(), '\0');
}

TEST(Factory, ClassInfo2CarriesSubCategoriesVendorAndVersions) {
  // The temporary factory reference ends with this statement; the query took its own, which keeps
  // the object alive in f.
  Ref<vst3::IPluginFactory2> f = Query<vst3::IPluginFactory2>(module().Factory().get());
  ASSERT_TRUE(f);
  vst3::PClassInfo2 info;
  std::memset(&info, 0xAB, sizeof info);
  ASSERT_EQ(f->vtbl->getClassInfo2(f.get(), 0, &info), vst3::kResultOk);
  EXPECT_EQ(info.cid, kQuarrionCID);
  EXPECT_EQ(info.cardinality, vst3::PClassInfo::kManyInstances);
  EXPECT_EQ(std::string(info.category, 32), field("Audio Module Class", 32));
  EXPECT_EQ(std::string(info.name, 64), field("Quarrion", 64));
  EXPECT_EQ(info.classFlags, 0u);
  EXPECT_EQ(std::string(info.subCategories, 128), field("Fx|Dynamics", 128));
  EXPECT_EQ(std::string(info.vendor, 64), field("Maranthe", 64));
  EXPECT_EQ(std::string(info.version, 64), field("1.0.0", 64));
  EXPECT_EQ(std::string(info.sdkVersion, 64), field("VST 3.7.14", 64));

  for (int32_t index : {1, -1}) {
    // The same record is used again, so it is refilled to wipe the earlier contents and the zeros
    // left by the previous index.
    std::memset(&info, 0xAB, sizeof info);
    EXPECT_EQ(f->vtbl->getClassInfo2(f.get(), index, &info), vst3::kResultFalse);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&info);
    EXPECT_TRUE(std::all_of(bytes, bytes + sizeof info, [](unsigned char b) { return b == 0; }));
  }
  EXPECT_EQ(f->vtbl->getClassInfo2(f.get(), 0, nullptr), vst3::kInvalidArgument);
}

TEST(Factory, ClassInfoUnicodeCarriesTheTextsAsUTF16) {
  Ref<vst3::IPluginFactory3> f = Query<vst3::IPluginFactory3>(module().Factory().get());
  ASSERT_TRUE(f);
  vst3::PClassInfoW info;
  std::memset(&info, 0xAB, sizeof info);
  ASSERT_EQ(f->vtbl->getClassInfoUnicode(f.get(), 0, &info), vst3::kResultOk);
  // Pads to the 64 code units of the name, vendor and version fields, so the comparisons also
  // cover what follows the text. Category and subcategories stay 8-bit even in this record and are
  // compared with field().
  auto utf16 = [](const char16_t* text) {
    std::u16string s(text);
    return s + std::u16string(64 - s.size(), u'\0');
  };
  EXPECT_EQ(info.cid, kQuarrionCID);
  EXPECT_EQ(info.cardinality, vst3::PClassInfo::kManyInstances);
  EXPECT_EQ(std::string(info.category, 32), field("Audio Module Class", 32));
  EXPECT_EQ(std::u16string(info.name, 64), utf16(u"Quarrion"));
  EXPECT_EQ(info.classFlags, 0u);
  EXPECT_EQ(std::string(info.subCategories, 128), field("Fx|Dynamics", 128));
  EXPECT_EQ(std::u16string(info.vendor, 64), utf16(u"Maranthe"));
  EXPECT_EQ(std::u16string(info.version, 64), utf16(u"1.0.0"));
  EXPECT_EQ(std::u16string(info.sdkVersion, 64), utf16(u"VST 3.7.14"));

  std::memset(&info, 0xAB, sizeof info);
  EXPECT_EQ(f->vtbl->getClassInfoUnicode(f.get(), 1, &info), vst3::kResultFalse);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&info);
  EXPECT_TRUE(std::all_of(bytes, bytes + sizeof info, [](unsigned char b) { return b == 0; }));
  EXPECT_EQ(f->vtbl->getClassInfoUnicode(f.get(), 0, nullptr), vst3::kInvalidArgument);
}

TEST(Factory, HostContextIsHeldWithOneReferenceUntilReplacedOrTheFinalRelease) {
  // Any host object serves as the context.
  testhost::ComponentHandler first, second;
  // The cast works for a handler because every interface table begins with the three FUnknown
  // methods, and those are what holding a reference needs.
  auto context = [](testhost::ComponentHandler& h) {
    return reinterpret_cast<vst3::FUnknown*>(h.get());
  };
  testhost::Module& m = module();
  // Casting without a query relies on the factory having one object and one table for its whole
  // interface chain. The raw pointer leaves the final release to the test.
  auto* f = reinterpret_cast<vst3::IPluginFactory3*>(m.GetPluginFactory()());
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(RefCountOf(f), 1u);
  EXPECT_EQ(f->vtbl->setHostContext(f, context(first)), vst3::kResultOk);
  // The handler's own reference plus the one the factory now holds.
  EXPECT_EQ(first.RefCount(), 2u);
  EXPECT_EQ(f->vtbl->setHostContext(f, context(first)), vst3::kResultOk);  // the same again
  // Setting the same context again must leave the count unchanged: a second reference would leak,
  // and a lost one would let the host's object go too early.
  EXPECT_EQ(first.RefCount(), 2u);
  EXPECT_EQ(f->vtbl->setHostContext(f, context(second)), vst3::kResultOk);
  EXPECT_EQ(first.RefCount(), 1u);
  EXPECT_EQ(second.RefCount(), 2u);
  // Null is accepted and just drops the held context.
  EXPECT_EQ(f->vtbl->setHostContext(f, nullptr), vst3::kResultOk);
  EXPECT_EQ(second.RefCount(), 1u);
  EXPECT_EQ(f->vtbl->setHostContext(f, context(first)), vst3::kResultOk);
  // Frees the factory while it still holds a context; the count of 1 after it shows that the
  // reference was given back.
  EXPECT_EQ(f->vtbl->release(f), 0u);
  EXPECT_EQ(first.RefCount(), 1u);
  EXPECT_FALSE(first.OverReleased());
  EXPECT_FALSE(second.OverReleased());
}

TEST(Factory, CreateInstanceChecksItsArguments) {
  Ref<vst3::IPluginFactory> f = module().Factory();
  // The table entry is a plain function pointer, so the object goes in as the first argument each
  // time.
  auto create = f->vtbl->createInstance;
  const vst3::FIDString cid = vst3::as_fid(kQuarrionCID);
  const vst3::FIDString iid = vst3::as_fid(vst3::IComponent_iid);
  EXPECT_EQ(create(f.get(), cid, iid, nullptr), vst3::kInvalidArgument);
  void* obj = f.get();
  EXPECT_EQ(create(f.get(), nullptr, iid, &obj), vst3::kInvalidArgument);
  EXPECT_EQ(obj, nullptr);
  // Set again before each refusal, because the previous one left it null.
  obj = f.get();
  EXPECT_EQ(create(f.get(), cid, nullptr, &obj), vst3::kInvalidArgument);
  EXPECT_EQ(obj, nullptr);

  vst3::TUID unknown = kQuarrionCID;
  // A single bit changed in the last byte: a lookup that compared only the start of the ID would
  // wrongly find the class.
  unknown[15] ^= 1;
  obj = f.get();
  EXPECT_EQ(create(f.get(), vst3::as_fid(unknown), iid, &obj), vst3::kNoInterface);
  EXPECT_EQ(obj, nullptr);

  // A known class asked for an interface it does not offer.
  obj = f.get();
  EXPECT_EQ(create(f.get(), cid, vst3::as_fid(vst3::IPluginFactory_iid), &obj), vst3::kNoInterface);
  EXPECT_EQ(obj, nullptr);
}

TEST(Factory, CreatesTheInstanceForEachOfItsMainInterfaces) {
  Ref<vst3::IPluginFactory> f = module().Factory();
  for (const vst3::TUID& iid : {vst3::FUnknown_iid, vst3::IComponent_iid, vst3::IAudioProcessor_iid,
                                vst3::IEditController_iid}) {
    // Declared inside the loop, so each pass releases its instance before the next one is created.
    Ref<vst3::FUnknown> obj;
    ASSERT_EQ(
        f->vtbl->createInstance(f.get(), vst3::as_fid(kQuarrionCID), vst3::as_fid(iid), obj.Out()),
        vst3::kResultOk);
    ASSERT_TRUE(obj);
    // The creation reference was dropped: the caller holds the only one.
    EXPECT_EQ(RefCountOf(obj.get()), 1u);
    Ref<vst3::IComponent> component = Query<vst3::IComponent>(obj.get());
    EXPECT_TRUE(component);
    // The query went through whichever face was created, yet the count seen on that face rose to
    // 2, so both share one count.
    EXPECT_EQ(RefCountOf(obj.get()), 2u);
  }
}

}  // namespace
