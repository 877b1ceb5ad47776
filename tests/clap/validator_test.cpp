// The checks of the public CLAP validator (clap-validator 0.4.1), each made
// by the tests' own host on the built module: the library and its
// descriptor, the ports, the parameters, processing, state, and the host
// calls the plug-in makes (on the right thread, in the right state).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "clap/support/clap_host.h"

namespace {

using claphost::Event;
using claphost::Host;
using claphost::Module;
using claphost::Plugin;

// Walks the string one character at a time: the lead byte tells how many continuation bytes must
// follow, and each of those must start with the bits 10.
bool validUTF8(const char* s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  while (*p) {
    // For the two bytes C2 B5 (µ), C2 >> 5 is 6, so n is 1, and B5 & C0 is 80, which passes. A
    // stray continuation byte matches no lead pattern and gives -1.
    int n = *p < 0x80 ? 0 : (*p >> 5) == 6 ? 1 : (*p >> 4) == 14 ? 2 : (*p >> 3) == 30 ? 3 : -1;
    if (n < 0) return false;
    ++p;
    // A string that ends inside a character fails here, because its terminator is no continuation
    // byte; the walk therefore does not run past the end.
    for (; n > 0; --n, ++p)
      if ((*p & 0xC0) != 0x80) return false;
  }
  return true;
}

// Terminated within its array.
template <std::size_t N>
bool terminated(const char (&s)[N]) {
  // Searches just the N bytes of the array, so it can be asked before strlen or a string
  // conversion, which would need the terminator.
  return std::memchr(s, 0, N) != nullptr;
}

// The module is loaded once and shared by the suite, while hosts and instances belong to one test.
// make() adds to both lists, and TearDown turns each violation those hosts recorded into a test
// failure, so tests need not look for them.
class Clap : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    // Released into a plain static pointer; TearDownTestSuite deletes it, which runs deinit and
    // closes the library.
    module_ = Module::Load(claphost::ModulePath(), &error).release();
    ASSERT_NE(module_, nullptr) << error;
    std::printf("first load and init: %.2f ms\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
  }
  static void TearDownTestSuite() {
    delete module_;
    module_ = nullptr;
  }
  void TearDown() override {
    for (Host* h : hosts_) {
      for (const std::string& v : h->Violations()) ADD_FAILURE() << "host call: " << v;
    }
    // Plugins go before hosts: ~Plugin still stops and deactivates the instance and writes to its
    // Host through a reference.
    plugins_.clear();
    for (Host* h : hosts_) delete h;
    hosts_.clear();
  }

  Plugin& make(claphost::Offer offer = {}) {
    // Allocated one by one, so growth of the vector moves only pointers; the plug-in holds the
    // address of the Host's record.
    hosts_.push_back(new Host(offer));
    auto p = Plugin::Create(*module_, *hosts_.back());
    EXPECT_NE(p, nullptr);
    plugins_.push_back(std::move(p));
    // The reference stays good when make() is called again, because the vector stores pointers and
    // the Plugin itself does not move.
    return *plugins_.back();
  }

  // Writable parameters and a random plain value for each (stepped ones
  // integral), as the validator draws them.
  static std::vector<Event> randomValues(const Plugin& p, std::mt19937& rng, uint32_t time = 0,
                                         bool cookies = true) {
    std::vector<Event> out;
    for (const clap::param_info& i : p.Infos()) {
      // Read-only parameters are the plug-in's own to set, so no event is drawn for them.
      if (i.flags & clap::kParamIsReadonly) continue;
      std::uniform_real_distribution<double> d(i.min_value, i.max_value);
      double v = d(rng);
      // With whole-number ends, rounding cannot leave the range: in 0 to 3, a draw of 2.6 becomes
      // 3.
      if (i.flags & clap::kParamIsStepped) v = std::round(v);
      Event e;
      e.type = clap::kEventParamValue;
      e.time = time;
      e.id = i.param_id;
      e.value = v;
      // Without a cookie the plug-in has to find the parameter by its id alone.
      e.cookie = cookies ? i.cookie : nullptr;
      out.push_back(e);
    }
    return out;
  }

  static bool close(const clap::param_info& i, double a, double b) {
    // Stepped values are compared as whole steps, so 1.9 and 2.1 count as equal.
    if (i.flags & clap::kParamIsStepped) return std::round(a) == std::round(b);
    // The tolerance grows with the range: for 20 to 20000 it is 19980 * 1e-4, about 2.
    return std::fabs(a - b) <= 1e-4 * (i.max_value - i.min_value);
  }

  static Module* module_;
  std::vector<Host*> hosts_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
};

Module* Clap::module_ = nullptr;

