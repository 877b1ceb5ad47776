/*
 * Loads a plug-in, runs a sound file through it block by block and writes the processed audio, a
 * before-and-after spectrum plot or both. Listing, rendering and the demo share one opening step,
 * which yields a session with the requested program and settings applied. The render checks its
 * paths first, then loads the plug-in, reserves the output files, pumps audio while compensating
 * latency, and commits the files last. The demo synthesizes its own input and goes through the
 * same render. A stop flag polled before each block ends a render early with an error.
 */
#include "render/render.h"

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/instance.h"
#include "host/module.h"
#include "host/text.h"
#include "render/demo_signal.h"
#include "render/names.h"
#include "render/output_file.h"
#include "render/plot.h"
#include "render/progress.h"
#include "render/spectrum.h"
#include "render/value_text.h"

namespace quarrion::render {

using tessel::Error;
using tessel::Fail;

namespace fs = std::filesystem;

namespace {

// Shared by RequestStop and the block loop in renderFile. Nothing resets it, so once it is set a
// later render in the same process also stops before its first block.
std::atomic<bool> stopRequested{false};

// The largest plug-in latency a render compensates.
constexpr int kMaxLatencySeconds = 10;

// The loaded module and one instance with the requested program and values.
struct Session {
  std::unique_ptr<host::Module> module;
  std::unique_ptr<host::Instance> instance;  // destroyed before the module
  host::ClassInfo cls;
  // Settings as id and normalized value, kept so that renderFile can also hand them to the first
  // Process call; open has already set them on the instance.
  std::vector<std::pair<vst3::ParamID, double>> changes;
};

// Builds the session in dependency order: bundle, module, class, instance, then program and
// settings. An error on the way drops what was loaded so far, as the partly filled Session is
// destroyed.
tessel::Result<Session> open(const Options& o) {
  Session s;
  std::string bundle = o.bundle;
  if (bundle.empty()) {
    auto found = host::FindInstalledBundle("Quarrion");
    if (!found) return Fail(found.error());
    bundle = *found;
  }
  auto module = host::Module::Load(bundle);
  if (!module) return Fail(module.error());
  s.module = std::move(*module);
  auto cls = s.module->AudioClass();
  if (!cls) return Fail(cls.error());
  s.cls = *cls;
  auto instance = host::Instance::Create(*s.module, s.cls);
  if (!instance) return Fail(instance.error());
  s.instance = std::move(*instance);

  if (o.program) {
    if (auto r = s.instance->SelectProgram(*o.program); !r) {
      // A name the list does not hold is the user's mistake; a list the
      // selector cannot reach is the plug-in's.
      const auto& names =
          s.instance->programs() ? s.instance->programs()->names : std::vector<std::string>{};
      const bool listed = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
        return host::EqualFold(n, *o.program);
      });
      // With an empty list nothing proves the name wrong, so the plug-in's error passes through
      // unchanged; only a name missing from a non-empty list becomes a usage error.
      return Fail(names.empty() || listed ? r.error() : UsageError(r.error().Message()));
    }
  }
  // Settings follow the program so that they land on top of it, and they run in the given order:
  // for a parameter named twice the later value is set last.
  for (const Setting& set : o.settings) {
    auto p = FindParameter(*s.instance, set.parameter);
    if (!p) return Fail(p.error());
    auto value = ParseSetting(*s.instance, **p, set.text);
    if (!value) return Fail(value.error());
    if (!value->clamped.empty())
      std::fprintf(stderr, "quarrion-render: %s\n", value->clamped.c_str());
    if (auto r = s.instance->SetNormalized((*p)->id, value->normalized); !r) return Fail(r.error());
    s.changes.emplace_back((*p)->id, value->normalized);
  }
  return s;
}

