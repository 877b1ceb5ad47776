// quarrion-moduleinfo: writes Contents/Resources/moduleinfo.json of a built
// bundle from what its module reports when loaded as a host loads it.
//   quarrion-moduleinfo --version V --sub-categories S BUNDLE OUTPUT
#include <cstdio>
#include <string>
#include <string_view>

#include "host/module.h"
#include "moduleinfo/moduleinfo.h"

// Exits with 2 for wrong usage and 1 when loading, describing or writing fails.
int main(int argc, char** argv) {
  quarrion::moduleinfo::Fallback fallback;
  std::string files[2];
  int nfiles = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // An option without a value after it falls through to the last branch and ends in the usage
    // message.
    if ((arg == "--version" || arg == "--sub-categories") && i + 1 < argc) {
      (arg == "--version" ? fallback.version : fallback.subCategories) = argv[++i];
    } else if (nfiles < 2 && !arg.starts_with("--")) {
      files[nfiles++] = arg;
    } else {
      // Three is a count the check below refuses, so an unknown option or a third path is a usage
      // error.
      nfiles = 3;
      break;
    }
  }
  if (nfiles != 2 || fallback.version.empty()) {
    std::fprintf(stderr,
                 "usage: quarrion-moduleinfo --version V [--sub-categories S] BUNDLE OUTPUT\n");
    return 2;
  }
  std::string text;
  {
    // The inner scope unloads the module before the output is opened; only the text survives it. A
    // failed load or description therefore leaves an existing output file untouched.
    auto module = quarrion::host::Module::Load(files[0]);
    if (!module) {
      std::fprintf(stderr, "quarrion-moduleinfo: %s\n", module.error().Message().c_str());
      return 1;
    }
    auto described = quarrion::moduleinfo::Describe(**module, fallback);
    if (!described) {
      std::fprintf(stderr, "quarrion-moduleinfo: %s\n", described.error().Message().c_str());
      return 1;
    }
    text = *described;
  }
  std::FILE* out = std::fopen(files[1].c_str(), "w");
  // Buffered text may reach the disk only at fclose, so its result counts as part of the write.
  if (out == nullptr || std::fputs(text.c_str(), out) < 0 || std::fclose(out) != 0) {
    std::perror(("quarrion-moduleinfo: write " + files[1]).c_str());
    return 1;
  }
  return 0;
}
