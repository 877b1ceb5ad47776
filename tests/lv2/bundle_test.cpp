// The bundle as hosts read it: the validator's verdict on its Turtle,
// lv2info's listing, and the ports and presets as lilv finds them.
#include <gtest/gtest.h>
#include <lv2/port-props/port-props.h>
#include <lv2/ui/ui.h>
#include <lv2/units/units.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "framework/lv2/turtle.h"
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
        "Symbol:      mode", "3.0 = \"Light Mid Only\"", "3.0 = \"6\"", "32.0 = \"64\"",
        "port-props#logarithmic", "Group:       https://maranthe.com/lv2/quarrion#crossover_group",
        "Designation: http://lv2plug.in/ns/ext/port-groups#left"}) {
    EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n" << r.out;
  }
}

// The URIs of every object of (subject, predicate) in the bundle's Turtle.
std::set<std::string> objects(const World& w, const std::string& subject, const char* predicate) {
  LilvNode* s = lilv_new_uri(w.get(), subject.c_str());
  LilvNode* p = lilv_new_uri(w.get(), predicate);
  // Hosts read a resource's data files only when they need them.
  lilv_world_load_resource(w.get(), s);
  std::set<std::string> out;
  LilvNodes* found = lilv_world_find_nodes(w.get(), s, p, nullptr);
  LILV_FOREACH(nodes, i, found) out.insert(lilv_node_as_string(lilv_nodes_get(found, i)));
  lilv_nodes_free(found);
  lilv_node_free(s);
  lilv_node_free(p);
  return out;
}

// Hosts that check the UI's required features before they load it (and
// Qtractor, which offers no ui:idleInterface) find only the parent window
// required; the idle interface is there as extension data for all of them.
TEST(LV2Bundle, TheUIRequiresOnlyAParentWindowAndOffersItsIdleInterface) {
  World w;
  ASSERT_NE(w.Plugin(), nullptr);
  const std::string ui = std::string(lv2host::kPluginURI) + "#ui";
  EXPECT_EQ(objects(w, ui, LV2_CORE__requiredFeature), std::set<std::string>{LV2_UI__parent});
  const std::set<std::string> optional = objects(w, ui, LV2_CORE__optionalFeature);
  EXPECT_TRUE(optional.contains(LV2_UI__idleInterface));
  EXPECT_TRUE(optional.contains(LV2_UI__resize));
  EXPECT_TRUE(objects(w, ui, LV2_CORE__extensionData).contains(LV2_UI__idleInterface));
}

// lv2core: an odd minor or micro version, or minor 0, is a development
// version that hosts hide; and there is no major version.
TEST(LV2Version, EveryProjectVersionIsAReleaseThatOutranksTheOnesBefore) {
  const char* ordered[] = {"0.1.0", "0.1.1", "0.2.0",  "1.0.0",   "1.0.1", "1.0.2", "1.1.0",
                           "1.2.3", "1.9.9", "1.10.0", "1.499.0", "2.0.0", "2.0.1", "10.0.0"};
  std::pair<int32_t, int32_t> last{-1, -1};
  for (const char* v : ordered) {
    SCOPED_TRACE(v);
    auto got = tessel::lv2::LV2VersionOf(v);
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_GT(got->first, 0);
    EXPECT_EQ(got->first % 2, 0);
    EXPECT_EQ(got->second % 2, 0);
    EXPECT_GT(*got, last);
    last = *got;
  }
  EXPECT_EQ(*tessel::lv2::LV2VersionOf("1.0.0"), std::make_pair(1000, 0));
  EXPECT_EQ(*tessel::lv2::LV2VersionOf("1.2.3"), std::make_pair(1004, 6));
  EXPECT_EQ(*tessel::lv2::LV2VersionOf("2.0.0"), std::make_pair(2000, 0));
  for (const char* bad :
       {"", "1", "1.0", "1.0.0.0", "1.0.x", "-1.0.0", "1.500.0", "1..0", "9999999.0.0"}) {
    auto got = tessel::lv2::LV2VersionOf(bad);
    EXPECT_FALSE(got) << bad;
    if (!got) {
      EXPECT_TRUE(got.error().Message().starts_with("lv2 version: ")) << bad;
    }
  }
}

