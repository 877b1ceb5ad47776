/*
 * Builds buses, finds them by media type, direction and index, and reads or switches their
 * activation. Both the query and the switch use one search, which picks the audio or event list
 * and counts only buses of the wanted direction. Activation sits in a flag shared between copies
 * of a bus, so a switch made through the configuration also reaches copies handed out earlier.
 */
#include "framework/bus/bus.h"

#include <string>
#include <utility>

namespace tessel::bus {

const Error& ErrBusNotFound() {
  // Allocated once and never freed, so the reference stays valid even during static destruction.
  static const Error& err = *new Error(Error::Sentinel("bus not found"));
  return err;
}

Info Info::WithFlag(int32_t mediaType, int32_t direction, int32_t channels, std::string name,
                    int32_t busType, bool active) {
  Info b;
  b.MediaType = mediaType;
  b.Direction = direction;
  b.ChannelCount = channels;
  b.Name = std::move(name);
  b.BusType = busType;
  b.IsActive = active;
  // Kept outside the shared flag, so later switches do not change the default.
  b.defaultActive_ = active;
  b.active_ = std::make_shared<std::atomic<bool>>(active);
  return b;
}

void Info::setActive(bool v) {
  if (active_) {
    active_->store(v);
  } else {
    IsActive = v;
  }
}

const std::vector<Info>* Configuration::list(int32_t mediaType) const {
  switch (mediaType) {
    case MediaTypeAudio:
      return &audioBuses;
    case MediaTypeEvent:
      return &eventBuses;
    default:
      return nullptr;
  }
}

const Info* Configuration::find(int32_t mediaType, int32_t direction, int32_t index) const {
  const std::vector<Info>* buses = list(mediaType);
  if (buses == nullptr || index < 0) return nullptr;
  int32_t n = 0;
  for (const Info& b : *buses) {
    if (b.Direction != direction) continue;
    // With stored buses out, in, out, output index 1 skips the input and returns the third entry.
    if (n == index) return &b;
    ++n;
  }
  return nullptr;
}

Info* Configuration::find(int32_t mediaType, int32_t direction, int32_t index) {
  return const_cast<Info*>(std::as_const(*this).find(mediaType, direction, index));
}

std::optional<Info> Configuration::GetBusInfo(int32_t mediaType, int32_t direction,
                                              int32_t index) const {
  const Info* b = find(mediaType, direction, index);
  if (b == nullptr) return std::nullopt;
  Info copy = *b;
  // setActive leaves the stored IsActive untouched when a flag exists, so the copy takes its value
  // from the flag.
  copy.IsActive = b->Active();
  return copy;
}

Error Configuration::SetBusActive(int32_t mediaType, int32_t direction, int32_t index,
                                  bool active) {
  Info* b = find(mediaType, direction, index);
  if (b == nullptr) {
    // The sentinel is attached as the cause, so callers can still test for it although the text
    // has the coordinates added.
    return Error::WithCause(
        ErrBusNotFound().Message() + ": mediaType=" + std::to_string(mediaType) +
            ", direction=" + std::to_string(direction) + ", index=" + std::to_string(index),
        ErrBusNotFound());
  }
  b->setActive(active);
  return Error();
}

int32_t Configuration::Count(int32_t mediaType, int32_t direction) const {
  const std::vector<Info>* buses = list(mediaType);
  if (buses == nullptr) return 0;
  int32_t n = 0;
  for (const Info& b : *buses) {
    if (b.Direction == direction) ++n;
  }
  return n;
}

Configuration Stereo() {
  Configuration c;
  c.audioBuses.push_back(
      Info::WithFlag(MediaTypeAudio, DirectionInput, 2, "Stereo In", TypeMain, true));
  c.audioBuses.push_back(
      Info::WithFlag(MediaTypeAudio, DirectionOutput, 2, "Stereo Out", TypeMain, true));
  return c;
}

}  // namespace tessel::bus
