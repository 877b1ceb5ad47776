// The bundle as hosts read it: the validator's verdict on its Turtle,
// lv2info's listing, and the ports and presets as lilv finds them.
#include <gtest/gtest.h>
#include <lv2/port-props/port-props.h>
#include <lv2/units/units.h>

#include <cmath>
#include <filesystem>

#include "lv2/support/lilv_host.h"
#include "plugins/bass/quarrion/parameters.h"
#include "tools/run.h"

namespace {

using lv2host::World;

std::vector<std::string> turtleFiles() {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(lv2host::BundlePath()))
    if (e.path().extension() == ".ttl") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(LV2Bundle, ValidatorFindsNoErrorAndNoWarning) {
  const std::vector<std::string> files = turtleFiles();
  ASSERT_GE(files.size(), 3u);  // manifest, description, presets
  const toolstest::Outcome r = toolstest::Execute("/usr/bin/lv2_validate", files);
  const std::string all = r.out + r.err;
  EXPECT_EQ(r.exitCode, 0) << all;
  EXPECT_NE(all.find("Found 0 errors"), std::string::npos) << all;
  EXPECT_EQ(all.find("warning"), std::string::npos) << all;
  EXPECT_EQ(all.find("error:"), std::string::npos) << all;
}

TEST(LV2Bundle, Lv2infoListsPortsPresetsAndTheUI) {
  // The bundle's folder first, and the specifications for the class names.
  const std::string path =
      std::filesystem::path(lv2host::BundlePath()).parent_path().string() + ":/usr/lib/lv2";
  setenv("LV2_PATH", path.c_str(), 1);
  const toolstest::Outcome r = toolstest::Execute("/usr/bin/lv2info", {lv2host::kPluginURI});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* want :
       {"Name:              Quarrion", "Class:             Compressor Plugin",
        "Author:            Maranthe", "https://maranthe.com/lv2/quarrion#ui",
        "http://lv2plug.in/ns/extensions/ui#X11UI", "Has latency:       no", "Default",
        "Crossover Only", "Try this", "Mid only", "Symbol:      split_frequency",
        "Symbol:      mode", "3.0 = \"Light Mid Only\"", "port-props#logarithmic"}) {
    EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n" << r.out;
  }
}

// Sessions store port symbols: these must never change.
struct portRow {
  const char* symbol;
  uint32_t index;
  float min, max, def;
  const char* unit;  // units ontology suffix, "#us" for the bundle's own, "" none
  bool logarithmic, integer, enumeration;
};

const portRow kPorts[] = {
    {"split_frequency", 4, 20, 20000, 70, "hz", true, false, false},
    {"split_order", 5, 1, 32, 3, "", false, true, false},
    {"divider", 6, 0, 100, 50, "pc", false, false, false},
    {"shape", 7, 0, 100, 50, "pc", false, false, false},
    {"threshold", 8, -60, 1, -20, "db", false, false, false},
    {"ratio", 9, 1, 1000, 6, "", true, false, false},
    {"attack", 10, 1, 1000000, 50, "#us", true, false, false},
    {"release", 11, 1, 10000, 50, "ms", true, false, false},
    {"compression_mix", 12, 0, 100, 50, "pc", false, false, false},
    {"balance", 13, -100, 100, 0, "pc", false, false, false},
    {"mode", 14, 0, 3, 3, "", false, true, true},
};