// Joins the names of the set bits in a fixed order: kCanAutomate with kIsList gives "automatable,
// list". Bits not listed here are left out, and no flags give an empty string.
std::string flagsText(int32_t flags) {
  std::string s;
  auto add = [&](bool on, const char* name) {
    if (on) s += (s.empty() ? "" : ", ") + std::string(name);
  };
  add(flags & vst3::ParameterInfo::kCanAutomate, "automatable");
  add(flags & vst3::ParameterInfo::kIsReadOnly, "read-only");
  add(flags & vst3::ParameterInfo::kIsWrapAround, "wrap-around");
  add(flags & vst3::ParameterInfo::kIsList, "list");
  add(flags & vst3::ParameterInfo::kIsHidden, "hidden");
  add(flags & vst3::ParameterInfo::kIsProgramChange, "program change");
  add(flags & vst3::ParameterInfo::kIsBypass, "bypass");
  return s;
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// Counts bytes, while pad counts characters. Columns still align because each row of a column is
// padded to the same byte width, at worst leaving spare spaces.
size_t widest(const std::vector<std::string>& column) {
  size_t w = 0;
  for (const std::string& s : column) w = std::max(w, s.size());
  return w;
}

// Pads by characters, not bytes, so "µs" lines up.
std::string pad(const std::string& s, size_t width) {
  size_t chars = 0;
  // Counts the bytes that start a UTF-8 character by skipping continuation bytes (10xxxxxx): "µs"
  // is three bytes but two characters.
  for (unsigned char c : s) chars += (c & 0xC0) != 0x80;
  return s + std::string(width > chars ? width - chars : 0, ' ');
}

// "2.500 s".
std::string seconds(int64_t frames, int rate) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.3f s", rate > 0 ? static_cast<double>(frames) / rate : 0.0);
  return buf;
}

// The frames the header of a WAV, W64, RF64 or AIFF file of plain samples
// promises (its data chunk's size), or 0 when it says no size or the file is
// of another kind. Streaming recorders leave the size 0 or all ones.
int64_t promisedFrames(SNDFILE* file, const SF_INFO& info) {
  int bytes = 0;
  switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      bytes = 1;
      break;
    case SF_FORMAT_PCM_16:
      bytes = 2;
      break;
    case SF_FORMAT_PCM_24:
      bytes = 3;
      break;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
      bytes = 4;
      break;
    case SF_FORMAT_DOUBLE:
      bytes = 8;
      break;
    default:
      return 0;
  }
  const char* id = nullptr;
  int64_t header = 0;  // bytes of the chunk before the samples
  switch (info.format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
      id = "data";
      break;
    case SF_FORMAT_AIFF:
      id = "SSND";
      header = 8;  // offset and block size
      break;
    default:
      return 0;
  }
  SF_CHUNK_INFO chunk{};
  std::snprintf(chunk.id, sizeof chunk.id, "%s", id);
  chunk.id_size = 4;
  SF_CHUNK_ITERATOR* it = sf_get_chunk_iterator(file, &chunk);
  if (it == nullptr) return 0;
  SF_CHUNK_INFO found{};
  if (sf_get_chunk_size(it, &found) != SF_ERR_NO_ERROR) return 0;
  if (found.datalen == 0 || found.datalen == 0xFFFFFFFFu) return 0;
  const int64_t samples = static_cast<int64_t>(found.datalen) - header;
  // A 16-bit stereo chunk of 176400 bytes gives 176400 / (2 * 2) = 44100 frames; a partial last
  // frame is rounded away. A chunk no longer than its own header gives 0.
  return samples > 0 ? samples / (static_cast<int64_t>(bytes) * info.channels) : 0;
}

// Quotes the options as given, not the parsed values, so a clamped setting appears in the title as
// it was written.
std::string plotTitle(const std::string& plugin, const Options& o) {
  std::string t = plugin;
  if (o.program) t += ", program " + quoted(*o.program);
  for (const Setting& s : o.settings) t += ", " + s.parameter + " = " + s.text;
  return t;
}

}  // namespace

void RequestStop() { stopRequested = true; }