// A stereo block of random input, NaN-filled outputs and guard samples
// past the end of every channel.
struct block {
  // Extra samples past each channel's end, there to show a write beyond the block.
  static constexpr uint32_t kGuard = 16;
  explicit block(uint32_t frames, uint32_t seed) : n(frames) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1, 1);
    for (int c = 0; c < 2; ++c) {
      in[c].assign(n + kGuard, 0);
      // NaN marks a sample nobody has written. valid() expects the marks to be gone inside the
      // block and still there in the guard.
      out[c].assign(n + kGuard, std::nanf(""));
      for (uint32_t i = 0; i < n; ++i) in[c][i] = d(rng);
    }
  }
  const float* ins[2] = {nullptr, nullptr};
  float* outs[2] = {nullptr, nullptr};
  // Must be called before the block is processed, since ins and outs are null until then. The
  // pointers lead into this object's own vectors, so a copied block would need its own call.
  void point(bool inPlace) {
    for (int c = 0; c < 2; ++c) {
      // Copies n samples and leaves the guard as NaN. The copy also replaces the marks inside the
      // block, so in place an unwritten sample reads as plain input; it takes a separate output to
      // reveal one.
      if (inPlace) std::copy(in[c].begin(), in[c].begin() + n, out[c].begin());
      ins[c] = inPlace ? out[c].data() : in[c].data();
      outs[c] = out[c].data();
    }
  }
  // Every sample of the block written, finite and not subnormal; nothing
  // past it.
  ::testing::AssertionResult valid() const {
    for (int c = 0; c < 2; ++c) {
      for (uint32_t i = 0; i < n; ++i) {
        const float v = out[c][i];
        // This also catches NaN left by the constructor, that is, a sample the plug-in skipped.
        if (!std::isfinite(v) || std::fpclassify(v) == FP_SUBNORMAL)
          return ::testing::AssertionFailure() << "channel " << c << " sample " << i << " = " << v;
      }
      for (uint32_t i = n; i < n + kGuard; ++i)
        if (!std::isnan(out[c][i]))
          return ::testing::AssertionFailure() << "written past the block, channel " << c;
    }
    return ::testing::AssertionSuccess();
  }
  uint32_t n;
  std::vector<float> in[2], out[2];
};

// --- the library ---

TEST_F(Clap, LibraryLoadsWithRtldNowAndExportsOnlyClapEntry) {
  // Loaded in SetUpTestSuite with RTLD_NOW | RTLD_LOCAL; the exports:
  const std::string cmd = "nm -D --defined-only '" + claphost::ModulePath() + "' 2>/dev/null";
  FILE* f = popen(cmd.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::vector<std::string> symbols;
  char line[512];
  while (fgets(line, sizeof line, f)) {
    std::string s(line);
    s = s.substr(s.rfind(' ') + 1);
    // fgets keeps the line break, so after the cut at the last space the name still ends in one. A
    // line ending in "T clap_entry" comes out as clap_entry.
    s.pop_back();
    symbols.push_back(s);
  }
  pclose(f);
  // Error output is thrown away by the command, so a missing tool looks like an empty list and
  // skips the test instead of failing it.
  if (symbols.empty()) GTEST_SKIP() << "nm is missing";
  // The whole list is compared, so a single extra exported symbol fails the test.
  EXPECT_EQ(symbols, std::vector<std::string>{"clap_entry"});
  EXPECT_GE(module_->Entry()->clap_version.major, 1u);
}

TEST_F(Clap, ScanLoadsInitsReadsEveryDescriptorAndDeinits) {
  // The validator warns when this takes over 100 ms; the figures are shown
  // (the first load's with the suite), the goal belongs to the benchmark.
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  // The suite's module is still open, so dlopen finds the library already loaded and its init runs
  // a second time. Times printed here are thus not those of a first load.
  auto m = Module::Load(claphost::ModulePath(), &error);
  ASSERT_NE(m, nullptr) << error;
  const uint32_t n = m->Factory()->get_plugin_count(m->Factory());
  std::set<std::string> ids;
  for (uint32_t i = 0; i < n; ++i) {
    const clap::plugin_descriptor* d = m->Descriptor(i);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(ids.insert(d->id).second) << "duplicate id " << d->id;
  }
  // Released before the clock is read, so deinit and dlclose are part of the measured time. The
  // ids were copied into strings and do not depend on the module.
  m.reset();
  std::printf(
      "scan: %.2f ms for %u plug-in(s)\n",
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
      n);
  EXPECT_EQ(n, 1u);
}

// These pairs nest inside the suite's own init. After two more inits and two deinits one init is
// still open, so the factory must remain available and an instance can still be made.
TEST_F(Clap, InitAndDeinitMayComeInSeveralPairs) {
  const clap::plugin_entry* e = module_->Entry();
  EXPECT_TRUE(e->init(claphost::ModulePath().c_str()));
  EXPECT_TRUE(e->init(claphost::ModulePath().c_str()));
  e->deinit();
  e->deinit();
  EXPECT_NE(e->get_factory(clap::kPluginFactoryID), nullptr);
  make();
}

TEST_F(Clap, UnknownFactoriesAndPluginIDsGiveNull) {
  const clap::plugin_entry* e = module_->Entry();
  for (const char* id : {"clap.plugin-factory-garbage", "", "com.example.nothing",
                         "clap.preset-discovery-factory/2"})
    EXPECT_EQ(e->get_factory(id), nullptr) << id;
  EXPECT_EQ(e->get_factory(nullptr), nullptr);
  const clap::plugin_factory* f = module_->Factory();
  Host host;
  const std::string id = module_->Descriptor()->id;
  // Near misses of the real id: something added, a trailing space, the last character cut off. A
  // comparison by prefix would let some of them through.
  for (const std::string& bad : {id + "garbage", id + " ", id.substr(0, id.size() - 1),
                                 std::string(), std::string("com.maranthe")}) {
    EXPECT_EQ(f->create_plugin(f, host.Record(), bad.c_str()), nullptr) << bad;
  }
  EXPECT_EQ(f->create_plugin(f, host.Record(), nullptr), nullptr);
  EXPECT_EQ(f->create_plugin(f, nullptr, id.c_str()), nullptr);
  // The module has one plug-in, so index 1 is the first one past the end.
  EXPECT_EQ(f->get_plugin_descriptor(f, 1), nullptr);
  // A copy of the record with just the version changed, so the refusal can come from nothing but
  // the version.
  clap::host old = *host.Record();
  old.clap_version = {0, 9, 0};
  EXPECT_EQ(f->create_plugin(f, &old, id.c_str()), nullptr);
}

TEST_F(Clap, DescriptorIsCompleteAndTheInstanceCarriesTheSame) {
  const clap::plugin_descriptor* d = module_->Descriptor();
  ASSERT_NE(d, nullptr);
  EXPECT_GE(d->clap_version.major, 1u);
  EXPECT_STREQ(d->id, "com.maranthe.quarrion");
  EXPECT_STREQ(d->name, "Quarrion");
  for (const char* s : {d->id, d->name, d->vendor, d->url, d->manual_url, d->support_url,
                        d->version_text, d->description}) {
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(validUTF8(s));
  }
  ASSERT_NE(d->features, nullptr);
  std::vector<std::string> features;
  // The feature list has no count; a null pointer ends it.
  for (const char* const* f = d->features; *f != nullptr; ++f) features.emplace_back(*f);
  EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "compressor", "stereo"}));
  EXPECT_EQ(std::set<std::string>(features.begin(), features.end()).size(), features.size());

  Plugin& p = make();
  const clap::plugin_descriptor* pd = p.P()->desc;
  ASSERT_NE(pd, nullptr);
  EXPECT_STREQ(pd->id, d->id);
  EXPECT_STREQ(pd->name, d->name);
  EXPECT_STREQ(pd->vendor, d->vendor);
  EXPECT_STREQ(pd->version_text, d->version_text);
  // Compares addresses, not texts: the instance has to point to the very same feature array as the
  // factory's descriptor.
  EXPECT_EQ(pd->features, d->features);
  // Every member of the record is there.
  const clap::plugin* r = p.P();
  for (const void* fn :
       {(const void*)r->init, (const void*)r->destroy, (const void*)r->activate,
        (const void*)r->deactivate, (const void*)r->start_processing,
        (const void*)r->stop_processing, (const void*)r->reset, (const void*)r->process,
        (const void*)r->get_extension, (const void*)r->on_main_thread})
    EXPECT_NE(fn, nullptr);
}

