// The bus model: what a processor declares about its audio and event buses,
// and the activation state the host changes through activateBus.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/errors/error.h"

namespace tessel::bus {

inline constexpr int32_t MediaTypeAudio = 0;
inline constexpr int32_t MediaTypeEvent = 1;

inline constexpr int32_t DirectionInput = 0;
inline constexpr int32_t DirectionOutput = 1;

inline constexpr int32_t TypeMain = 0;
inline constexpr int32_t TypeAux = 1;

// "bus not found".
const Error& ErrBusNotFound();

// One bus. Copies share the atomic activation flag (when there is one), so a
// copy held by a block context sees activateBus changes made through the
// configuration; the audio thread reads the flag while the host may flip it.
class Info {
 public:
  int32_t MediaType = MediaTypeAudio;
  int32_t Direction = DirectionInput;
  int32_t ChannelCount = 0;
  std::string Name;
  int32_t BusType = TypeMain;
  bool IsActive = false;

  Info() = default;
  // A bus with its own shared flag, starting (and defaulting) to `active`.
  static Info WithFlag(int32_t mediaType, int32_t direction, int32_t channels, std::string name,
                       int32_t busType, bool active);

  bool Active() const { return active_ ? active_->load() : IsActive; }
  bool DefaultActive() const { return active_ ? defaultActive_ : IsActive; }
  void setActive(bool v);

 private:
  bool defaultActive_ = false;
  std::shared_ptr<std::atomic<bool>> active_;
};

class Configuration {
 public:
  std::vector<Info> audioBuses;
  std::vector<Info> eventBuses;

  // A copy of the index-th bus of that media type among those with the given
  // direction, with IsActive set to its current state; nothing for a missing
  // bus or a media type other than audio and event.
  std::optional<Info> GetBusInfo(int32_t mediaType, int32_t direction, int32_t index) const;
  // Same search; ErrBusNotFound (with the coordinates) when there is none.
  Error SetBusActive(int32_t mediaType, int32_t direction, int32_t index, bool active);

  // Number of buses of the media type in the direction (0 for other types).
  int32_t Count(int32_t mediaType, int32_t direction) const;

 private:
  const std::vector<Info>* list(int32_t mediaType) const;
  const Info* find(int32_t mediaType, int32_t direction, int32_t index) const;
  Info* find(int32_t mediaType, int32_t direction, int32_t index);
};

// The standard layout: audio input "Stereo In" and output "Stereo Out",
// two channels each, main, active; no event buses.
Configuration Stereo();

}  // namespace tessel::bus
