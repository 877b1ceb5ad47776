// quarrion-render as a user runs it, against a stand-in plug-in module whose
// behaviour is known exactly (a gain with a three-sample delay) and against
// broken bundles.
#include <cairo.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "audio_files.h"
#include "run.h"

namespace toolstest {
namespace {

namespace fs = std::filesystem;

const std::string kTool = QUARRION_RENDER_PATH;

std::string fake(const std::string& name) {
  return std::string(FAKE_BUNDLES_DIR) + "/" + name + ".vst3";
}

Outcome render(const std::vector<std::string>& args) { return Execute(kTool, args); }

// Puts two arguments in front, so the first one given by the test ends up at index 2. The loops
// over exit codes rely on that for their messages.
std::vector<std::string> withFake(std::vector<std::string> args) {
  args.insert(args.begin(), {"--bundle", fake("Fake")});
  return args;
}

// Read as binary for comparison byte by byte. A missing file gives an empty string, not an error.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stand-in's gain for a value in dB, in single precision as it applies it.
float gainOf(double db) { return static_cast<float>(std::pow(10.0, db / 20)); }

// The single line a failure prints on standard error.
void expectOneErrorLine(const Outcome& r, const std::string& part) {
  EXPECT_NE(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
  // Must stop on empty text: size() - 1 below would wrap around to npos, which is also what find
  // returns when there is no line end.
  ASSERT_FALSE(r.err.empty());
  // The first line end is the last character, so there is exactly one line and it is complete.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_EQ(r.err.rfind("quarrion-render: ", 0), 0u) << r.err;
  // An empty part is found in any text, so passing "" checks the form of the message without its
  // wording.
  EXPECT_NE(r.err.find(part), std::string::npos) << "wanted \"" << part << "\" in " << r.err;
}

TEST(RenderList, ShowsFactoryClassBusesParametersAndPrograms) {
  const Outcome r = render(withFake({"--list"}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  for (const char* line : {
           "factory: vendor \"Fake Vendor\", url \"https://fake.example\", e-mail "
           "\"fake@example.com\", flags 16 (unicode)\n",
           "class: \"Fake Gain\", category \"Audio Module Class\", id "
           "112233445566778899AABBCCDDEEFF00, cardinality 2147483647 (many instances)\n",
           "  audio input: \"Fake In\", 2 channels, main, active by default\n",
           "  audio output: \"Fake Out\", 2 channels, main, active by default\n",
           "  ID  title   short   units  default  current  flags\n",
           "   7  Gain    Gain    dB     0.0      0.0      automatable\n",
           "   3  Preset  Preset         Unity    Unity    automatable, list, program change\n",
           "programs: list \"Fake Programs\", selected by parameter 3 \"Preset\"\n",
           "  0  Unity  (current)\n",
           "  1  Loud\n",
       }) {
    EXPECT_NE(r.out.find(line), std::string::npos) << "missing: " << line << "in:\n" << r.out;
  }
}

TEST(RenderList, ShowsValuesAfterProgramAndSettings) {
  struct Case {
    std::vector<std::string> args;
    std::string gainRow;
    std::string currentProgram;
  };
  // The program Loud sets the gain to 6.0, so a gain of 2.0 together with Loud shows that the
  // setting came last, although it stands first on the command line. Most of the rows end in a
  // blank, so that the number is matched whole.
  const Case cases[] = {
      {{"--set", "Gain=-3"}, "   7  Gain    Gain    dB     0.0      -3.0", "  0  Unity  (current)"},
      {{"--set", "7=6"}, "   7  Gain    Gain    dB     0.0      6.0 ", "  0  Unity  (current)"},
      {{"--set", "gain=1.5"},
       "   7  Gain    Gain    dB     0.0      1.5 ",
       "  0  Unity  (current)"},
      {{"--program", "Loud"}, "   7  Gain    Gain    dB     0.0      6.0 ", "  1  Loud  (current)"},
      {{"--program", "loud"}, "   7  Gain    Gain    dB     0.0      6.0 ", "  1  Loud  (current)"},
      // The program first, then the settings on top of it.
      {{"--set", "Gain=2", "--program", "Loud"},
       "   7  Gain    Gain    dB     0.0      2.0 ",
       "  1  Loud  (current)"},
      // The selector is an ordinary parameter too.
      {{"--set", "Preset=Loud"},
       "   7  Gain    Gain    dB     0.0      6.0 ",
       "  1  Loud  (current)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("--list");
    const Outcome r = render(withFake(args));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // args[1] is the value of the first option, enough to tell which case failed.
    EXPECT_NE(r.out.find(c.gainRow), std::string::npos) << c.args[1] << "\n" << r.out;
    EXPECT_NE(r.out.find(c.currentProgram), std::string::npos) << c.args[1] << "\n" << r.out;
  }
}

TEST(RenderHelp, PrintsUsageAndSucceeds) {
  const Outcome r = render({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  // Usage asked for goes to standard output and has to begin there, with nothing printed before
  // it.
  EXPECT_EQ(r.out.rfind("usage: quarrion-render", 0), 0u);
  for (const char* option :
       {"--bundle", "--list", "--program", "--set", "--block", "--plot", "--demo"}) {
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  }
}

TEST(RenderFile, OutputMatchesInputThroughTheGainWithLatencyRemoved) {
  TempDir dir;
  // An odd rate and length: the output keeps both, and the delay of the
  // stand-in is compensated so the output lines up with the input.
  const sf_count_t frames = 5003;
  // A ramp that repeats after 97 frames: neighbouring samples differ, so an output shifted by a
  // single frame fails. The left channel reaches 0.24 and the right 0.48, so swapped channels fail
  // too, and 6 dB (a factor of about 1.995) keeps both below full scale.
  WriteAudio(
      dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 22050, frames,
      [](sf_count_t i, int c) { return static_cast<float>((i % 97) - 48) / (c ? 100 : 200); });
  // A block of 1 is shorter than the delay of three samples, so the delay spans several blocks;
  // 8192 is longer than the whole file of 5003 frames.
  for (const int32_t block : {1, 64, 512, 8192}) {
    const Outcome r = render(withFake(
        {"--set", "Gain=6", "--block", std::to_string(block), dir / "in.wav", dir / "out.wav"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // 5003 frames at 22050 Hz are 0.2269 s, printed as 0.227.
    EXPECT_TRUE(r.out.starts_with("wrote " + dir / "out.wav" + ": 0.227 s (5003 frames)")) << r.out;
    EXPECT_EQ(r.err, "");
    const Audio in = ReadAudio(dir / "in.wav");
    const Audio out = ReadAudio(dir / "out.wav");
    EXPECT_EQ(out.info.samplerate, 22050);
    EXPECT_EQ(out.info.channels, 2);
    ASSERT_EQ(out.info.frames, frames);
    EXPECT_EQ(out.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    for (sf_count_t i = 0; i < frames; ++i) {
      for (int c = 0; c < 2; ++c) {
        // Equal within a few units in the last place, since the tool may not round the product
        // exactly as this line does.
        ASSERT_FLOAT_EQ(out.at(i, c), in.at(i, c) * gainOf(6))
            << "block " << block << " frame " << i;
      }
    }
  }
}

TEST(RenderFile, MonoInputFeedsBothChannels) {
  TempDir dir;
  WriteSine(dir / "mono.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 44100, 4410, 440, 0.25);
  const Outcome r = render(withFake({dir / "mono.flac", dir / "out.wav"}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Audio in = ReadAudio(dir / "mono.flac");
  const Audio out = ReadAudio(dir / "out.wav");
  ASSERT_EQ(out.info.channels, 2);
  ASSERT_EQ(out.info.frames, in.info.frames);
  for (sf_count_t i = 0; i < in.info.frames; ++i) {
    // One step of 16-bit audio is allowed for the way through an integer file. The two output
    // channels must be identical, though, since they come from one source.
    ASSERT_NEAR(out.at(i, 0), in.at(i, 0), 1.0 / 32768) << i;
    ASSERT_EQ(out.at(i, 0), out.at(i, 1)) << i;
  }
}

TEST(RenderFile, OutputTypeFollowsTheExtensionAndKeepsTheEncoding) {
  struct Case {
    int inFormat;
    std::string name;
    int outFormat;
  };
  // The type comes from the extension, in upper or lower case. The encoding is carried over when
  // the new type can hold it; otherwise another is chosen, such as 24-bit integers for a float
  // input written as FLAC.
  const Case cases[] = {
      {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "out.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_24, "out.AIF", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
      {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
      // FLAC holds no floats: the nearest integer encoding.
      {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "out.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
      {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "out.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16},
      // A codec's stream stays in its own type; another type gets its usual
      // encoding (WAV passes sf_format_check with MPEG, but is not written so).
      {SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
      {SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "out.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
      {SF_FORMAT_OGG | SF_FORMAT_VORBIS, "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
      {SF_FORMAT_OGG | SF_FORMAT_VORBIS, "out.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
      {SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "out.mp3",
       SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
  };
  for (const Case& c : cases) {
    // A folder for each case, because names such as out.wav occur more than once and must not meet
    // the file of an earlier case.
    TempDir dir;
    // The mask strips the encoding and leaves the container, from which the name of the input is
    // chosen. A container not listed below would be named in.wav, so a new input type needs a
    // branch here.
    const int type = c.inFormat & SF_FORMAT_TYPEMASK;
    const std::string in = dir / (type == SF_FORMAT_FLAC   ? "in.flac"
                                  : type == SF_FORMAT_AIFF ? "in.aiff"
                                  : type == SF_FORMAT_MPEG ? "in.mp3"
                                  : type == SF_FORMAT_OGG  ? "in.ogg"
                                                           : "in.wav");
    WriteSine(in, c.inFormat, 2, 48000, 4800, 220, 0.5);
    const Outcome r = render(withFake({in, dir / c.name}));
    ASSERT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
    const Audio out = ReadAudio(dir / c.name);
    // Compares container and encoding together, as read back from the written file and not from
    // its name.
    EXPECT_EQ(out.info.format, c.outFormat) << c.name;
    EXPECT_EQ(out.info.samplerate, 48000) << c.name;
  }
}

TEST(RenderFile, SaysWhatItWrote) {
  TempDir dir;
  // The samples alternate between 0.25 and -0.25, so the peak is 20 * log10(0.25), or -12.0 dBFS,
  // and 6 dB more gives the -6.0 of the second case.
  WriteAudio(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 4410,
             [](sf_count_t i, int) { return i % 2 ? 0.25f : -0.25f; });
  // Zero has no level in dB, so the tool says "silent". The input is mono but the output is
  // reported with 2 channels; 16000 frames at 8000 Hz make the 2.000 s.
  WriteAudio(dir / "quiet.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 16000,
             [](sf_count_t, int) { return 0.0f; });
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // With a plot alone, the facts about the render join the line of the picture. With an audio
  // output as well there are two lines, the audio first, and the plot line is short.
  const Case cases[] = {
      {{dir / "in.wav", dir / "out.wav"},
       "wrote " + dir / "out.wav" +
           ": 0.100 s (4410 frames) at 44100 Hz, 2 channels, peak "
           "-12.0 dBFS\n"},
      {{"--set", "Gain=6", dir / "in.wav", dir / "out.flac"},
       "wrote " + dir / "out.flac" +
           ": 0.100 s (4410 frames) at 44100 Hz, 2 channels, peak "
           "-6.0 dBFS\n"},
      {{dir / "quiet.wav", dir / "out.wav"},
       "wrote " + dir / "out.wav" + ": 2.000 s (16000 frames) at 8000 Hz, 2 channels, silent\n"},
      {{"--plot", dir / "p.png", dir / "in.wav"},
       "wrote " + dir / "p.png" +
           ": the spectrum of in.wav before and after; rendered 0.100 s at 44100 Hz, peak -12.0 "
           "dBFS\n"},
      {{"--plot", dir / "p.png", dir / "in.wav", dir / "out.wav"},
       "wrote " + dir / "out.wav" +
           ": 0.100 s (4410 frames) at 44100 Hz, 2 channels, peak -12.0 dBFS\nwrote " +
           dir / "p.png" + ": the spectrum of in.wav before and after\n"},
  };
  for (const Case& c : cases) {
    const Outcome r = render(withFake(c.args));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

TEST(RenderFile, TruncatedInputIsRenderedAsFarAsItGoesAndSaidSo) {
  TempDir dir;
  WriteSine(dir / "full.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 44100, 100, 0.5);
  // Half the samples: the header still promises all of them.
  const auto size = fs::file_size(dir / "full.wav");
  fs::copy_file(dir / "full.wav", dir / "cut.wav");
  // A frame is 2 channels of 2 bytes, so the samples take 44100 * 4 bytes. Cutting 44100 * 2 of
  // them leaves half the frames, the 0.500 s of the message.
  fs::resize_file(dir / "cut.wav", size - 44100 * 2);
  // Asks the audio library what is left, so the expected message and length rest on its count. The
  // ASSERT below makes sure that the cut did shorten the file.
  const sf_count_t held = ReadAudio(dir / "cut.wav").info.frames;
  ASSERT_LT(held, 44100);
  const Outcome r = render(withFake({dir / "cut.wav", dir / "out.wav"}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Truncation is a remark and not a failure: the exit code is 0 and the output has as many frames
  // as the input really holds.
  EXPECT_EQ(r.err, "quarrion-render: input " + dir / "cut.wav" +
                       " is truncated: its header promises 1.000 s (44100 frames), the file "
                       "holds 0.500 s (" +
                       std::to_string(held) + " frames); rendering what is there\n");
  EXPECT_EQ(ReadAudio(dir / "out.wav").info.frames, held);
  // A whole file says nothing of the kind.
  const Outcome whole = render(withFake({dir / "full.wav", dir / "out2.wav"}));
  EXPECT_EQ(whole.err, "");
}

TEST(RenderFile, IntegerOutputClipsInsteadOfWrappingAround) {
  TempDir dir;
  // 0.9 of full scale raised by 12 dB is far beyond full scale.
  WriteAudio(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, 1000,
             [](sf_count_t i, int) { return i % 2 ? 0.9f : -0.9f; });
  // 12 dB is a factor of about 3.98, which takes 0.9 to 3.58. Wrapping around would give other
  // values, possibly of the wrong sign.
  const Outcome r = render(withFake({"--set", "Gain=12", dir / "in.wav", dir / "out.flac"}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Audio out = ReadAudio(dir / "out.flac");
  for (sf_count_t i = 0; i < out.info.frames; ++i) {
    // The largest positive integer sample lies just below 1.0, so a small tolerance is needed.
    ASSERT_NEAR(out.at(i, 0), i % 2 ? 1.0f : -1.0f, 1e-4) << i;
  }
}

TEST(RenderFile, FailuresPrintOneLineAndLeaveNoFiles) {
  TempDir dir;
  WriteSine(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 2000, 100, 0.5);
  WriteSine(dir / "six.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 6, 44100, 100, 100, 0.5);
  std::ofstream(dir / "notes.txt") << "not a sound\n";
  std::ofstream(dir / "empty.wav") << "";
  // Audio under the name of a picture, for the case in which the plot would replace the input.
  fs::copy_file(dir / "in.wav", dir / "sound.png");
  // Only the header of in.wav: it promises 2000 frames and holds none.
  fs::copy_file(dir / "in.wav", dir / "header.wav");
  // 44 bytes are the length of a plain WAV header, so the data part starts at the cut and is
  // empty.
  fs::resize_file(dir / "header.wav", 44);
  // Bundles that are broken in ways no compiler makes.
  fs::create_directories(dir / "Empty.vst3/Contents/x86_64-linux");
  fs::create_directories(dir / "Garbage.vst3/Contents/x86_64-linux");
  std::ofstream(dir / "Garbage.vst3/Contents/x86_64-linux/Garbage.so") << "not a library";
  fs::create_directories(dir / "Plain");
  fs::create_directories(dir / "Folder.png");
  // A link to the folder itself: here/out.png and out.png are then one file under two paths, which
  // a comparison of the names as text would miss.
  fs::create_directory_symlink(dir.path(), dir / "here");
  // Taken after the last input is made. Anything a case needs must be created above, or the
  // comparison after each run fails.
  const std::vector<std::string> before = dir.Entries();

  const std::string in = dir / "in.wav", out = dir / "out.wav";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Each message is a part of the expected line, not the whole. Cases are independent, since none
  // of them may change the folder. The limit of 441000 samples in the latency case is 10 seconds
  // at the 44100 Hz of in.wav.
  const Case cases[] = {
      {{"--bundle", dir / "Missing.vst3", in, out}, "Missing.vst3: no such folder"},
      {{"--bundle", in, in, out}, "in.wav: not a .vst3 folder"},
      {{"--bundle", dir / "Plain", in, out}, "a bundle folder's name ends in .vst3"},
      {{"--bundle", dir / "Empty.vst3", in, out}, "missing Contents/x86_64-linux/Empty.so"},
      {{"--bundle", dir / "Garbage.vst3", in, out}, "cannot load Garbage.so"},
      {{"--bundle", fake("NoEntry"), in, out}, "NoEntry.so does not export ModuleEntry"},
      {{"--bundle", fake("EntryFails"), in, out}, "ModuleEntry failed"},
      {{"--bundle", fake("NoFactory"), in, out}, "GetPluginFactory returned no factory"},
      // Plug-ins whose reports the tool does not take on trust.
      {{"--bundle", fake("HugeLatency"), in, out},
       "plug-in Fake Gain reports a latency of 10000000 samples; quarrion-render compensates at "
       "most 10 seconds (441000 samples at 44100 Hz)"},
      {{"--bundle", fake("ManyPrograms"), "--program", "Louder", in, out},
       "plug-in Fake Gain: program \"Louder\" is number 2 of the list, but \"Preset\" selects "
       "only 0 to 1"},
      {{"--bundle", fake("BusInfoFails"), in, out},
       "plug-in Fake Gain: getBusInfo(audio output 0) failed with kResultFalse"},
      {{"--bundle", fake("BusInfoFails"), "--list"},
       "plug-in Fake Gain: getBusInfo(audio output 0) failed with kResultFalse"},
      {{"--bundle", fake("ActivateFails"), in, out},
       "plug-in Fake Gain: activateBus(audio input 0, on) failed with kResultFalse"},
      {withFake({dir / "nothing.wav", out}), "input " + dir / "nothing.wav" + ": no such file"},
      {withFake({dir / "empty.wav", out}), "input " + dir / "empty.wav" + ": the file is empty"},
      {withFake({dir / "header.wav", out}),
       "input " + dir / "header.wav" +
           " holds no audio; its header promises 2000 frames: the file is cut short"},
      {withFake({dir / "Plain", out}), "input " + dir / "Plain" + ": is a folder"},
      {withFake({dir / "notes.txt", out}), "open input " + dir / "notes.txt"},
      {withFake({dir / "six.wav", out}), "has 6 channels; Quarrion renders mono or stereo"},
      {withFake({"--set", "Volume=3", in, out}),
       "unknown parameter \"Volume\"; quarrion-render --list shows every parameter"},
      {withFake({"--set", "Gian=3", in, out}),
       "unknown parameter \"Gian\" (closest: \"Gain\"); quarrion-render --list shows every "
       "parameter"},
      {withFake({"--set", "Gain=loud", in, out}), "parameter \"Gain\" does not accept \"loud\""},
      {withFake({"--set", "Gain=99", in, out}), "parameter \"Gain\" does not accept \"99\""},
      {withFake({"--program", "Quiet", in, out}),
       "unknown program \"Quiet\" (programs: \"Unity\", \"Loud\")"},
      {withFake({in, in}), "is the input file"},
      {withFake({in, dir / "./in.wav"}), "is the input file"},
      // A sound named as a picture is still the input.
      {withFake({"--plot", dir / "sound.png", dir / "sound.png"}), "is the input file"},
      {withFake({"--plot", dir / "out.png", in, dir / "out.png"}),
       "would overwrite the output file"},
      // The same new file through a linked folder or a relative name.
      {withFake({"--plot", dir / "here/out.png", in, dir / "out.png"}),
       "would overwrite the output file"},
      {withFake({"--plot", fs::relative(dir / "out.png").string(), in, dir / "out.png"}),
       "would overwrite the output file"},
      {withFake({"--plot", dir / "spectrum.jpg", in}),
       "--plot writes a PNG picture: give a name ending in .png, not \"" + dir / "spectrum.jpg" +
           "\""},
      {withFake({"--plot", out, in}), "give a name ending in .png"},
      {withFake({in, dir / "out.xyz"}), "out.xyz: unknown file type"},
      {withFake({in, dir / "no/such/folder/out.wav"}), "create output"},
      {withFake({in, dir / "Plain"}), "Plain: is a folder"},
      {withFake({"--plot", dir / "Folder.png", in}), "Folder.png: is a folder"},
      {withFake({"--plot", dir / (std::string(300, 'p') + ".png"), in}), "create output"},
      {withFake({"--demo", dir / "in.wav/demo"}), "create folder"},
      // Usage errors.
      {withFake({"--block", "0", in, out}), "--block needs a whole number from 1 to 65536"},
      {withFake({"--block", "12x", in, out}), "--block needs a whole number"},
      {withFake({"--block", "70000", in, out}), "--block needs a whole number"},
      {withFake({"--set", "Gain", in, out}), "--set needs PARAM=TEXT"},
      {withFake({"--frobnicate", in, out}), "unknown option --frobnicate"},
      {withFake({in}), "missing output file"},
      {withFake({}), "missing input file"},
      {withFake({in, out, dir / "third.wav"}), "too many files"},
      {withFake({"--list", in}), "--list takes no files"},
      {withFake({"--list", "--demo", dir.path()}), "exclude each other"},
      {withFake({"--float", "--demo", dir / "demo"}),
       "--demo writes its own files; --float is for renders"},
      {withFake({"--list", "--float"}), "--list writes no files; --float is for renders"},
      {withFake({in, out, "--program"}), "--program needs a value"},
  };
  for (const Case& c : cases) {
    const Outcome r = render(c.args);
    // The checks sit in a helper shared by the cases, so a failure there would not tell which case
    // it belongs to without this.
    SCOPED_TRACE(c.message);
    expectOneErrorLine(r, c.message);
    // Compares the entries of the folder by name, so an output, a temporary file or a removed
    // input would show.
    EXPECT_EQ(dir.Entries(), before) << "a failed run left files behind";
  }
}

TEST(RenderBundle, WithoutBundleTheFirstInstalledOneIsUsed) {
  TempDir home;
  // The system's folders are searched after the user's: what they hold
  // decides what is found when the user's holds nothing.
  std::string system;
  // The result depends on the machine: a Quarrion installed for the whole system is found by the
  // tool too. The folders are tried in the order in which the error message names them, and the
  // first hit is kept.
  for (const char* folder : {"/usr/local/lib/vst3", "/usr/lib/vst3"}) {
    if (system.empty() && fs::is_directory(std::string(folder) + "/Quarrion.vst3")) {
      system = std::string(folder) + "/Quarrion.vst3";
    }
  }
  // env sets HOME for the tool alone; the environment of the test process stays as it is.
  const Outcome none = Execute("/usr/bin/env", {"HOME=" + home.path(), kTool, "--list"});
  if (system.empty()) {
    expectOneErrorLine(none, "found no Quarrion.vst3 in " + home / ".vst3" +
                                 ", /usr/local/lib/vst3 or /usr/lib/vst3: install it, or name "
                                 "the bundle with --bundle PATH");
  } else {
    EXPECT_NE(none.out.find("bundle: " + system + "\n"), std::string::npos) << none.out;
  }

  // The stand-in, installed in the user's folder under Quarrion's name.
  const std::string bundle = home / ".vst3/Quarrion.vst3";
  fs::create_directories(bundle + "/Contents/x86_64-linux");
  // The library must bear the name of its bundle: the tool looks for
  // Contents/x86_64-linux/Quarrion.so inside Quarrion.vst3. Hence the file is renamed as it is
  // copied.
  fs::copy_file(fake("Fake") + "/Contents/x86_64-linux/Fake.so",
                bundle + "/Contents/x86_64-linux/Quarrion.so");
  const Outcome found = Execute("/usr/bin/env", {"HOME=" + home.path(), kTool, "--list"});
  ASSERT_EQ(found.exitCode, 0) << found.err;
  // The path must be on the first line, and it must be that of the user's folder even when the
  // system has a Quarrion of its own.
  EXPECT_EQ(found.out.rfind("bundle: " + bundle + "\n", 0), 0u) << found.out;
}

TEST(RenderFile, UsageErrorsExitWithTwoAndOtherFailuresWithOne) {
  TempDir dir;
  WriteSine(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 2000, 100, 0.5);
  const std::string in = dir / "in.wav", out = dir / "out.wav";
  // Mistakes on the command line, also those only the plug-in shows.
  for (const std::vector<std::string>& args : {
           // A wrong parameter, value or program name counts as a usage error although the plug-in
           // has to be loaded to find it out.
           withFake({"--frobnicate"}),
           withFake({"--plot", dir / "p.jpg", in}),
           withFake({"--set", "Volume=3", "--list"}),
           withFake({"--set", "Gain=loud", in, out}),
           withFake({"--program", "Quiet", in, out}),
       }) {
    // Index 2 is the first argument after "--bundle" and its path.
    EXPECT_EQ(render(args).exitCode, 2) << args[2];
  }
  // Everything else.
  for (const std::vector<std::string>& args : {
           // Here the command line is well formed, and the bundle or the input file is at fault.
           std::vector<std::string>{"--bundle", fake("NoFactory"), "--list"},
           {"--bundle", fake("ManyPrograms"), "--program", "Louder", in, out},
           withFake({dir / "nothing.wav", out}),
       }) {
    EXPECT_EQ(render(args).exitCode, 1) << args[2];
  }
}

TEST(RenderFile, FailedRunLeavesAnExistingOutputAsItWas) {
  TempDir dir;
  WriteSine(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 2000, 100, 0.5);
  // Not audio at all, so that even a partial write would change the content.
  std::ofstream(dir / "out.wav") << "an earlier render";
  // Failing before the audio, and failing on the plot once the audio is done.
  const std::vector<std::string> cases[] = {
      {"--set", "Gain=loud"},
      {"--plot", dir / "no/such/folder/spectrum.png"},
  };
  // Copies each case, because the file names are appended to it.
  for (std::vector<std::string> args : cases) {
    args.insert(args.end(), {dir / "in.wav", dir / "out.wav"});
    // The two cases fail with different messages; just the form of the line is checked.
    expectOneErrorLine(render(withFake(args)), "");
    EXPECT_TRUE(slurp(dir / "out.wav") == "an earlier render") << args[0];
    // Also shows that the finished audio of the second case was not left under a temporary name.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.wav", "out.wav"})) << args[0];
  }
}

TEST(RenderFile, RefusesAnOutputThatIsTheInputUnderAnotherName) {
  TempDir dir;
  WriteSine(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 2000, 100, 0.5);
  const std::string original = slurp(dir / "in.wav");
  // A hard link is a second name for the same file with no path leading back to the first, so
  // resolving links is not enough to notice it; the soft link can be resolved.
  fs::create_hard_link(dir / "in.wav", dir / "hard.wav");
  fs::create_symlink(dir / "in.wav", dir / "soft.wav");
  for (const char* name : {"hard.wav", "soft.wav"}) {
    expectOneErrorLine(render(withFake({dir / "in.wav", dir / name})), "is the input file");
    // The refusal must come before the output is opened for writing, since that would already
    // empty the input.
    EXPECT_EQ(slurp(dir / "in.wav"), original) << name;
  }
}

TEST(RenderFile, OutputGetsTheUsualPermissions) {
  TempDir dir;
  WriteSine(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 2000, 100, 0.5);
  // The mask can be read only by setting it, so a value is set for a moment and the old one put
  // back at once, before the tool inherits it.
  const mode_t mask = umask(022);
  umask(mask);
  ASSERT_EQ(render(withFake({dir / "in.wav", dir / "out.wav"})).exitCode, 0);
  const auto perms = fs::status(dir / "out.wav").permissions();
  // The mode a newly created file normally gets: with a mask of 022 it is 0644. A temporary file
  // made readable for its owner alone would fail here if it were moved into place unchanged.
  EXPECT_EQ(static_cast<mode_t>(perms), 0666 & ~mask);
}

TEST(RenderFile, InterruptedRunStopsAndLeavesNoFiles) {
  TempDir dir;
  // Ten minutes in one-frame blocks: still rendering when the signal comes.
  WriteSine(dir / "long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 8000 * 600, 100, 0.5);
  for (const int signal : {SIGINT, SIGTERM}) {
    // The signal goes once the temporary files of the output and the plot
    // are there: the handlers are installed before rendering begins, and
    // what an interrupted run leaves behind is then worth looking at.
    bool rendering = false;
    const Outcome r = ExecuteAndSignal(
        kTool,
        withFake({"--block", "1", "--plot", dir / "p.png", dir / "long.wav", dir / "out.wav"}),
        signal, [&] { return rendering = dir.Entries().size() == 3; });
    EXPECT_TRUE(rendering) << "no temporary files seen";
    // The exit code must not be 0, and standard output must be empty, as for other failures.
    expectOneErrorLine(r, "interrupted; nothing written");
    // Also needed for the next signal: files left from the first round would upset the count of
    // three.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"long.wav"}));
  }
}

TEST(RenderProgress, NothingExtraWhenNotOnATerminal) {
  TempDir dir;
  // Long enough for a bar: 40 seconds at a low rate keeps the file small.
  WriteSine(dir / "long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 8000 * 40, 100, 0.5);
  const Outcome r = render(withFake({dir / "long.wav", dir / "out.wav"}));
  EXPECT_EQ(r.exitCode, 0);
  // Only the line that says what was written.
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
  EXPECT_TRUE(r.out.starts_with("wrote ")) << r.out;
  EXPECT_EQ(r.err, "");
}

TEST(RenderProgress, BarOnATerminalForLongFilesOnly) {
  TempDir dir;
  WriteSine(dir / "long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 8000 * 40, 100, 0.5);
  WriteSine(dir / "short.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 8000 * 5, 100, 0.5);
  // 40 seconds are long enough for a bar and the 5 seconds of the other file are not, so the two
  // runs lie on either side of the limit.
  const Outcome long_ = ExecuteOnTerminal(kTool, withFake({dir / "long.wav", dir / "out.wav"}));
  EXPECT_EQ(long_.exitCode, 0) << long_.out;
  EXPECT_NE(long_.out.find("long.wav ["), std::string::npos) << long_.out;
  EXPECT_NE(long_.out.find("100%"), std::string::npos) << long_.out;
  // The bar is wiped at the end, leaving the terminal line clean for the
  // line that says what was written.
  EXPECT_NE(long_.out.find("100%\r\033[Kwrote " + dir / "out.wav" + ": 40.000 s"),
            std::string::npos)
      << long_.out;
  // A terminal turns the line end into "\r\n", unlike the pipes of the other tests.
  EXPECT_TRUE(long_.out.ends_with("dBFS\r\n")) << long_.out;
  const Outcome short_ = ExecuteOnTerminal(kTool, withFake({dir / "short.wav", dir / "out2.wav"}));
  EXPECT_EQ(short_.exitCode, 0);
  // Both the bar and the sequence that wipes it contain a "[", so its absence rules out either.
  EXPECT_EQ(short_.out.find('['), std::string::npos) << short_.out;
  EXPECT_TRUE(short_.out.starts_with("wrote ")) << short_.out;
}

TEST(RenderPlot, WritesAPngWithoutAnAudioOutput) {
  TempDir dir;
  WriteSine(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 44100, 60, 0.5);
  const Outcome r = render(withFake({"--plot", dir / "spectrum.png", dir / "in.wav"}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // No audio output was named, so none may appear, and no temporary file may stay.
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.wav", "spectrum.png"}));
  cairo_surface_t* png = cairo_image_surface_create_from_png((dir / "spectrum.png").c_str());
  EXPECT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  // The size is part of what the tool promises here; a change to the drawing size needs a change
  // to these two lines.
  EXPECT_EQ(cairo_image_surface_get_width(png), 960);
  EXPECT_EQ(cairo_image_surface_get_height(png), 540);
  cairo_surface_destroy(png);
}

TEST(RenderDemo, WithoutADefaultProgramFailsAndLeavesNoFiles) {
  TempDir dir;
  const Outcome r = render(withFake({"--demo", dir / "demo"}));
  expectOneErrorLine(r, "unknown program \"Default\"");
  // The folder is made before the program name fails, and it stays. is_empty throws for a path
  // that does not exist, so this line checks that too.
  EXPECT_TRUE(fs::is_empty(dir / "demo"));
}

TEST(RenderDemo, FailedRunLeavesAnEarlierDemoAsItWas) {
  TempDir dir;
  // A successful run comes first, so there is a complete demo that the failing one could damage.
  ASSERT_EQ(render(withFake({"--program", "Loud", "--demo", dir / "demo"})).exitCode, 0);
  // In alphabetical order, as the sorted listing is compared with it directly.
  const std::vector<std::string> names = {"in.wav", "out.wav", "spectrum.png"};
  std::vector<std::string> earlier;
  for (const std::string& name : names) earlier.push_back(slurp(dir / ("demo/" + name)));
  expectOneErrorLine(render(withFake({"--program", "Quiet", "--demo", dir / "demo"})),
                     "unknown program \"Quiet\"");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir / "demo")) left.push_back(e.path().filename());
  // A directory is listed in no particular order.
  std::sort(left.begin(), left.end());
  // Equal lists mean that nothing was added or lost; the loop then compares the contents under the
  // same index.
  ASSERT_EQ(left, names);
  for (size_t i = 0; i < names.size(); ++i) {
    // EXPECT_TRUE around the comparison keeps the bytes of the binary files out of the failure
    // message.
    EXPECT_TRUE(slurp(dir / ("demo/" + names[i])) == earlier[i]) << names[i];
  }
}

TEST(RenderDemo, WritesThreeFilesAndSaysWhere) {
  TempDir dir;
  // The stand-in has no "Default"; any of its programs makes the demo.
  const Outcome r = render(withFake({"--program", "Loud", "--demo", dir / "demo"}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  for (const char* name : {"in.wav", "out.wav", "spectrum.png"}) {
    EXPECT_TRUE(fs::exists(dir / ("demo/" + std::string(name)))) << name;
    EXPECT_NE(r.out.find(dir / ("demo/" + std::string(name))), std::string::npos) << r.out;
  }
  // A default-built iterator marks the end, so equality would mean an empty folder.
  EXPECT_EQ(fs::directory_iterator(dir / "demo") == fs::directory_iterator(), false);
  const Audio in = ReadAudio(dir / "demo/in.wav");
  const Audio out = ReadAudio(dir / "demo/out.wav");
  EXPECT_EQ(in.info.frames, out.info.frames);
  // At least 176400 frames, which is four seconds at 44100 Hz.
  EXPECT_GE(in.info.frames, 44100 * 4);
}

}  // namespace
}  // namespace toolstest