TEST_F(Clap, ExtensionsAreOfferedWithEveryMember) {
  Plugin& p = make();
  // Reads a table as an array of pointers, which works because these extension tables hold nothing
  // but function pointers. A null member anywhere makes it false.
  auto full = [](const void* table, std::size_t size) {
    const void* const* fn = static_cast<const void* const*>(table);
    for (std::size_t i = 0; i < size / sizeof(void*); ++i)
      if (fn[i] == nullptr) return false;
    return true;
  };
  const struct {
    const char* id;
    std::size_t size;
  } kWanted[] = {{clap::kExtAudioPorts, sizeof(clap::plugin_audio_ports)},
                 {clap::kExtParams, sizeof(clap::plugin_params)},
                 {clap::kExtState, sizeof(clap::plugin_state)},
                 {clap::kExtLatency, sizeof(clap::plugin_latency)},
                 {clap::kExtTail, sizeof(clap::plugin_tail)},
                 {clap::kExtRender, sizeof(clap::plugin_render)},
                 {clap::kExtGUI, sizeof(clap::plugin_gui)},
                 {clap::kExtTimerSupport, sizeof(clap::plugin_timer_support)},
                 {clap::kExtPosixFDSupport, sizeof(clap::plugin_posix_fd_support)},
                 {clap::kExtRemoteControls, sizeof(clap::plugin_remote_controls)},
                 {clap::kExtRemoteControlsCompat, sizeof(clap::plugin_remote_controls)}};
  for (const auto& w : kWanted) {
    const void* t = p.Ext<void>(w.id);
    ASSERT_NE(t, nullptr) << w.id;
    EXPECT_TRUE(full(t, w.size)) << w.id;
  }
  // A name that merely resembles an offered extension, and the empty one, must not match.
  for (const char* none : {clap::kExtNotePorts, "clap.audio-ports-config", "", "clap.params2"})
    EXPECT_EQ(p.Ext<void>(none), nullptr) << none;
}

TEST_F(Clap, HostsWithoutExtensionsOrWithEmptyTablesAreServed) {
  // No extension at all, and every table with null members: the plug-in
  // checks each function before it calls it.
  for (claphost::Offer offer : {claphost::Offer{.params = false, .state = false, .log = false},
                                claphost::Offer{.emptyTables = true}}) {
    Plugin& p = make(offer);
    std::mt19937 rng(2);
    // Run before activation, so the values arrive through flush on the main thread, and any host
    // call the plug-in wants to make meets an absent or empty table.
    p.Flush(randomValues(p, rng));
    const auto saved = p.Save();
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(p.Load(*saved));
    EXPECT_FALSE(p.Load({1, 2, 3}));  // logged to stderr without a host log
    ASSERT_TRUE(p.Activate(44100, 1, 256));
    ASSERT_TRUE(p.StartProcessing());
    block blk(256, 3);
    blk.point(false);
    EXPECT_EQ(p.Process(blk.ins, blk.outs, 256), clap::kProcessContinue);
    EXPECT_TRUE(blk.valid());
    // The host's own field is the host's.
    EXPECT_EQ(p.H().Record()->host_data, &p.H());
  }
  // A host whose get_extension is missing altogether.
  Host host;
  // The copy keeps host_data, so the remaining callbacks still reach this host and its checks.
  clap::host bare = *host.Record();
  bare.get_extension = nullptr;
  const clap::plugin_factory* f = module_->Factory();
  const clap::plugin* p = f->create_plugin(f, &bare, module_->Descriptor()->id);
  ASSERT_NE(p, nullptr);
  // Plugin::Create is bypassed here, so the flag it would set before init has to be set by hand.
  host.initialized = true;
  EXPECT_TRUE(p->init(p));
  EXPECT_TRUE(p->activate(p, 48000, 1, 512));
  p->deactivate(p);
  p->destroy(p);
}

