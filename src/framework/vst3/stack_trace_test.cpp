#include "framework/vst3/stack_trace.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace tessel::plugin {
namespace {

struct frameLine {
  int n = -1;
  uintptr_t address = 0;
  std::string object;
  uintptr_t offset = 0;
};

std::vector<frameLine> Parse(const std::string& trace) {
  std::vector<frameLine> out;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    frameLine f;
    char object[512] = {};
    if (std::sscanf(line.c_str(), "#%d 0x%" SCNxPTR " %511s", &f.n, &f.address, object) != 3) {
      ADD_FAILURE() << "line " << line;
      continue;
    }
    f.object = object;
    if (const auto plus = f.object.rfind("+0x"); plus != std::string::npos) {
      f.offset = std::stoull(f.object.substr(plus + 3), nullptr, 16);
      f.object.resize(plus);
    }
    out.push_back(f);
  }
  return out;
}

[[gnu::noinline]] std::string Traced(int skip) {
  std::string t = StackTrace(skip);
  asm volatile("");  // keeps the call from being a tail call
  return t;
}

[[gnu::noinline]] std::string Outer() {
  std::string t = Traced(1);
  asm volatile("");
  return t;
}

TEST(StackTrace, NamesEachFramesObjectAndItsOffsetAsTheLoaderKnowsThem) {
  const std::vector<frameLine> frames = Parse(Traced(0));
  ASSERT_GE(frames.size(), 3u);
  for (size_t i = 0; i < frames.size(); ++i) {
    const frameLine& f = frames[i];
    EXPECT_EQ(f.n, static_cast<int>(i));
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(f.address), &info), 0) << f.object;
    // The offset from the object's load address, as dladdr counts it.
    EXPECT_EQ(f.offset, f.address - reinterpret_cast<uintptr_t>(info.dli_fbase)) << f.object;
    if (f.object != "<program>") {
      EXPECT_EQ(f.object, info.dli_fname);
    }
  }
  // The innermost frame is Traced's own, in this program: its return
  // address lies a few bytes after the call.
  EXPECT_EQ(frames[0].object, "<program>");
  const auto traced = reinterpret_cast<uintptr_t>(&Traced);
  EXPECT_GT(frames[0].address, traced);
  EXPECT_LT(frames[0].address, traced + 256);
  // The C library's start of the program is among the outer frames.
  bool libc = false;
  for (const frameLine& f : frames) libc = libc || f.object.find("libc.so") != std::string::npos;
  EXPECT_TRUE(libc);
}

TEST(StackTrace, SkipsTheCallersFramesItIsAskedTo) {
  const std::vector<frameLine> all = Parse(Traced(0));
  const std::vector<frameLine> skipped = Parse(Outer());
  ASSERT_GE(all.size(), 2u);
  ASSERT_GE(skipped.size(), 1u);
  // Outer's frame is first when Traced's is skipped.
  const auto outer = reinterpret_cast<uintptr_t>(&Outer);
  EXPECT_GT(skipped[0].address, outer);
  EXPECT_LT(skipped[0].address, outer + 256);
  EXPECT_EQ(all.size(), skipped.size());
}

}  // namespace
}  // namespace tessel::plugin