// Goes through open, so a requested program or setting is applied first and shows up in the
// current column.
tessel::Result<void> List(const Options& o, std::FILE* out) {
  auto session = open(o);
  if (!session) return Fail(session.error());
  const host::Module& m = *session->module;
  const host::Instance& in = *session->instance;

  const host::FactoryInfo& f = m.factoryInfo();
  std::fprintf(out, "bundle: %s\n", m.bundle().c_str());
  std::fprintf(out, "factory: vendor %s, url %s, e-mail %s, flags %d%s\n", quoted(f.vendor).c_str(),
               quoted(f.url).c_str(), quoted(f.email).c_str(), f.flags,
               (f.flags & vst3::PFactoryInfo::kUnicode) != 0 ? " (unicode)" : "");
  for (const host::ClassInfo& c : m.classes()) {
    std::fprintf(out, "class: %s, category %s, id %s, cardinality %d%s\n", quoted(c.name).c_str(),
                 quoted(c.category).c_str(), host::HexID(c.cid).c_str(), c.cardinality,
                 c.cardinality == vst3::PClassInfo::kManyInstances ? " (many instances)" : "");
  }

  std::fprintf(out, "buses:\n");
  for (const host::Bus& b : in.buses()) {
    std::fprintf(
        out, "  %s %s: %s, %d channel%s, %s%s\n", b.mediaType == vst3::kAudio ? "audio" : "event",
        b.direction == vst3::kInput ? "input" : "output", quoted(b.name).c_str(), b.channelCount,
        b.channelCount == 1 ? "" : "s", b.busType == vst3::kMain ? "main" : "aux",
        (b.flags & vst3::BusInfo::kDefaultActive) != 0 ? ", active by default" : "");
  }

  // Seven parallel columns, each beginning with its heading. Every parameter adds one entry to
  // each, which lets one index address a whole row below.
  std::vector<std::string> ids{"ID"}, titles{"title"}, shorts{"short"}, units{"units"},
      defaults{"default"}, current{"current"}, flags{"flags"};
  for (const host::Parameter& p : in.parameters()) {
    ids.push_back(std::to_string(p.id));
    titles.push_back(p.title);
    shorts.push_back(p.shortTitle);
    units.push_back(p.units);
    defaults.push_back(in.Display(p.id, p.defaultValue));
    current.push_back(in.Display(p.id, in.Normalized(p.id)));
    flags.push_back(flagsText(p.flags));
  }
  std::fprintf(out, "parameters:%s\n", in.parameters().empty() ? " none" : "");
  for (size_t i = 0; i < ids.size() && !in.parameters().empty(); ++i) {
    const std::string id(widest(ids) - ids[i].size(), ' ');
    std::fprintf(out, "  %s%s  %s  %s  %s  %s  %s  %s\n", id.c_str(), ids[i].c_str(),
                 pad(titles[i], widest(titles)).c_str(), pad(shorts[i], widest(shorts)).c_str(),
                 pad(units[i], widest(units)).c_str(), pad(defaults[i], widest(defaults)).c_str(),
                 pad(current[i], widest(current)).c_str(), flags[i].c_str());
  }

  const auto& programs = in.programs();
  const host::Parameter* selector = in.ProgramSelector();
  if (!programs) {
    std::fprintf(out, "programs: none\n");
    return {};
  }
  std::string selected;
  // The current program is recognized by its displayed text. Without a selector the string stays
  // empty and no named row is marked.
  if (selector != nullptr) selected = in.Display(selector->id, in.Normalized(selector->id));
  std::fprintf(out, "programs: list %s", quoted(programs->name).c_str());
  if (selector != nullptr) {
    std::fprintf(out, ", selected by parameter %u %s", selector->id,
                 quoted(selector->title).c_str());
  }
  std::fprintf(out, "\n");
  for (size_t i = 0; i < programs->names.size(); ++i) {
    std::fprintf(out, "  %zu  %s%s\n", i, programs->names[i].c_str(),
                 programs->names[i] == selected ? "  (current)" : "");
  }
  return {};
}