// --- ports ---

TEST_F(Clap, PortScanFindsOneStereoMainPairPerDirection) {
  Plugin& p = make();
  for (bool input : {true, false}) {
    SCOPED_TRACE(input ? "input" : "output");
    // Stops the test if the count is wrong, because the lines below read port 0.
    ASSERT_EQ(p.Ports()->count(p.P(), input), 1u);
    clap::audio_port_info info{};
    ASSERT_TRUE(p.Ports()->get(p.P(), 0, input, &info));
    EXPECT_NE(info.port_id, clap::kInvalidID);
    EXPECT_TRUE(terminated(info.name));
    EXPECT_EQ(info.flags, clap::kAudioPortIsMain);
    EXPECT_EQ(info.channel_count, 2u);
    EXPECT_STREQ(info.port_type, clap::kPortStereo);
    // Names the port in the other direction that may share this one's buffer; the tests that
    // process in place rest on this pairing.
    EXPECT_EQ(info.in_place_pair, 0u);
    EXPECT_FALSE(p.Ports()->get(p.P(), 1, input, &info));
  }
}

// --- parameters ---

TEST_F(Clap, ParameterInfoKeepsEveryRule) {
  Plugin& p = make();
  const std::vector<clap::param_info> infos = p.Infos();
  // Infos() drops each index that get_info refuses, so equal numbers show that all of them were
  // answered.
  ASSERT_EQ(infos.size(), p.Params()->count(p.P()));
  std::set<clap::id> ids;
  int bypasses = 0;
  for (const clap::param_info& i : infos) {
    SCOPED_TRACE(i.name);
    EXPECT_NE(i.param_id, clap::kInvalidID);
    EXPECT_TRUE(ids.insert(i.param_id).second);
    // An ASSERT, since strlen and the string conversion below would read past an array without a
    // terminator.
    ASSERT_TRUE(terminated(i.name) && terminated(i.module));
    EXPECT_TRUE(validUTF8(i.name) && validUTF8(i.module));
    EXPECT_GT(std::strlen(i.name), 0u);
    const std::string m = i.module;
    // Module is a path with slashes between groups: "Crossover" passes, while "/Crossover",
    // "Crossover/" and "a//b" fail.
    EXPECT_TRUE(m.empty() || (m.front() != '/' && m.back() != '/' && m.find("//") == m.npos));
    EXPECT_TRUE(std::isfinite(i.min_value) && std::isfinite(i.max_value));
    EXPECT_LE(i.min_value, i.max_value);
    EXPECT_GE(i.default_value, i.min_value);
    EXPECT_LE(i.default_value, i.max_value);
    if (i.flags & clap::kParamIsStepped) {
      // Whole-number ends are what lets randomValues round a draw without leaving the range.
      EXPECT_EQ(i.min_value, std::round(i.min_value));
      EXPECT_EQ(i.max_value, std::round(i.max_value));
    }
    if (i.flags & clap::kParamIsBypass) {
      ++bypasses;
      EXPECT_TRUE(i.flags & clap::kParamIsStepped);
    }
    if (i.flags & clap::kParamIsEnum) {
      EXPECT_TRUE(i.flags & clap::kParamIsStepped);
    }
    if (i.flags & clap::kParamIsReadonly) {
      EXPECT_FALSE(i.flags & (clap::kParamIsAutomatable | clap::kParamIsModulatable));
    }
    // A global effect: nothing per note, key, channel or port.
    EXPECT_EQ(i.flags & 0x7BC0u, 0u);
    double v = 0;
    EXPECT_TRUE(p.Params()->get_value(p.P(), i.param_id, &v));
  }
  // One bypass exactly: a second would be as wrong as none.
  EXPECT_EQ(bypasses, 1);
  clap::param_info none{};
  EXPECT_FALSE(p.Params()->get_info(p.P(), static_cast<uint32_t>(infos.size()), &none));
  double v = 0;
  EXPECT_FALSE(p.Params()->get_value(p.P(), 0xABCDEF, &v));

  // The controls as the other formats show them.
  const std::optional<clap::param_info> bypass = p.Info("Bypass");
  ASSERT_TRUE(bypass.has_value());
  EXPECT_EQ(bypass->flags & clap::kParamIsBypass, clap::kParamIsBypass);
  const std::optional<clap::param_info> program = p.Info("Program");
  ASSERT_TRUE(program.has_value());
  EXPECT_EQ(program->param_id, 11u);
  // Compares the complete flags, so Program being automatable would fail here too.
  EXPECT_EQ(program->flags, clap::kParamIsStepped | clap::kParamIsEnum);
  EXPECT_EQ(program->max_value, 3);
  const std::optional<clap::param_info> split = p.Info("Split Frequency");
  ASSERT_TRUE(split.has_value());
  EXPECT_EQ(split->min_value, 20);
  EXPECT_EQ(split->max_value, 20000);
  EXPECT_STREQ(split->module, "Crossover");
  EXPECT_TRUE(split->flags & clap::kParamIsAutomatable);
}

TEST_F(Clap, EveryValueIsItsDefaultRightAfterInit) {
  Plugin& p = make();
  for (const clap::param_info& i : p.Infos())
    EXPECT_TRUE(close(i, p.Value(i.param_id), i.default_value)) << i.name;
}

