// quarrion-render: renders audio files through the Quarrion VST 3 bundle,
// loaded through its exported entry points as a host loads it.
#include <csignal>
#include <cstdio>

#include "render/options.h"
#include "render/render.h"

namespace {

constexpr int kFailure = 1;
constexpr int kUsage = 2;

// Runs in signal context, so RequestStop must keep to what is allowed in a signal handler.
void onSignal(int) { quarrion::render::RequestStop(); }

}  // namespace

int main(int argc, char** argv) {
  using quarrion::render::Options;
  auto options = quarrion::render::ParseOptions(argc, argv);
  if (!options) {
    std::fprintf(stderr, "quarrion-render: %s (see --help)\n", options.error().Message().c_str());
    return kUsage;
  }
  if (options->mode == Options::Mode::Help) {
    std::fputs(quarrion::render::Usage(), stdout);
    return 0;
  }
  // The handlers go in only once there is work to stop; until then both signals keep their default
  // action and end the process.
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);

  tessel::Result<void> r;
  switch (options->mode) {
    case Options::Mode::List:
      r = quarrion::render::List(*options, stdout);
      break;
    case Options::Mode::Demo:
      r = quarrion::render::Demo(*options, stdout);
      break;
    default:
      r = quarrion::render::Render(*options);
      break;
  }
  if (!r) {
    std::fprintf(stderr, "quarrion-render: %s\n", r.error().Message().c_str());
    // A usage error found after parsing exits with 2, just as a parse error does, so scripts can
    // tell a wrong command line from a failed run, which gives 1.
    return r.error().Is(quarrion::render::ErrUsage()) ? kUsage : kFailure;
  }
  return 0;
}
