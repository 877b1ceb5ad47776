/*
 * Writes a bundle's Turtle text by creating each class's processor and reading its port layout,
 * parameters, programs and editor support. DescribeBundle drives the work: for each class it adds
 * entries to one shared manifest, builds a description from the port and group helpers, and adds a
 * presets file when there are programs. The helpers return plain text, so the callers own the
 * separators and the closing " ." of each statement. Ports, groups and presets all name things by
 * the symbols and URIs of the same layout, which is what ties the statements together. WriteBundle
 * puts the finished texts on disk only once all of them have been built.
 */
#include "framework/lv2/turtle.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>

#include "framework/lv2/ports.h"
#include "framework/lv2/served.h"
#include "framework/param/flags.h"
#include "framework/param/parameter.h"
#include "framework/plugin/processor.h"

namespace tessel::lv2 {

namespace {

constexpr const char* kPrefixes =
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n"
    "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "\n";

// A Turtle decimal of a float port value: the shortest digits that give the
// float back, always with a point.
std::string number(float v) {
  // In fixed notation the largest float has 39 digits before the point, and the smallest ones need
  // some 50 characters, so 64 hold any finite value.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  std::string s(buf, r.ptr);
  // 20 comes out as "20", which Turtle would read as an integer; it becomes "20.0". A value such
  // as 0.5 already has its point and stays as it is.
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    // A quote or a backslash would end or alter the Turtle string, so each gets a backslash in
    // front. A raw line break is not allowed in a string between single quote marks and is written
    // as the two characters \n.
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// Built by appending: g++ 12's optimiser warns falsely (-Wrestrict) about
// "<" + std::string(...).
std::string iri(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.append("<").append(s).append(">");
  return out;
}

// The units ontology's unit for a parameter's unit text; "#us" stands for
// the bundle's own microsecond unit. Empty: none.
std::string unitOf(std::string_view unit) {
  // The match is exact, case included. A unit that is not listed here gives the empty string, and
  // the port is then written without a unit.
  if (unit == "Hz") return "units:hz";
  if (unit == "kHz") return "units:khz";
  if (unit == "dB") return "units:db";
  if (unit == "%") return "units:pc";
  if (unit == "ms") return "units:ms";
  if (unit == "s") return "units:s";
  if (unit == "\u00b5s" || unit == "us") return "#us";
  return "";
}

// The closest plug-in class of a category such as "Fx|Dynamics".
std::string classOf(std::string_view category) {
  struct entry {
    std::string_view word, cls;
  };
  static constexpr entry table[] = {
      {"Dynamics", "lv2:CompressorPlugin"},  {"EQ", "lv2:EQPlugin"},
      {"Filter", "lv2:FilterPlugin"},        {"Reverb", "lv2:ReverbPlugin"},
      {"Delay", "lv2:DelayPlugin"},          {"Distortion", "lv2:DistortionPlugin"},
      {"Modulation", "lv2:ModulatorPlugin"}, {"Instrument", "lv2:InstrumentPlugin"},
  };
  // The first row whose word occurs anywhere in the category wins, so the order of the table
  // matters: "Fx|EQ|Dynamics" gives lv2:CompressorPlugin, because Dynamics stands before EQ. The
  // search is case-sensitive.
  for (const entry& e : table)
    if (category.find(e.word) != std::string_view::npos) return std::string(e.cls);
  return "";
}

// A stepped control with more steps than this gets no scale points.
constexpr int32_t kMostScalePoints = 128;

// Whether a stepped control's port gets its texts as scale points on an
// enumeration: a list does, and so does one whose texts are not its port
// values (Split Order shows twice its value), so that hosts that draw the
// control themselves show the editor's numbers while the values that
// sessions and presets hold stay as they are.
bool labelled(const ControlPort& c) {
  const param::Parameter& p = *c.param;
  // This also keeps the division by StepCount below from dividing by zero. The enabled port has
  // its fixed 0 and 1 and needs no labels.
  if (p.StepCount <= 0 || c.enabled) return false;
  // Tested before the limit on steps, so a list gets its scale points however long it is.
  if ((p.Flags & param::IsList) != 0) return true;
  if (p.StepCount > kMostScalePoints) return false;
  for (int32_t i = 0; i <= p.StepCount; ++i) {
    const double n = static_cast<double>(i) / p.StepCount;
    const std::string text = p.FormatValue(n);
    double shown = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), shown);
    // The whole text must be a number equal to the port value. With a port value of 2, the text
    // "2" passes, while "4", "2x" and "Off" each make the port labelled; a single such step is
    // enough.
    if (ec != std::errc() || end != text.data() + text.size() ||
        shown != static_cast<double>(PortValue(c, n)))
      return true;
  }
  return false;
}

std::string groupURI(const std::string& uri, const PortLayout& layout, int group) {
  // The group index must not be -1; the callers test for that before they call. The URI ends in
  // the group's symbol, as groups() writes it for the group itself, so the two must stay alike.
  return iri(uri + "#" + layout.groups[static_cast<std::size_t>(group)].symbol);
}

// Returns one port as a blank node without a separator after it; DescribeBundle adds the comma or
// the full stop. Each property line ends in " ;\n", and the last of these is cut off at the end,
// so optional lines can be added anywhere before that without regard to which comes last.
std::string controlPort(const ControlPort& c, const std::string& uri, const PortLayout& layout) {
  const param::Parameter& p = *c.param;
  std::string s = "    [\n";
  s += c.output ? "      a lv2:OutputPort , lv2:ControlPort ;\n"
                : "      a lv2:InputPort , lv2:ControlPort ;\n";
  s += "      lv2:index " + std::to_string(c.index) + " ;\n";
  s += "      lv2:symbol " + quoted(c.symbol) + " ;\n";
  if (c.group >= 0) s += "      pg:group " + groupURI(uri, layout, c.group) + " ;\n";
  // The host's enable switch reads the other way round from a bypass: name
  // it for what 1 means.
  s += "      lv2:name " + quoted(c.enabled ? "Enabled" : p.Name) + " ;\n";
  // LV2 limits a short name to 16 characters; size() counts bytes, so a name with multi-byte
  // characters reaches the limit sooner. A short name equal to the full one would add nothing.
  if (!c.enabled && !p.ShortName.empty() && p.ShortName.size() <= 16 && p.ShortName != p.Name)
    s += "      lv2:shortName " + quoted(p.ShortName) + " ;\n";
  // The enabled port is finished here with a fixed range of 0 to 1, since the parameter's own
  // range, unit and steps describe the bypass. Its default goes through PortValue, which inverts
  // it: a bypass that is off by default (0) is written as 1.0.
  if (c.enabled) {
    s += "      lv2:designation lv2:enabled ;\n";
    s += "      lv2:default " + number(PortValue(c, p.DefaultValue)) + " ;\n";
    s += "      lv2:minimum 0.0 ;\n      lv2:maximum 1.0 ;\n";
    s += "      lv2:portProperty lv2:integer , lv2:toggled\n    ]";
    return s;
  }
  s += "      lv2:default " + number(PortValue(c, p.DefaultValue)) + " ;\n";
  s += "      lv2:minimum " + number(static_cast<float>(p.Min)) + " ;\n";
  s += "      lv2:maximum " + number(static_cast<float>(p.Max)) + " ;\n";
  const std::string unit = unitOf(p.Unit);
  // The marker turns into a full URI under the plug-in's own. The unit it names is defined by
  // DescribeBundle, which must use the same "#us" ending and the same test on the parameter's
  // unit.
  if (unit == "#us") {
    s += "      units:unit " + iri(uri + "#us") + " ;\n";
  } else if (!unit.empty()) {
    s += "      units:unit " + unit + " ;\n";
  }
  std::vector<std::string> props;
  if (p.StepCount > 0) props.push_back("lv2:integer");
  // Kept in a variable because the enumeration property and the scale points must appear together
  // or not at all.
  const bool points = labelled(c);
  if (points) props.push_back("lv2:enumeration");
  if (p.IsLogarithmic()) props.push_back("pprop:logarithmic");
  if (!props.empty()) {
    s += "      lv2:portProperty ";
    for (std::size_t i = 0; i < props.size(); ++i) s += (i ? " , " : "") + props[i];
    s += " ;\n";
  }
  if (points) {
    s += "      lv2:scalePoint ";
    // Both ends are included: a StepCount of 3 gives four points, at the normalized values 0, 1/3,
    // 2/3 and 1. Each label is the editor's text and each value what the port carries for that
    // step.
    for (int32_t i = 0; i <= p.StepCount; ++i) {
      const double n = static_cast<double>(i) / p.StepCount;
      s += std::string(i ? " , " : "") + "[\n        rdfs:label " + quoted(p.FormatValue(n)) +
           " ;\n        rdf:value " + number(PortValue(c, n)) + "\n      ]";
    }
    s += " ;\n";
  }
  // Drop the last " ;\n".
  s.resize(s.size() - 3);
  return s + "\n    ]";
}

std::string audioPort(const AudioPort& a, const std::string& uri, const PortLayout& layout) {
  std::string s = "    [\n";
  s += a.input ? "      a lv2:InputPort , lv2:AudioPort ;\n"
               : "      a lv2:OutputPort , lv2:AudioPort ;\n";
  s += "      lv2:index " + std::to_string(a.index) + " ;\n";
  s += "      lv2:symbol " + quoted(a.symbol) + " ;\n";
  // A bus that is neither mono nor stereo has no group, and so no channel name to write as a
  // designation.
  if (a.group >= 0) {
    s += "      pg:group " + groupURI(uri, layout, a.group) + " ;\n";
    s += "      lv2:designation pg:" + a.channel + " ;\n";
  }
  s += "      lv2:name " + quoted(a.name) + "\n    ]";
  return s;
}

// The port groups' own descriptions. Hosts name a group by its label; a
// main output comes from the main input.
std::string groups(const PortLayout& layout, const std::string& uri) {
  std::string s;
  // Found in a pass of its own, since a main output's pg:source needs it whatever the order of the
  // groups. It stays -1 when the main input has no group, and pg:source is then left out.
  int mainInput = -1;
  for (std::size_t i = 0; i < layout.groups.size(); ++i)
    if (layout.groups[i].kind != PortGroup::Controls && layout.groups[i].input &&
        layout.groups[i].main)
      mainInput = static_cast<int>(i);
  for (std::size_t i = 0; i < layout.groups.size(); ++i) {
    const PortGroup& g = layout.groups[i];
    // Appended piecewise: g++ 12's Release build warns falsely (-Wrestrict)
    // about "literal" + std::string.
    s += '\n';
    s += iri(uri + "#" + g.symbol);
    s += "\n    a ";
    if (g.kind == PortGroup::Controls) {
      // Input controls alone, output controls alone, or both.
      bool in = false, out = false;
      // The group itself doesn't store a direction for controls, so it is read from the member
      // ports. A group without any would come out as an output group; the layout lists only
      // parameter groups that have a port.
      for (const ControlPort& c : layout.controls) {
        if (c.group != static_cast<int>(i)) continue;
        (c.output ? out : in) = true;
      }
      s += in && out ? "pg:Group" : in ? "pg:InputGroup" : "pg:OutputGroup";
    } else {
      s += std::string(g.kind == PortGroup::Stereo ? "pg:StereoGroup" : "pg:MonoGroup") +
           (g.input ? " , pg:InputGroup" : " , pg:OutputGroup");
    }
    s += " ;\n    lv2:symbol " + quoted(g.symbol) + " ;\n    lv2:name " + quoted(g.name) +
         " ;\n    rdfs:label " + quoted(g.name);
    // The channels in order, as the group's class has them (Ardour reads
    // them from the group itself).
    if (g.kind == PortGroup::Stereo)
      s += " ;\n    pg:element [\n        lv2:index 0 ;\n        lv2:designation pg:left\n    ] , "
           "[\n        lv2:index 1 ;\n        lv2:designation pg:right\n    ]";
    if (g.kind == PortGroup::Mono)
      s += " ;\n    pg:element [\n        lv2:index 0 ;\n        lv2:designation pg:center\n    ]";
    if (g.kind != PortGroup::Controls && !g.input && g.main && mainInput >= 0)
      s += " ;\n    pg:source " + groupURI(uri, layout, mainInput);
    s += " .\n";
  }
  return s;
}

// A program's result as plain copies, so that it outlives the processor it was read from.
struct preset {
  std::string name;
  std::string uri;
  // (symbol, value) of every input control port the programs set.
  std::vector<std::pair<std::string, float>> values;
};

// The factory programs, each applied to a processor of its own.
Result<std::vector<preset>> presetsOf(const ServedClass& cls) {
  std::vector<preset> out;
  // This processor only tells whether there are programs and what they are called. Without the
  // interface the result is an empty list, not an error.
  std::unique_ptr<plugin::Processor> probe = cls.plugin->CreateProcessor();
  auto* programs = dynamic_cast<plugin::FactoryProgramProvider*>(probe.get());
  if (programs == nullptr) return out;
  const plugin::FactoryProgramList list = programs->FactoryPrograms();
  for (std::size_t i = 0; i < list.Names.size(); ++i) {
    // A new processor for each program keeps the values of one from showing up in the next: a
    // parameter that a program leaves alone is stored at its default.
    std::unique_ptr<plugin::Processor> p = cls.plugin->CreateProcessor();
    auto* prog = dynamic_cast<plugin::FactoryProgramProvider*>(p.get());
    if (prog == nullptr) return Fail(Error::New("programs differ between processors"));
    prog->ApplyFactoryProgram(static_cast<int32_t>(i));
    // The layout points at the parameters of p, so p has to stay alive until the loop below has
    // read them.
    Result<PortLayout> layout = LayoutOf(*p);
    if (!layout) return Fail(layout.error());
    preset ps{list.Names[i], PresetURI(cls.uri, list.Names[i]), {}};
    for (const ControlPort& c : layout->controls) {
      // Read-only parameters are written by the plug-in and can't be set by a preset. Parameters
      // flagged as outside the programs are left out, so loading a preset leaves them as they are.
      if (c.output || (c.param->Flags & param::IsOutsidePrograms) != 0) continue;
      ps.values.emplace_back(c.symbol, PortValue(c, c.param->GetNormalized()));
    }
    out.push_back(std::move(ps));
  }
  return out;
}

}  // namespace

