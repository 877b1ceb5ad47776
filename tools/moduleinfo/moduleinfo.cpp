/*
 * Builds the JSON text for a loaded module in two passes. The first collects a record per class,
 * merging what the module loader already read with the richer data of IPluginFactory2 where the
 * factory offers it. The second prints the factory information and those records by hand, in a
 * fixed order, with strings from the module passed through the escaping function.
 */
#include "moduleinfo/moduleinfo.h"

#include <cstdio>
#include <sstream>
#include <vector>

#include "host/text.h"

namespace quarrion::moduleinfo {

namespace {

// Starts out with the factory's vendor and the fallback values; a successful getClassInfo2
// overwrites everything but `info`.
struct ClassRecord {
  host::ClassInfo info;
  std::string vendor;
  std::string version;
  std::string sdkVersion;
  std::string subCategories;
  uint32_t flags = 0;
};

// "A|B" gives two parts and "A|" gives "A" and an empty one. An empty string gives no parts at
// all, so the JSON list stays empty.
std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (!s.empty()) {
    const size_t bar = s.find('|', start);
    // Without a further bar, bar is npos and the count is huge; substr cuts it to the rest of the
    // string.
    parts.push_back(s.substr(start, bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return parts;
}

const char* boolean(bool b) { return b ? "true" : "false"; }

}  // namespace

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and land in the control
  // character branch; they are copied as they are.
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04X", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

tessel::Result<std::string> Describe(const host::Module& module, const Fallback& fallback) {
  const host::FactoryInfo& f = module.factoryInfo();
  vst3::IPluginFactory* factory = module.factory();
  vst3::IPluginFactory2* factory2 = nullptr;
  void* obj = nullptr;
  // A successful query hands over a reference, which is released once the class records are
  // filled. Failure is normal for a plain factory and leaves factory2 null.
  if (factory->vtbl->queryInterface(factory, vst3::IPluginFactory2::iid.data(), &obj) ==
      vst3::kResultOk) {
    factory2 = static_cast<vst3::IPluginFactory2*>(obj);
  }

  std::vector<ClassRecord> classes;
  for (size_t i = 0; i < module.classes().size(); ++i) {
    ClassRecord r{module.classes()[i],    f.vendor, fallback.version, vst3::kSdkVersionString,
                  fallback.subCategories, 0};
    vst3::PClassInfo2 c2{};
    if (factory2 != nullptr &&
        factory2->vtbl->getClassInfo2(factory2, static_cast<int32_t>(i), &c2) == vst3::kResultOk) {
      r.vendor = host::FromField(c2.vendor, sizeof c2.vendor);
      r.version = host::FromField(c2.version, sizeof c2.version);
      r.sdkVersion = host::FromField(c2.sdkVersion, sizeof c2.sdkVersion);
      r.subCategories = host::FromField(c2.subCategories, sizeof c2.subCategories);
      r.flags = c2.classFlags;
    }
    classes.push_back(std::move(r));
  }
  if (factory2 != nullptr) factory2->vtbl->release(factory2);

  std::ostringstream j;
  j << "{\n";
  j << "  \"Name\": " << JsonString(module.name()) << ",\n";
  // The module's version comes from the caller even when the classes report their own.
  j << "  \"Version\": " << JsonString(fallback.version) << ",\n";
  j << "  \"Factory Info\": {\n";
  j << "    \"Vendor\": " << JsonString(f.vendor) << ",\n";
  j << "    \"URL\": " << JsonString(f.url) << ",\n";
  j << "    \"E-Mail\": " << JsonString(f.email) << ",\n";
  j << "    \"Flags\": {\n";
  j << "      \"Unicode\": " << boolean(f.flags & vst3::PFactoryInfo::kUnicode) << ",\n";
  j << "      \"Classes Discardable\": "
    << boolean(f.flags & vst3::PFactoryInfo::kClassesDiscardable) << ",\n";
  j << "      \"Component Non Discardable\": "
    << boolean(f.flags & vst3::PFactoryInfo::kComponentNonDiscardable) << "\n";
  j << "    }\n";
  j << "  },\n";
  j << "  \"Compatibility\": [],\n";
  j << "  \"Classes\": [";
  for (size_t i = 0; i < classes.size(); ++i) {
    const ClassRecord& c = classes[i];
    // The separator goes before each entry, so no comma trails the last one, which JSON would not
    // accept.
    j << (i == 0 ? "\n" : ",\n");
    j << "    {\n";
    j << "      \"CID\": " << JsonString(host::HexID(c.info.cid)) << ",\n";
    j << "      \"Category\": " << JsonString(c.info.category) << ",\n";
    j << "      \"Name\": " << JsonString(c.info.name) << ",\n";
    j << "      \"Vendor\": " << JsonString(c.vendor) << ",\n";
    j << "      \"Version\": " << JsonString(c.version) << ",\n";
    j << "      \"SDKVersion\": " << JsonString(c.sdkVersion) << ",\n";
    j << "      \"Sub Categories\": [";
    const std::vector<std::string> subs = split(c.subCategories);
    for (size_t k = 0; k < subs.size(); ++k) j << (k == 0 ? "" : ", ") << JsonString(subs[k]);
    j << "],\n";
    j << "      \"Class Flags\": " << c.flags << ",\n";
    j << "      \"Cardinality\": " << c.info.cardinality << ",\n";
    j << "      \"Snapshots\": []\n";
    j << "    }";
  }
  // With no classes the bracket closes on the same line, giving "[]".
  j << (classes.empty() ? "]\n" : "\n  ]\n");
  j << "}\n";
  return j.str();
}

}  // namespace quarrion::moduleinfo