TEST(LV2Bundle, PortsCarryTheControlsSymbolsRangesUnitsAndProperties) {
  World w;
  ASSERT_NE(w.Plugin(), nullptr);
  // Four audio ports, eleven controls, the enable switch and the three
  // meters' output ports; no selector, no latency port.
  EXPECT_EQ(w.PortCount(), 19u);
  const char* audio[] = {"in_left", "in_right", "out_left", "out_right"};
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(w.PortIndex(audio[i]), static_cast<int>(i));
  LilvWorld* lw = w.get();
  LilvNode* unit = lilv_new_uri(lw, LV2_UNITS__unit);
  LilvNode* logarithmic = lilv_new_uri(lw, LV2_PORT_PROPS__logarithmic);
  LilvNode* integer = lilv_new_uri(lw, LV2_CORE__integer);
  LilvNode* enumeration = lilv_new_uri(lw, LV2_CORE__enumeration);
  for (const portRow& row : kPorts) {
    SCOPED_TRACE(row.symbol);
    ASSERT_EQ(w.PortIndex(row.symbol), static_cast<int>(row.index));
    const LilvPort* p = lilv_plugin_get_port_by_index(w.Plugin(), row.index);
    LilvNode *def, *min, *max;
    lilv_port_get_range(w.Plugin(), p, &def, &min, &max);
    EXPECT_EQ(lilv_node_as_float(min), row.min);
    EXPECT_EQ(lilv_node_as_float(max), row.max);
    EXPECT_EQ(lilv_node_as_float(def), row.def);
    lilv_node_free(def);
    lilv_node_free(min);
    lilv_node_free(max);
    LilvNodes* units = lilv_port_get_value(w.Plugin(), p, unit);
    std::string got = units ? lilv_node_as_uri(lilv_nodes_get_first(units)) : "";
    lilv_nodes_free(units);
    const std::string want = std::string(row.unit).empty() ? ""
                             : row.unit[0] == '#' ? std::string(lv2host::kPluginURI) + row.unit
                                                  : std::string(LV2_UNITS_PREFIX) + row.unit;
    EXPECT_EQ(got, want);
    EXPECT_EQ(lilv_port_has_property(w.Plugin(), p, logarithmic), row.logarithmic);
    EXPECT_EQ(lilv_port_has_property(w.Plugin(), p, integer), row.integer);
    EXPECT_EQ(lilv_port_has_property(w.Plugin(), p, enumeration), row.enumeration);
  }
  // Bypass is the host's enable switch: 1 processes, 0 bypasses.
  {
    ASSERT_EQ(w.PortIndex("enabled"), 15);
    const LilvPort* p = lilv_plugin_get_port_by_index(w.Plugin(), 15);
    LilvNode* enabled = lilv_new_uri(lw, LV2_CORE__enabled);
    LilvNode* designation = lilv_new_uri(lw, LV2_CORE__designation);
    LilvNodes* d = lilv_port_get_value(w.Plugin(), p, designation);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(lilv_node_equals(lilv_nodes_get_first(d), enabled));
    EXPECT_EQ(w.Defaults()[15], 1.0f);
    lilv_nodes_free(d);
    lilv_node_free(enabled);
    lilv_node_free(designation);
  }
  // The bundle's own unit for Attack: microseconds, a thousandth of units:ms.
  LilvNode* us = lilv_new_uri(lw, (std::string(lv2host::kPluginURI) + "#us").c_str());
  LilvNode* symbol = lilv_new_uri(lw, LV2_UNITS__symbol);
  LilvNode* s = lilv_world_get(lw, us, symbol, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(lilv_node_as_string(s), "\u00b5s");
  for (LilvNode* n : {unit, logarithmic, integer, enumeration, us, symbol, s}) lilv_node_free(n);
}

TEST(LV2Bundle, PresetsHoldTheFactoryProgramsValues) {
  World w;
  ASSERT_NE(w.Plugin(), nullptr);
  lv2host::URIDMap map;
  const auto presets = w.Presets(map);
  const char* names[] = {"Default", "Crossover Only", "Try this", "Mid only"};
  ASSERT_EQ(presets.size(), 4u);
  for (int program = 0; program < 4; ++program) {
    SCOPED_TRACE(names[program]);
    auto it = presets.find(names[program]);
    ASSERT_NE(it, presets.end());
    ASSERT_EQ(it->second.size(), 12u);
    EXPECT_EQ(it->second.at("enabled"), 1.0f);
    for (int c = 0; c < quarrion::bass::kControlCount; ++c) {
      const float want = static_cast<float>(
          quarrion::bass::factoryValues[program * quarrion::bass::kControlCount + c]);
      EXPECT_EQ(it->second.at(kPorts[c].symbol), want) << kPorts[c].symbol;
    }
  }
}

}  // namespace