Result<std::pair<int32_t, int32_t>> LV2VersionOf(std::string_view version) {
  int64_t parts[3] = {0, 0, 0};
  const char* at = version.data();
  const char* end = version.data() + version.size();
  for (int i = 0; i < 3; ++i) {
    auto [next, ec] = std::from_chars(at, end, parts[i]);
    // The form is strict: a dot must follow each of the first two numbers and nothing may follow
    // the third. "1.2" and "1.2.3-beta" both fail, as does a number too large for 64 bits.
    if (ec != std::errc() || parts[i] < 0 || (i < 2 && (next == end || *next != '.')) ||
        (i == 2 && next != end))
      return Fail(Error::New("lv2 version: " + std::string(version) + " is not major.minor.patch"));
    at = next + 1;
  }
  // Twice 499 is 998, still below the 1000 that a major version adds. With 500, "1.500.0" would
  // give 2000, the same as "2.0.0", and the order of versions would be lost.
  if (parts[1] > 499)
    return Fail(Error::New("lv2 version: minor version of " + std::string(version) + " past 499"));
  const int64_t minor = 1000 * parts[0] + 2 * parts[1], micro = 2 * parts[2];
  if (minor > INT32_MAX || micro > INT32_MAX)
    return Fail(Error::New("lv2 version: " + std::string(version) + " too large"));
  return std::pair<int32_t, int32_t>{static_cast<int32_t>(minor), static_cast<int32_t>(micro)};
}