// Renders o.input, which the messages, the progress bar and the plot call
// `name`: the demo renders its bass line before it has its final name.
// With `report`, says what it wrote on `out`.
static tessel::Result<void> renderFile(const Options& o, const std::string& name, bool report) {
  // libsndfile reads a missing file as a "System error" and an empty one as
  // an unknown format.
  std::error_code ec;
  const fs::file_status st = fs::status(o.input, ec);
  if (!fs::exists(st)) return Fail(Error::New("input " + name + ": no such file"));
  if (fs::is_directory(st)) return Fail(Error::New("input " + name + ": is a folder"));
  if (fs::is_regular_file(st) && fs::file_size(o.input, ec) == 0 && !ec) {
    return Fail(Error::New("input " + name + ": the file is empty"));
  }
  SF_INFO info{};
  std::unique_ptr<SNDFILE, decltype(&sf_close)> input(sf_open(o.input.c_str(), SFM_READ, &info),
                                                      sf_close);
  if (!input) {
    return Fail(Error::New("open input " + name + ": " + sf_strerror(nullptr)));
  }
  const int64_t promised = promisedFrames(input.get(), info);
  // A header can promise audio the file lacks; adding the count to the message separates a
  // cut-short file from one recorded empty.
  if (info.frames == 0) {
    return Fail(Error::New("input " + name + " holds no audio" +
                           (promised > 0 ? "; its header promises " + std::to_string(promised) +
                                               " frames: the file is cut short"
                                         : "")));
  }
  // The de-interleaving below takes the first and the last channel of a frame, which covers a
  // whole frame only for one or two channels.
  if (info.channels > 2) {
    return Fail(Error::New("input " + name + " has " + std::to_string(info.channels) +
                           " channels; Quarrion renders mono or stereo files only"));
  }
  // Compared before anything is created, because committing over the input would destroy the
  // source. An empty path means that output was not asked for.
  for (const std::string* path : {&o.output, &o.plot}) {
    if (!path->empty() && SamePlace(*path, o.input)) {
      return Fail(Error::New("output " + *path + " is the input file; choose another name"));
    }
  }
  if (!o.output.empty() && !o.plot.empty() && SamePlace(o.output, o.plot)) {
    return Fail(Error::New("--plot " + o.plot + " would overwrite the output file"));
  }

  // Loaded only after the input and the paths have passed, so a mistake there costs no plug-in
  // start. The session must stay alive to the end, since `plugin` refers into it.
  auto session = open(o);
  if (!session) return Fail(session.error());
  host::Instance& plugin = *session->instance;

  std::unique_ptr<SoundOutput> output;
  if (!o.output.empty()) {
    // Two channels whatever the input has, as both plug-in outputs are written: a mono file
    // becomes a stereo one.
    auto created = SoundOutput::Create(o.output, info.samplerate, 2, info.format, o.floatSamples);
    if (!created) return Fail(created.error());
    output = std::move(*created);
  }
  // The plot's file is reserved before the audio is rendered, and both files
  // appear only once both are complete.
  std::unique_ptr<TempFile> plotFile;
  // These two and plotFile are set together or not at all; the code after the loop tests `before`
  // alone and then uses all three.
  std::unique_ptr<Spectrum> before, after;
  if (!o.plot.empty()) {
    std::error_code ec;
    if (fs::is_directory(o.plot, ec)) {
      return Fail(Error::New("--plot " + o.plot + ": is a folder"));
    }
    auto reserved = TempFile::Reserve(o.plot);
    if (!reserved) return Fail(reserved.error());
    plotFile = std::move(*reserved);
    before = std::make_unique<Spectrum>(info.samplerate);
    after = std::make_unique<Spectrum>(info.samplerate);
  }

  // libsndfile reads a file cut short as far as it goes; the render goes
  // ahead with that, and says so once nothing else stands in its way.
  if (promised > info.frames) {
    std::fprintf(stderr,
                 "quarrion-render: input %s is truncated: its header promises %s (%lld frames), "
                 "the file holds %s (%lld frames); rendering what is there\n",
                 name.c_str(), seconds(promised, info.samplerate).c_str(),
                 static_cast<long long>(promised), seconds(info.frames, info.samplerate).c_str(),
                 static_cast<long long>(info.frames));
  }
  if (auto r = plugin.Start(info.samplerate, o.block); !r) return Fail(r.error());

  const auto block = static_cast<size_t>(o.block);
  std::vector<float> frames(block * static_cast<size_t>(info.channels));
  std::vector<float> inL(block), inR(block), outL(block), outR(block), interleaved(2 * block);
  const float* ins[2] = {inL.data(), inR.data()};
  float* outs[2] = {outL.data(), outR.data()};

  host::ParameterChanges changes;
  // Queued here and cleared after the first Process call, so the settings are delivered once.
  for (const auto& [id, value] : session->changes) changes.Add(id, 0, value);

  // Output is delayed by the plug-in's latency: skip that much at the start
  // and feed silence at the end, so the result lines up with the input. A
  // latency past the cap is a broken report, not one to render through.
  int64_t skip = plugin.latency();
  // At 48000 Hz the cap is 10 * 48000 = 480000 samples. The cast makes the product 64-bit, so an
  // extreme rate in the header cannot overflow it.
  const int64_t cap = static_cast<int64_t>(kMaxLatencySeconds) * info.samplerate;
  if (skip > cap) {
    return Fail(Error::New("plug-in " + session->cls.name + " reports a latency of " +
                           std::to_string(skip) + " samples; quarrion-render compensates at most " +
                           std::to_string(kMaxLatencySeconds) + " seconds (" + std::to_string(cap) +
                           " samples at " + std::to_string(info.samplerate) + " Hz)"));
  }
  // Frames taken from the input and frames of compensated output. The loop runs until they are
  // equal, so the result is exactly as long as the input; `written` counts even when only a plot
  // is made.
  int64_t read = 0, written = 0;
  float peak = 0;
  bool inputDone = false;
  Progress progress(fs::path(name).filename().string(), info.frames, info.samplerate);
  while (!inputDone || written < read) {
    if (stopRequested) return Fail(Error::New("interrupted; nothing written"));
    sf_count_t n = 0;
    if (!inputDone) {
      n = sf_readf_float(input.get(), frames.data(), static_cast<sf_count_t>(block));
      // A short read means the end or a failure, and only sf_error tells which. A file of an exact
      // multiple of the block ends with a read of 0 frames.
      if (n < static_cast<sf_count_t>(block)) {
        if (sf_error(input.get()) != SF_ERR_NO_ERROR) {
          return Fail(Error::New("read " + name + ": " + sf_strerror(input.get())));
        }
        inputDone = true;
      }
      for (sf_count_t i = 0; i < n; ++i) {
        // For stereo c is 2, so frame i lies at 2i and 2i + 1; for mono c is 1 and both indexes
        // are i.
        const size_t c = static_cast<size_t>(info.channels);
        inL[static_cast<size_t>(i)] = frames[static_cast<size_t>(i) * c];
        inR[static_cast<size_t>(i)] = frames[static_cast<size_t>(i) * c + c - 1];  // mono: both
      }
      if (before) before->Add(inL.data(), inR.data(), static_cast<size_t>(n));
      read += n;
    }
    // The input is used up but the plug-in still holds its last frames. Feeding silence pushes
    // them out; a short final block with n > 0 is processed as it is first, and silence starts in
    // the next round.
    if (inputDone && n == 0) {
      if (written >= read) break;
      // What is still owed: latency not yet dropped plus frames not yet kept. With latency 100,
      // block 512 and 1000 input frames, the two input blocks leave 412 + 488 = 900 written and
      // skip at 0, so the last block is min(512, 0 + 1000 - 900) = 100 frames.
      n = static_cast<sf_count_t>(
          std::min<int64_t>(static_cast<int64_t>(block), skip + read - written));
      std::fill_n(inL.begin(), n, 0.0f);
      std::fill_n(inR.begin(), n, 0.0f);
    }
    if (n == 0) continue;
    if (auto r = plugin.Process(ins, outs, static_cast<int32_t>(n),
                                changes.count() > 0 ? &changes : nullptr);
        !r) {
      return Fail(r.error());
    }
    changes.Clear();

    // Latency may span blocks: with skip 1000 and blocks of 512, the first block is dropped whole,
    // the second drops 488 and keeps 24.
    const int64_t drop = std::min<int64_t>(skip, n);
    skip -= drop;
    const int64_t keep = std::min<int64_t>(n - drop, read - written);
    if (keep > 0) {
      for (int64_t i = 0; i < keep; ++i) {
        interleaved[static_cast<size_t>(2 * i)] = outL[static_cast<size_t>(drop + i)];
        interleaved[static_cast<size_t>(2 * i + 1)] = outR[static_cast<size_t>(drop + i)];
      }
      for (int64_t i = 0; i < 2 * keep; ++i) {
        peak = std::max(peak, std::fabs(interleaved[static_cast<size_t>(i)]));
      }
      if (output) {
        if (auto r = output->Write(interleaved.data(), keep); !r) return Fail(r.error());
      }
      // Fed the trimmed output, so both spectra cover the same stretch of signal.
      if (after) after->Add(outL.data() + drop, outR.data() + drop, static_cast<size_t>(keep));
      written += keep;
    }
    progress.Update(written);
  }
  plugin.Stop();
  // Cleared before anything is printed, or the messages below would run into the bar.
  progress.Finish();

  if (output) {
    // Close finishes the audio but does not publish it; Commit comes after the plot is written, so
    // a plot that fails leaves no lone sound file.
    if (auto r = output->Close(); !r) return Fail(r.error());
  }
  if (before) {
    before->Finish();
    after->Finish();
    PlotText text;
    text.title = plotTitle(session->cls.name, o);
    text.subtitle = fs::path(name).filename().string() +
                    (o.output.empty() ? "" : " to " + fs::path(o.output).filename().string()) +
                    ", " + std::to_string(info.samplerate) + " Hz";
    if (const host::Parameter* split = plugin.Find("Split Frequency"); split != nullptr) {
      const double v = plugin.Normalized(split->id);
      text.splitHz = plugin.Plain(split->id, v);
      text.splitLabel = plugin.Display(split->id, v);
    }
    if (auto r = WritePlot(*plotFile, o.plot, *before, *after, text); !r) return Fail(r.error());
  }
  if (output) {
    if (auto r = output->Commit(); !r) return Fail(r.error());
  }
  if (plotFile) {
    if (auto r = plotFile->Commit(); !r) return Fail(r.error());
  }
  char peakText[32] = "silent";
  // The logarithm of 0 is minus infinity, so silence keeps its word. A peak of 0.5 gives -6.0
  // dBFS, and one of 1.25 gives +1.9.
  if (peak > 0) std::snprintf(peakText, sizeof peakText, "peak %+.1f dBFS", 20 * std::log10(peak));
  if (report && output) {
    std::printf("wrote %s: %s (%lld frames) at %d Hz, 2 channels, %s\n", o.output.c_str(),
                seconds(written, info.samplerate).c_str(), static_cast<long long>(written),
                info.samplerate, peakText);
  }
  if (report && plotFile) {
    std::string rendered;
    if (!output) {
      rendered = "; rendered " + seconds(written, info.samplerate) + " at " +
                 std::to_string(info.samplerate) + " Hz, " + peakText;
    }
    std::printf("wrote %s: the spectrum of %s before and after%s\n", o.plot.c_str(),
                fs::path(name).filename().c_str(), rendered.c_str());
  }
  if (output && output->clipped() > 0) {
    // The render is kept: the clipped file may be what was wanted, and the
    // way to a file without clipping is one option away.
    char peak[32];
    std::snprintf(peak, sizeof peak, "%+.1f", 20 * std::log10(output->peak()));
    std::fprintf(stderr,
                 "quarrion-render: %s: %lld samples clipped at full scale (peak %s dBFS); "
                 "write floating-point samples with --float to keep them\n",
                 o.output.c_str(), static_cast<long long>(output->clipped()), peak);
  }
  return {};
}

