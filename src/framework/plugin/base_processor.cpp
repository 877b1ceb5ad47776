/*
 * Supplies a processor's default behaviour: an optional hook's error is passed back unchanged, and
 * a hook that is not set counts as success.
 */
#include "framework/plugin/base_processor.h"

namespace tessel::plugin {

BaseProcessor::BaseProcessor(const bus::Configuration* config)
    : params(param::NewRegistry()), buses(config != nullptr ? *config : bus::Stereo()) {}

Error BaseProcessor::Initialize(double rate, int32_t maxBlockSize) {
  // Stored before the hook runs, so the hook can already read SampleRate(); it stays stored if the
  // hook fails.
  sampleRate = rate;
  if (onInitialize) return onInitialize(rate, maxBlockSize);
  return Error();
}

Error BaseProcessor::SetActive(bool active) {
  if (!active && onReset) onReset();
  if (onSetActive) return onSetActive(active);
  return Error();
}

void BaseProcessor::ProcessAudio(process::Context&) {}

std::unique_ptr<BaseProcessor> NewBaseProcessor(const bus::Configuration* buses) {
  return std::make_unique<BaseProcessor>(buses);
}

}  // namespace tessel::plugin