// What hosts show beside the name, and the version lv2info reads.
TEST(LV2Bundle, ThePluginCarriesItsLicenceDescriptionAndAReleaseVersion) {
  World w;
  ASSERT_NE(w.Plugin(), nullptr);
  const std::string uri = lv2host::kPluginURI;
  EXPECT_EQ(objects(w, uri, "http://usefulinc.com/ns/doap#license"),
            std::set<std::string>{"http://opensource.org/licenses/mit"});
  const std::set<std::string> comment =
      objects(w, uri, "http://www.w3.org/2000/01/rdf-schema#comment");
  ASSERT_EQ(comment.size(), 1u);
  EXPECT_TRUE(comment.begin()->starts_with("A stereo bass enhancer")) << *comment.begin();
  // The release's own number (on its project), and the LV2 pair made of it.
  LilvNode* plugin = lilv_new_uri(w.get(), uri.c_str());
  LilvNode* release = lilv_new_uri(w.get(), "http://usefulinc.com/ns/doap#release");
  LilvNode* revision = lilv_new_uri(w.get(), "http://usefulinc.com/ns/doap#revision");
  LilvNode* project = lilv_new_uri(w.get(), LV2_CORE__project);
  LilvNode* p = lilv_world_get(w.get(), plugin, project, nullptr);
  ASSERT_NE(p, nullptr);
  LilvNode* r = lilv_world_get(w.get(), p, release, nullptr);
  ASSERT_NE(r, nullptr);
  LilvNode* v = lilv_world_get(w.get(), r, revision, nullptr);
  ASSERT_NE(v, nullptr);
  const std::string version = lilv_node_as_string(v);
  auto pair = tessel::lv2::LV2VersionOf(version);
  ASSERT_TRUE(pair) << version;
  const std::set<std::string> minor = objects(w, uri, LV2_CORE__minorVersion);
  const std::set<std::string> micro = objects(w, uri, LV2_CORE__microVersion);
  EXPECT_EQ(minor, std::set<std::string>{std::to_string(pair->first)});
  EXPECT_EQ(micro, std::set<std::string>{std::to_string(pair->second)});
  for (LilvNode* n : {plugin, release, revision, project, p, r, v}) lilv_node_free(n);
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
    {"split_order", 5, 1, 32, 3, "", false, true, true},
    {"divider", 6, 0, 100, 50, "pc", false, false, false},
    {"shape", 7, 0, 100, 50, "pc", false, false, false},
    {"threshold", 8, -60, 1, -20, "db", false, false, false},
    {"ratio", 9, 1, 1000, 6, "", true, false, false},
    {"attack", 10, 1, 1000000, 50, "#us", true, false, false},
    {"release", 11, 1, 10000, 50, "ms", true, false, false},
    {"compression_mix", 12, 0, 100, 50, "pc", false, false, false},
    {"balance", 13, -100, 100, 0, "pc", false, false, false},
    {"mode", 14, 0, 3, 3, "", false, true, true},
    // Port 15 is the enable switch.
    {"output", 16, -24, 24, 0, "db", false, false, false},
    {"harmonics", 17, 0, 100, 0, "pc", false, false, false},
    {"listen", 18, 0, 1, 0, "", false, true, true},
};