tessel::Result<void> Render(const Options& o) { return renderFile(o, o.input, true); }

tessel::Result<void> Demo(const Options& o, std::FILE* out) {
  std::error_code ec;
  fs::create_directories(o.demoDir, ec);
  if (ec) return Fail(Error::New("create folder " + o.demoDir + ": " + ec.message()));

  // A copy, so settings, block size and a chosen program carry over into the demo while the paths
  // are replaced.
  Options render = o;
  render.mode = Options::Mode::Render;
  const std::string inputName = (fs::path(o.demoDir) / "in.wav").string();
  render.output = (fs::path(o.demoDir) / "out.wav").string();
  render.plot = (fs::path(o.demoDir) / "spectrum.png").string();
  if (!render.program) render.program = "Default";

  const std::vector<float> mono = DemoBassLine();
  std::vector<float> stereo(2 * mono.size());
  for (size_t i = 0; i < mono.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
  auto in = SoundOutput::Create(inputName, kDemoRate, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
  if (!in) return Fail(in.error());
  if (auto r = (*in)->Write(stereo.data(), static_cast<sf_count_t>(mono.size())); !r) {
    return Fail(r.error());
  }
  // The demo is all three files or none: in.wav keeps its temporary name
  // until the render is done, so a failed run leaves an earlier demo as it was.
  if (auto r = (*in)->Close(); !r) return Fail(r.error());
  // Close comes first because the render reads this file back. Reading goes through the temporary
  // path, while messages and the plot show inputName.
  render.input = (*in)->temporaryPath();
  // No report: this function prints its own summary, and only after the last commit.
  if (auto r = renderFile(render, inputName, false); !r) return Fail(r.error());
  if (auto r = (*in)->Commit(); !r) return Fail(r.error());
  std::fprintf(out, "synthesized bass line:     %s\n", inputName.c_str());
  std::fprintf(out, "rendered through \"%s\": %s\n", render.program->c_str(),
               render.output.c_str());
  std::fprintf(out, "spectrum before and after: %s\n", render.plot.c_str());
  return {};
}

}  // namespace quarrion::render