// The first text may round the value, so the result of parsing is not compared with the value that
// went in. What must hold is that the second trip changes nothing: the same text again, and from
// it exactly the same number.
TEST_F(Clap, ValueTextValueTextRoundTripsAtEvenlySpacedValues) {
  Plugin& p = make();
  int checked = 0;
  for (const clap::param_info& i : p.Infos()) {
    // A stepped parameter from 0 to 3 is tried at 4 values, 0, 1, 2 and 3; one without steps is
    // tried at 100 points that include both ends.
    const int steps = (i.flags & clap::kParamIsStepped)
                          ? std::min(100, static_cast<int>(i.max_value - i.min_value) + 1)
                          : 100;
    for (int k = 0; k < steps; ++k) {
      const double v =
          steps == 1 ? i.min_value : i.min_value + (i.max_value - i.min_value) * k / (steps - 1);
      const std::string t1 = p.Text(i.param_id, v);
      ASSERT_NE(t1, "(none)") << i.name << " " << v;
      const std::optional<double> v1 = p.Parse(i.param_id, t1);
      ASSERT_TRUE(v1.has_value()) << i.name << " '" << t1 << "'";
      const std::string t2 = p.Text(i.param_id, *v1);
      EXPECT_EQ(t2, t1) << i.name << " " << v;
      const std::optional<double> v2 = p.Parse(i.param_id, t2);
      ASSERT_TRUE(v2.has_value());
      EXPECT_EQ(*v2, *v1) << i.name << " '" << t2 << "'";
      ++checked;
    }
  }
  std::printf("value-text round trips: %d values over %zu parameters\n", checked, p.Infos().size());
  // The plug-in's own texts, with the unit other hosts show beside them.
  EXPECT_EQ(p.Text(2, 50), "50.00 %");   // Divider
  EXPECT_EQ(p.Text(0, 70), "70.0 Hz");   // Split Frequency: once
  EXPECT_EQ(p.Text(1, 3), "6");          // Split Order: twice the order
  EXPECT_EQ(p.Text(10, 1), "Mid only");  // Mode
  EXPECT_EQ(p.Parse(2, "60 %"), std::optional<double>(60));
  EXPECT_EQ(p.Parse(2, "60"), std::optional<double>(60));
  EXPECT_EQ(p.Parse(11, "Try this"), std::optional<double>(2));  // Program
  // Text of an unknown parameter, or into no room, is refused.
  char buf[4];
  EXPECT_FALSE(p.Params()->value_to_text(p.P(), 0xABCDEF, 0, buf, sizeof buf));
  EXPECT_FALSE(p.Params()->value_to_text(p.P(), 0, 100, buf, 0));
  EXPECT_FALSE(p.Parse(0, "not a number").has_value());
  // A short buffer gets a terminated prefix, never half a character.
  ASSERT_TRUE(p.Params()->value_to_text(p.P(), 0, 1234, buf, sizeof buf));
  // Four bytes of room hold three characters and the terminator.
  EXPECT_EQ(std::strlen(buf), 3u);
  EXPECT_EQ(p.Text(6, 50), "50.00 µs");  // Attack
  // Eight bytes leave seven for text. "50.00 " takes six, and µ needs two in UTF-8, so only its
  // first half would fit; the text must end before it.
  char cut[8];
  ASSERT_TRUE(p.Params()->value_to_text(p.P(), 6, 50, cut, sizeof cut));
  EXPECT_STREQ(cut, "50.00 ");
}

TEST_F(Clap, ValuesSetThroughFlushAndThroughProcessAgree) {
  for (bool cookies : {true, false}) {
    SCOPED_TRACE(cookies ? "with cookies" : "without cookies");
    // Seeded anew for each cookie mode, so a failing round can be repeated exactly.
    std::mt19937 rng(cookies ? 7 : 8);
    for (int round = 0; round < 5; ++round) {
      Plugin& a = make();
      const std::vector<Event> events = randomValues(a, rng, 0, cookies);
      // One instance gets the values through flush, the other gets the same events at the start of
      // a block; both must then report what was sent.
      a.Flush(events);  // inactive: the main thread
      Plugin& b = make();
      ASSERT_TRUE(b.Activate(44100, 1, 512));
      ASSERT_TRUE(b.StartProcessing());
      block blk(512, 1);
      blk.point(false);
      EXPECT_NE(b.Process(blk.ins, blk.outs, 512, events), clap::kProcessError);
      EXPECT_TRUE(blk.valid());
      for (const clap::param_info& i : a.Infos()) {
        double sent = 0;
        for (const Event& e : events)
          if (e.id == i.param_id) sent = e.value;
        // Read-only parameters were never sent, so sent is still 0 for them and says nothing.
        if (i.flags & clap::kParamIsReadonly) continue;
        EXPECT_TRUE(close(i, a.Value(i.param_id), sent)) << i.name;
        EXPECT_TRUE(close(i, b.Value(i.param_id), sent)) << i.name;
      }
    }
  }
}

TEST_F(Clap, ValuesOfAnotherEventSpaceChangeNothing) {
  Plugin& p = make();
  std::mt19937 rng(3);
  std::vector<Event> events = randomValues(p, rng);
  // The types and ids stay valid, so a plug-in that looks at the type without first checking the
  // space would apply these events.
  for (Event& e : events) e.space = 0xB33F;
  // The meters (read-only) show the block; every other value stays.
  auto values = [&] {
    std::vector<double> v;
    for (const clap::param_info& i : p.Infos())
      if (!(i.flags & clap::kParamIsReadonly)) v.push_back(p.Value(i.param_id));
    return v;
  };
  const std::vector<double> before = values();
  p.Flush(events);
  ASSERT_TRUE(p.Activate(44100, 1, 512));
  ASSERT_TRUE(p.StartProcessing());
  block blk(512, 2);
  blk.point(false);
  p.Process(blk.ins, blk.outs, 512, events);
  // Exact equality, with no tolerance: nothing was meant to move.
  EXPECT_EQ(values(), before);
}