TEST(LV2Bundle, PortsCarryTheControlsSymbolsRangesUnitsAndProperties) {
  World w;
  ASSERT_NE(w.Plugin(), nullptr);
  // Four audio ports, eleven controls, the enable switch, Output, Harmonics,
  // Listen and the three meters' output ports; no selector, no latency port.
  EXPECT_EQ(w.PortCount(), 22u);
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

// Hosts group the ports as the VST 3 form's units group the parameters, and
// take the audio ports for one stereo input and output.
TEST(LV2Bundle, PortsSitInAStereoMainInputAndOutputAndTheFourControlGroups) {
  World w;
  ASSERT_NE(w.Plugin(), nullptr);
  const std::string uri = lv2host::kPluginURI;
  constexpr const char* pg = "http://lv2plug.in/ns/ext/port-groups#";
  auto first = [&](const std::string& subject, const std::string& predicate) {
    const std::set<std::string> all = objects(w, subject, predicate.c_str());
    EXPECT_LE(all.size(), 1u) << subject << " " << predicate;
    return all.empty() ? std::string() : *all.begin();
  };
  const std::string in = uri + "#in", out = uri + "#out";
  EXPECT_EQ(first(uri, std::string(pg) + "mainInput"), in);
  EXPECT_EQ(first(uri, std::string(pg) + "mainOutput"), out);
  EXPECT_EQ(first(out, std::string(pg) + "source"), in);
  EXPECT_EQ(
      objects(w, in, LILV_NS_RDF "type"),
      (std::set<std::string>{std::string(pg) + "StereoGroup", std::string(pg) + "InputGroup"}));
  EXPECT_EQ(
      objects(w, out, LILV_NS_RDF "type"),
      (std::set<std::string>{std::string(pg) + "StereoGroup", std::string(pg) + "OutputGroup"}));
  struct row {
    const char* port;
    const char* group;    // its label
    const char* channel;  // designation in it, "" none
  };
  const row rows[] = {
      {"in_left", "Stereo In", "left"},
      {"in_right", "Stereo In", "right"},
      {"out_left", "Stereo Out", "left"},
      {"out_right", "Stereo Out", "right"},
      {"split_frequency", "Crossover", ""},
      {"split_order", "Crossover", ""},
      {"divider", "Sub-octave", ""},
      {"shape", "Sub-octave", ""},
      {"threshold", "Compressor", ""},
      {"ratio", "Compressor", ""},
      {"attack", "Compressor", ""},
      {"release", "Compressor", ""},
      {"compression_mix", "Compressor", ""},
      {"balance", "Output", ""},
      {"mode", "Output", ""},
      {"enabled", "Output", ""},
  };
  LilvNode* group = lilv_new_uri(w.get(), (std::string(pg) + "group").c_str());
  LilvNode* designation = lilv_new_uri(w.get(), LV2_CORE__designation);
  std::set<std::string> symbols;
  for (const row& r : rows) {
    SCOPED_TRACE(r.port);
    const LilvPort* p =
        lilv_plugin_get_port_by_index(w.Plugin(), static_cast<uint32_t>(w.PortIndex(r.port)));
    ASSERT_NE(p, nullptr);
    LilvNodes* g = lilv_port_get_value(w.Plugin(), p, group);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(lilv_nodes_size(g), 1u);
    const std::string groupURI = lilv_node_as_uri(lilv_nodes_get_first(g));
    lilv_nodes_free(g);
    EXPECT_EQ(first(groupURI, LILV_NS_RDFS "label"), r.group);
    EXPECT_EQ(first(groupURI, LV2_CORE__name), r.group);
    symbols.insert(first(groupURI, LV2_CORE__symbol));
    LilvNodes* d = lilv_port_get_value(w.Plugin(), p, designation);
    const std::string got = d ? lilv_node_as_uri(lilv_nodes_get_first(d)) : "";
    lilv_nodes_free(d);
    if (std::string(r.port) == "enabled") {
      EXPECT_EQ(got, LV2_CORE__enabled);
    } else {
      EXPECT_EQ(got, *r.channel ? std::string(pg) + r.channel : "");
    }
  }
  // Group symbols share the ports' names: none is a port's.
  EXPECT_EQ(symbols, (std::set<std::string>{"in", "out", "crossover_group", "sub_octave_group",
                                            "compressor_group", "output_group"}));
  for (const std::string& s : symbols) EXPECT_EQ(w.PortIndex(s), -1) << s;
  lilv_node_free(group);
  lilv_node_free(designation);
}

// Split Order's port keeps the values sessions and presets hold (1 to 32);
// hosts that draw it themselves show the editor's numbers beside them.
TEST(LV2Bundle, SplitOrderShowsTheEditorsNumbersOnTheValuesSessionsHold) {
  World w;
  ASSERT_NE(w.Plugin(), nullptr);
  const LilvPort* p = lilv_plugin_get_port_by_index(w.Plugin(), 5);
  LilvScalePoints* points = lilv_port_get_scale_points(w.Plugin(), p);
  ASSERT_NE(points, nullptr);
  std::map<float, std::string> got;
  LILV_FOREACH(scale_points, i, points) {
    const LilvScalePoint* sp = lilv_scale_points_get(points, i);
    got[lilv_node_as_float(lilv_scale_point_get_value(sp))] =
        lilv_node_as_string(lilv_scale_point_get_label(sp));
  }
  lilv_scale_points_free(points);
  std::map<float, std::string> want;
  for (int v = 1; v <= 32; ++v) want[static_cast<float>(v)] = std::to_string(2 * v);
  EXPECT_EQ(got, want);
  // A continuous control has none; nor does a stepped one whose texts are
  // its values.
  for (uint32_t port : {4u, 6u, 13u}) {
    LilvScalePoints* none =
        lilv_port_get_scale_points(w.Plugin(), lilv_plugin_get_port_by_index(w.Plugin(), port));
    EXPECT_EQ(none, nullptr) << port;
    lilv_scale_points_free(none);
  }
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
    // The controls alone: the programs leave Bypass, Output, Harmonics and
    // Listen as they are, and so do the presets. (The presets once also set
    // the enable switch.)
    ASSERT_EQ(it->second.size(), 11u);
    EXPECT_FALSE(it->second.contains("enabled"));
    EXPECT_FALSE(it->second.contains("output"));
    EXPECT_FALSE(it->second.contains("harmonics"));
    EXPECT_FALSE(it->second.contains("listen"));
    for (int c = 0; c < quarrion::bass::kControlCount; ++c) {
      const float want = static_cast<float>(
          quarrion::bass::factoryValues[program * quarrion::bass::kControlCount + c]);
      EXPECT_EQ(it->second.at(kPorts[c].symbol), want) << kPorts[c].symbol;
    }
  }
}

}  // namespace