// Any class that fails ends the whole call with an error that names the class, so there is never a
// partial list of files.
Result<std::vector<TurtleFile>> DescribeBundle(const product::Product& product,
                                               const std::string& binary) {
  std::vector<TurtleFile> files;
  std::string manifest = kPrefixes;
  for (const ServedClass& cls : ClassesOf(product)) {
    // This processor has to live to the end of the loop body: the layout's control ports point at
    // its parameters, and their names, ranges and texts are read from there.
    std::unique_ptr<plugin::Processor> p = cls.plugin->CreateProcessor();
    if (!p) return Fail(Error::New("lv2 bundle: " + cls.info.Name + ": no processor"));
    Result<PortLayout> layout = LayoutOf(*p);
    if (!layout) return Fail(Wrap("lv2 bundle: " + cls.info.Name, layout.error()));
    Result<std::vector<preset>> presets = presetsOf(cls);
    if (!presets) return Fail(Wrap("lv2 bundle: " + cls.info.Name, presets.error()));
    const bool editor = dynamic_cast<plugin::EditorProvider*>(p.get()) != nullptr;
    // SymbolOf leaves only lower-case letters, digits and '_', so the name works both as a file
    // name and unescaped inside <...>: "My Gain" gives "my_gain.ttl" and "my_gain_presets.ttl".
    const std::string file = SymbolOf(cls.info.Name) + ".ttl";
    const std::string presetFile = SymbolOf(cls.info.Name) + "_presets.ttl";

    Result<std::pair<int32_t, int32_t>> version = LV2VersionOf(cls.info.Version);
    if (!version) return Fail(Wrap("lv2 bundle: " + cls.info.Name, version.error()));
    const auto [minor, microVersion] = *version;
    // The version in the manifest too: hosts that find several bundles of the
    // plug-in load the newest by it.
    const std::string versions = "    lv2:minorVersion " + std::to_string(minor) +
                                 " ;\n    lv2:microVersion " + std::to_string(microVersion) +
                                 " ;\n";
    manifest += iri(cls.uri) + "\n    a lv2:Plugin ;\n    lv2:binary " + iri(binary) + " ;\n" +
                versions + "    rdfs:seeAlso " + iri(file) + " .\n\n";
    if (editor) {
      manifest += iri(cls.uiURI) + "\n    a ui:X11UI ;\n    lv2:binary " + iri(binary) +
                  " ;\n    rdfs:seeAlso " + iri(file) + " .\n\n";
    }
    // These entries let a host find a preset before it loads the presets file. They come from the
    // same list as that file, so each seeAlso has a file to lead to.
    for (const preset& ps : *presets) {
      manifest += iri(ps.uri) + "\n    a pset:Preset ;\n    lv2:appliesTo " + iri(cls.uri) +
                  " ;\n    rdfs:seeAlso " + iri(presetFile) + " .\n\n";
    }

    std::string t = kPrefixes;
    bool micro = false;
    // One definition serves all the controls in microseconds, and it is left out when there are
    // none. Its factor of 0.001 turns 500 µs into 0.5 ms.
    for (const ControlPort& c : layout->controls) micro = micro || unitOf(c.param->Unit) == "#us";
    if (micro) {
      t += iri(cls.uri + "#us") +
           "\n    a units:Unit ;\n    rdfs:label \"microseconds\" ;\n"
           "    units:symbol \"\u00b5s\" ;\n    units:render \"%f \u00b5s\" ;\n"
           "    units:conversion [\n        units:factor 0.001 ;\n        units:to units:ms\n"
           "    ] .\n\n";
    }
    // The maker belongs to the project the plug-in is part of.
    t += iri(cls.uri + "#project") + "\n    a doap:Project ;\n    doap:name " +
         quoted(cls.info.Name) + " ;\n";
    t += "    doap:maintainer [\n        foaf:name " + quoted(cls.info.Vendor);
    if (!product.Factory.URL.empty()) t += " ;\n        foaf:homepage " + iri(product.Factory.URL);
    // The release's own version number, which the plug-in's LV2 pair
    // encodes.
    t += "\n    ] ;\n    doap:release [\n        doap:revision " + quoted(cls.info.Version) +
         "\n    ] .\n\n";
    t += iri(cls.uri) + "\n    a lv2:Plugin";
    // A category without a match leaves the plain lv2:Plugin type, which is written in either
    // case.
    const std::string c = classOf(cls.info.Category);
    if (!c.empty()) t += " , " + c;
    t += " ;\n    doap:name " + quoted(cls.info.Name) + " ;\n";
    if (!cls.info.Description.empty())
      t += "    rdfs:comment " + quoted(cls.info.Description) + " ;\n";
    if (!cls.info.License.empty()) t += "    doap:license " + iri(cls.info.License) + " ;\n";
    t += "    lv2:project " + iri(cls.uri + "#project") + " ;\n";
    t += versions;
    t += "    lv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options , log:log ,\n"
         "        bufsz:boundedBlockLength ;\n";
    t += "    opts:supportedOption bufsz:maxBlockLength , bufsz:nominalBlockLength ;\n";
    // Only mono and stereo buses have a group, so a main bus with more channels gets no
    // pg:mainInput or pg:mainOutput line.
    for (const PortGroup& g : layout->groups) {
      if (g.kind == PortGroup::Controls || !g.main) continue;
      t += std::string(g.input ? "    pg:mainInput " : "    pg:mainOutput ") +
           iri(cls.uri + "#" + g.symbol) + " ;\n";
    }
    if (editor) t += "    ui:ui " + iri(cls.uiURI) + " ;\n";
    t += "    lv2:port\n";
    // The ports are collected first so that the separators can be placed by position: commas
    // between them and a full stop after the last. That stop ends the plug-in's whole statement,
    // so further plug-in properties belong above lv2:port, and the groups, subjects of their own,
    // come after it.
    std::vector<std::string> ports;
    for (const AudioPort& a : layout->audio) ports.push_back(audioPort(a, cls.uri, *layout));
    for (const ControlPort& cp : layout->controls)
      ports.push_back(controlPort(cp, cls.uri, *layout));
    if (layout->latency) {
      ports.push_back("    [\n      a lv2:OutputPort , lv2:ControlPort ;\n      lv2:index " +
                      std::to_string(*layout->latency) +
                      " ;\n      lv2:symbol \"latency\" ;\n      lv2:name \"Latency\" ;\n"
                      "      lv2:designation lv2:latency ;\n"
                      "      lv2:portProperty lv2:reportsLatency , lv2:integer\n    ]");
    }
    for (std::size_t i = 0; i < ports.size(); ++i)
      t += ports[i] + (i + 1 < ports.size() ? " ,\n" : " .\n");
    t += groups(*layout, cls.uri);

    if (editor) {
      t += "\n" + iri(cls.uiURI) + "\n    a ui:X11UI ;\n    lv2:binary " + iri(binary) + " ;\n";
      // Hosts that fetch the idle interface without offering the feature
      // (Qtractor) get the editor too.
      t += "    lv2:requiredFeature ui:parent ;\n";
      t += "    lv2:optionalFeature ui:idleInterface , ui:resize , ui:touch , urid:map ,\n"
           "        opts:options ;\n";
      t += "    lv2:extensionData ui:idleInterface , ui:resize , opts:interface ;\n";
      t += "    opts:supportedOption ui:scaleFactor";
      // Every control port is listed, outputs included, so the host reports changes of read-only
      // values to the editor as well. The latency port is not among the controls and is not
      // reported.
      for (const ControlPort& cp : layout->controls) {
        t += " ;\n    ui:portNotification [\n        ui:plugin " + iri(cls.uri) +
             " ;\n        lv2:symbol " + quoted(cp.symbol) +
             " ;\n        ui:protocol ui:floatProtocol\n    ]";
      }
      t += " .\n";
    }
    files.push_back({file, t});

    // Without programs there is no presets file, and the manifest has no entry that refers to one.
    if (!presets->empty()) {
      std::string ps = kPrefixes;
      for (const preset& pr : *presets) {
        ps += iri(pr.uri) + "\n    a pset:Preset ;\n    lv2:appliesTo " + iri(cls.uri) +
              " ;\n    rdfs:label " + quoted(pr.name) + " ;\n    lv2:port";
        for (std::size_t i = 0; i < pr.values.size(); ++i) {
          ps += std::string(i ? " ," : "") + " [\n        lv2:symbol " +
                quoted(pr.values[i].first) + " ;\n        pset:value " +
                number(pr.values[i].second) + "\n    ]";
        }
        ps += " .\n\n";
      }
      files.push_back({presetFile, ps});
    }
  }
  // The manifest is complete only after the last class has added its entries, so it is put in
  // front at the end.
  files.insert(files.begin(), TurtleFile{"manifest.ttl", manifest});
  return files;
}

Error WriteBundle(const product::Product& product, const std::string& binary,
                  const std::string& bundle) {
  // Everything is described before the first file is opened, so a class that can't be described
  // leaves the folder as it was.
  Result<std::vector<TurtleFile>> files = DescribeBundle(product, binary);
  if (!files) return files.error();
  for (const TurtleFile& f : *files) {
    const std::string path = bundle + "/" + f.name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << f.text;
    out.close();
    // Checked after close, because buffered text may reach the disk only then. A file that
    // couldn't be opened is caught here too, as its stream is already in a failed state. Files
    // written before the failure stay in the folder.
    if (!out) return Error::New("lv2 bundle: write " + path);
  }
  return Error();
}

}  // namespace tessel::lv2