TEST_F(Clap, RandomValuesNeverGiveOutputThatIsNotFinite) {
  // Basic (every block), bounds (exact ends), and sample-accurate (every
  // 1000, 100 and 10 samples).
  struct fuzz {
    const char* name;
    uint32_t every;  // 0: once per block
    bool bounds;
  } const kCases[] = {{"basic", 0, false},
                      {"bounds", 0, true},
                      {"every 1000", 1000, false},
                      {"every 100", 100, false},
                      {"every 10", 10, false}};
  for (const fuzz& c : kCases) {
    SCOPED_TRACE(c.name);
    Plugin& p = make();
    ASSERT_TRUE(p.Activate(44100, 1, 4096));
    ASSERT_TRUE(p.StartProcessing());
    std::mt19937 rng(11);
    for (int b = 0; b < 20; ++b) {
      std::vector<Event> events;
      // With every at 0 the step is the whole block, so the loop runs once at time 0. A step of
      // 1000 gives times 0 to 4000, five sets; a step of 10 gives 410. Since t only rises, the
      // events are in time order, as CLAP requires.
      for (uint32_t t = 0; t < 4096; t += c.every == 0 ? 4096 : c.every) {
        for (Event e : randomValues(p, rng, t)) {
          if (c.bounds) {
            clap::param_info i{};
            for (const clap::param_info& x : p.Infos())
              if (x.param_id == e.id) i = x;
            // Replaces the random value by one exact end of the range, which the random draws are
            // unlikely to hit.
            e.value = (rng() & 1) ? i.min_value : i.max_value;
          }
          events.push_back(e);
        }
      }
      block blk(4096, static_cast<uint32_t>(b));
      blk.point(false);
      EXPECT_NE(p.Process(blk.ins, blk.outs, 4096, events), clap::kProcessError);
      // Stops at the first bad block, because its number and the fixed seeds are enough to repeat
      // it.
      ASSERT_TRUE(blk.valid()) << "block " << b;
    }
  }
}

// --- processing ---

TEST_F(Clap, BasicProcessingWritesEveryOutputSampleAndNothingElse) {
  for (bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "in place" : "out of place");
    Plugin& p = make();
    ASSERT_TRUE(p.Activate(44100, 1, 512));
    ASSERT_TRUE(p.StartProcessing());
    for (uint32_t b = 0; b < 20; ++b) {
      block blk(512, b);
      blk.point(inPlace);
      // Copied before the call, so a write to the input can be seen afterwards.
      const std::vector<float> inL = blk.in[0], inR = blk.in[1];
      claphost::OutEvents out;
      EXPECT_NE(p.Process(blk.ins, blk.outs, 512, std::vector<Event>{}, &out), clap::kProcessError);
      ASSERT_TRUE(blk.valid());
      // In place, the input pointers lead into the output vectors, so blk.in was not given to the
      // plug-in and comparing it would prove nothing.
      if (!inPlace) {
        EXPECT_TRUE(blk.in[0] == inL && blk.in[1] == inR) << "input changed";
      }
      uint32_t last = 0;
      for (const Event& e : out.events) {
        EXPECT_LT(e.time, 512u);
        // last starts at 0 for each block and follows the previous event, so times must not go
        // back; equal times are allowed.
        EXPECT_GE(e.time, last);
        EXPECT_NE(e.type, clap::kEventTransport);
        last = e.time;
      }
    }
  }
}

TEST_F(Clap, ProcessingStaysValidAtEveryRateAndBlockSize) {
  for (double rate : {1234.5678, 10000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0,
                      384000.0, 768000.0}) {
    Plugin& p = make();
    ASSERT_TRUE(p.Activate(rate, 1, 1024)) << rate;
    ASSERT_TRUE(p.StartProcessing());
    for (uint32_t b = 0; b < 10; ++b) {
      block blk(1024, b);
      blk.point(false);
      EXPECT_NE(p.Process(blk.ins, blk.outs, 1024), clap::kProcessError);
      ASSERT_TRUE(blk.valid()) << rate;
    }
  }
  for (uint32_t max : {1u, 10u, 17u, 256u, 1024u, 1536u, 2027u, 4096u, 16384u}) {
    Plugin& p = make();
    ASSERT_TRUE(p.Activate(44100, 1, max)) << max;
    ASSERT_TRUE(p.StartProcessing());
    // Each size runs until at least 20000 frames are done: 20000 blocks of one frame, but just two
    // of 16384.
    for (uint32_t done = 0, b = 0; done < 20000; done += max, ++b) {
      block blk(max, b);
      blk.point(false);
      EXPECT_NE(p.Process(blk.ins, blk.outs, max), clap::kProcessError);
      ASSERT_TRUE(blk.valid()) << max;
    }
  }
  Plugin& p = make();
  ASSERT_TRUE(p.Activate(44100, 1, 2048));
  ASSERT_TRUE(p.StartProcessing());
  std::mt19937 rng(5);
  for (uint32_t b = 0; b < 100; ++b) {
    // Gives 1 to 2048, so the length is never zero and never above the maximum given to Activate.
    const uint32_t n = 1 + rng() % 2048;
    block blk(n, b);
    // Even blocks run in place and odd ones do not, within one instance, so it must not rely on
    // the pointers staying the same.
    blk.point(b % 2 == 0);
    EXPECT_NE(p.Process(blk.ins, blk.outs, n), clap::kProcessError);
    ASSERT_TRUE(blk.valid()) << n;
  }
}

TEST_F(Clap, ProcessingIsValidAfterResetAndReactivation) {
  Plugin& p = make();
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(p.Activate(48000, 1, 512));
    ASSERT_TRUE(p.StartProcessing());
    for (uint32_t b = 0; b < 5; ++b) {
      block blk(512, b);
      blk.point(false);
      EXPECT_NE(p.Process(blk.ins, blk.outs, 512), clap::kProcessError);
      ASSERT_TRUE(blk.valid());
      // Blocks 3 and 4 then run on the reset state without a new activation.
      if (b == 2) p.P()->reset(p.P());
    }
    // Both are undone by hand because the next round activates the same instance, and activating
    // an active one is refused.
    p.StopProcessing();
    p.Deactivate();
  }
  // Ten activations ask for no restart.
  EXPECT_EQ(p.H().restarts.load(), 0);
}

TEST_F(Clap, NullAndRandomTransportsAreProcessed) {
  Plugin& p = make();
  ASSERT_TRUE(p.Activate(44100, 1, 512));
  ASSERT_TRUE(p.StartProcessing());
  std::mt19937 rng(9);
  for (uint32_t b = 0; b < 50; ++b) {
    clap::event_transport t{};
    t.header = {sizeof t, 0, clap::kCoreEventSpaceID, clap::kEventTransport, 0};
    t.flags = rng() & 0xFF;
    t.song_pos_beats = static_cast<int64_t>(rng()) << 8;
    t.song_pos_seconds = static_cast<int64_t>(rng()) << 4;
    // The range takes in negative tempos, and the signature numbers below can be 0, so dividing by
    // them carelessly would show as output that is not finite.
    t.tempo = std::uniform_real_distribution<double>(-10, 400)(rng);
    t.tempo_inc = 0.01;
    t.bar_start = static_cast<int64_t>(rng());
    t.bar_number = static_cast<int32_t>(rng() % 1000);
    t.tsig_num = static_cast<uint16_t>(rng() % 17);
    t.tsig_denom = static_cast<uint16_t>(rng() % 17);
    block blk(512, b);
    blk.point(false);
    EXPECT_NE(
        p.Process(blk.ins, blk.outs, 512, std::vector<Event>{}, nullptr, b % 3 == 0 ? nullptr : &t),
        clap::kProcessError);
    ASSERT_TRUE(blk.valid());
  }
}

TEST_F(Clap, OutOfOrderCallsAreRefusedWithSilence) {
  Plugin& p = make();
  block blk(64, 1);
  blk.point(false);
  // Not active, not processing.
  EXPECT_EQ(p.Process(blk.ins, blk.outs, 64), clap::kProcessError);
  for (int c = 0; c < 2; ++c)
    for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(blk.out[c][i], 0.0f);
  EXPECT_FALSE(p.StartProcessing());
  // Called through the raw table, as Plugin::Activate would store each result in its own flags.
  // Refused are a zero rate, a rate that is not a number, a minimum of zero frames and a minimum
  // above the maximum.
  EXPECT_FALSE(p.P()->activate(p.P(), 0, 1, 512));
  EXPECT_FALSE(p.P()->activate(p.P(), NAN, 1, 512));
  EXPECT_FALSE(p.P()->activate(p.P(), 44100, 0, 512));
  EXPECT_FALSE(p.P()->activate(p.P(), 44100, 64, 32));
  ASSERT_TRUE(p.Activate(44100, 1, 512));
  // Also made directly: Plugin::Activate would take the refusal as "not active", and its
  // destructor would then leave out the deactivation.
  EXPECT_FALSE(p.P()->activate(p.P(), 44100, 1, 512));  // twice
  ASSERT_TRUE(p.StartProcessing());
  EXPECT_FALSE(p.StartProcessing());  // twice
  // A missing input reads as silence; a missing output is no fault.
  float l[64], r[64];
  float* outs[2] = {l, r};
  // Claims two channels but has no channel pointers, so the plug-in must test the pointer and not
  // trust the count.
  clap::audio_buffer none{nullptr, nullptr, 2, 0, 0};
  clap::audio_buffer out{outs, nullptr, 2, 0, 0};
  clap::process data{};
  data.frames_count = 64;
  data.audio_inputs = &none;
  data.audio_outputs = &out;
  data.audio_inputs_count = 1;
  data.audio_outputs_count = 1;
  claphost::InEvents in;
  claphost::OutEvents sink;
  data.in_events = in.List();
  data.out_events = sink.List();
  // The raw call goes round Plugin::Process, which would set this flag; without it a host call
  // allowed only on the audio thread would be recorded as a violation.
  Host::audioThread = true;
  EXPECT_EQ(p.P()->process(p.P(), &data), clap::kProcessContinue);
  // Now there are no buffers at all, and the block must still be accepted.
  data.audio_inputs_count = 0;
  data.audio_outputs_count = 0;
  EXPECT_EQ(p.P()->process(p.P(), &data), clap::kProcessContinue);
  Host::audioThread = false;
  for (float v : l) EXPECT_TRUE(std::isfinite(v));
}

// --- latency, tail, render, remote controls ---

TEST_F(Clap, LatencyTailRenderAndRemoteControls) {
  Plugin& p = make();
  ASSERT_TRUE(p.Activate(48000, 1, 512));
  EXPECT_EQ(p.Ext<clap::plugin_latency>(clap::kExtLatency)->get(p.P()), 0u);
  // The compressor's release rings on: an infinite tail.
  EXPECT_EQ(p.Ext<clap::plugin_tail>(clap::kExtTail)->get(p.P()), 0xFFFFFFFFu);
  p.Deactivate();
  const auto* render = p.Ext<clap::plugin_render>(clap::kExtRender);
  EXPECT_FALSE(render->has_hard_realtime_requirement(p.P()));
  EXPECT_TRUE(render->set(p.P(), clap::kRenderOffline));
  EXPECT_TRUE(render->set(p.P(), clap::kRenderRealtime));
  // A mode that is neither realtime nor offline has to be refused.
  EXPECT_FALSE(render->set(p.P(), 7));

  const auto* rc = p.Ext<clap::plugin_remote_controls>(clap::kExtRemoteControls);
  ASSERT_EQ(rc->count(p.P()), 4u);
  std::vector<std::string> names;
  std::set<clap::id> known;
  for (const clap::param_info& i : p.Infos()) known.insert(i.param_id);
  for (uint32_t k = 0; k < 4; ++k) {
    clap::remote_controls_page page{};
    ASSERT_TRUE(rc->get(p.P(), k, &page));
    names.emplace_back(page.page_name);
    EXPECT_STREQ(page.section_name, page.page_name);
    EXPECT_FALSE(page.is_for_preset);
    int used = 0;
    for (clap::id id : page.param_ids) {
      // A page has a fixed number of slots, and the empty ones hold this id.
      if (id == clap::kInvalidID) continue;
      ++used;
      EXPECT_TRUE(known.count(id)) << id;
      // The page's parameters are its group's.
      for (const clap::param_info& i : p.Infos())
        if (i.param_id == id) {
          // Ties the two groupings together: a page's name must equal the module text of each
          // parameter on it, so renaming one means renaming the other.
          EXPECT_STREQ(i.module, page.page_name);
        }
    }
    EXPECT_GT(used, 0);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Crossover", "Sub-octave", "Compressor", "Output"}));
  clap::remote_controls_page page{};
  EXPECT_FALSE(rc->get(p.P(), 4, &page));
}

// --- state ---

TEST_F(Clap, EmptyAndRandomStatesAreRefusedWithoutChange) {
  Plugin& p = make();
  std::mt19937 rng(4);
  // Moves the values away from their defaults, so a refused load that reset them would show in the
  // comparison at the end.
  p.Flush(randomValues(p, rng));
  const auto before = p.Save();
  ASSERT_TRUE(before.has_value());
  EXPECT_FALSE(p.Load({}));
  for (int k = 0; k < 3; ++k) {
    // One mebibyte of random bytes, which also tests that a long stream is turned down properly.
    std::vector<uint8_t> blob(1 << 20);
    for (uint8_t& b : blob) b = static_cast<uint8_t>(rng());
    EXPECT_FALSE(p.Load(blob));
  }
  // The start of a real state, cut short, and one with a garbage tail.
  for (std::size_t cut : {std::size_t{3}, std::size_t{6}, std::size_t{14}, before->size() - 1}) {
    std::vector<uint8_t> shortened(before->begin(), before->begin() + cut);
    EXPECT_FALSE(p.Load(shortened)) << cut;
  }
  // Saved again after all the refusals and compared byte for byte, so a value changed by a partial
  // load would be found.
  EXPECT_EQ(p.Save(), before);
}

TEST_F(Clap, StateReproducesValuesThroughAnyStreamChunking) {
  struct stream {
    const char* name;
    // The most bytes moved per call, 0 meaning no limit. Writing in 23s and reading in 17s puts
    // the chunk borders of save and load in different places.
    uint64_t write, read;
  } const kStreams[] = {{"basic", 0, 0}, {"buffered", 23, 17}, {"byte by byte", 1, 1}};
  for (const stream& s : kStreams) {
    SCOPED_TRACE(s.name);
    std::mt19937 rng(21);
    Plugin& a = make();
    a.Flush(randomValues(a, rng));
    const auto saved = a.Save(s.write);
    ASSERT_TRUE(saved.has_value());
    Plugin& b = make();
    // Emptied so that a rescan seen further down can only come from the load.
    b.H().rescans.clear();
    ASSERT_TRUE(b.Load(*saved, s.read));
    for (const clap::param_info& i : a.Infos()) {
      // Exact, unlike the flush test: a state must bring back the very same number, not one within
      // a tolerance.
      EXPECT_EQ(b.Value(i.param_id), a.Value(i.param_id)) << i.name;
      EXPECT_EQ(b.Text(i.param_id, b.Value(i.param_id)), a.Text(i.param_id, a.Value(i.param_id)));
    }
    // The host hears that the values changed.
    ASSERT_FALSE(b.H().rescans.empty());
    // Either flag will do, since both tell the host to read the values again.
    EXPECT_TRUE(b.H().rescans.back() & (clap::kParamRescanValues | clap::kParamRescanAll));
    // Saved again, byte for byte the same (no uninitialised byte, nothing
    // that depends on the moment).
    const auto again = b.Save(s.write);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *saved);
  }
}

TEST_F(Clap, ShortOrFailingStreamsFailTheCall) {
  Plugin& p = make();
  // A stream that accepts nothing: save has to give up on 0, for trying again would never end.
  clap::ostream zero{nullptr,
                     [](const clap::ostream*, const void*, uint64_t) -> int64_t { return 0; }};
  clap::ostream fail{nullptr,
                     [](const clap::ostream*, const void*, uint64_t) -> int64_t { return -1; }};
  // A read of -1 is an error, which load must not take for the normal end of the data.
  clap::istream bad{nullptr, [](const clap::istream*, void*, uint64_t) -> int64_t { return -1; }};
  EXPECT_FALSE(p.State()->save(p.P(), &zero));
  EXPECT_FALSE(p.State()->save(p.P(), &fail));
  EXPECT_FALSE(p.State()->load(p.P(), &bad));
  EXPECT_FALSE(p.State()->save(p.P(), nullptr));
  EXPECT_FALSE(p.State()->load(p.P(), nullptr));
}

}  // namespace
