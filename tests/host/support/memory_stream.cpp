#include "support/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace testhost {
namespace {

using Self = MemoryStream;

// Keeps a wild seek followed by a write from allocating without bound.
constexpr int64_t kMaxPosition = int64_t{1} << 30;

}  // namespace

MemoryStream::MemoryStream(std::vector<uint8_t> bytes, Options options)
    : bytes_(std::move(bytes)), options_(options), pos_(options.startPosition) {
  static constexpr vst3::IBStreamVtbl kVtbl = {
      .queryInterface = Unknown<Self, vst3::IBStream>::queryInterface,
      .addRef = Unknown<Self, vst3::IBStream>::addRef,
      .release = Unknown<Self, vst3::IBStream>::release,
      .read = &Read,
      .write = &Write,
      .seek = &Seek,
      .tell = &Tell,
  };
  face_ = {{&kVtbl}, this};
}

std::vector<uint8_t> MemoryStream::BytesFromStart() const {
  const auto start = static_cast<size_t>(std::max<int64_t>(options_.startPosition, 0));
  if (start >= bytes_.size()) return {};
  return {bytes_.begin() + static_cast<std::ptrdiff_t>(start), bytes_.end()};
}

vst3::tresult MemoryStream::QueryInterfaceImpl(const uint8_t* iid, void** obj) {
  if (obj == nullptr || iid == nullptr) return vst3::kInvalidArgument;
  if (vst3::iid_equal(iid, vst3::FUnknown::iid) || vst3::iid_equal(iid, vst3::IBStream::iid)) {
    return Hand(*this, face_, obj);
  }
  *obj = nullptr;
  return vst3::kNoInterface;
}

vst3::tresult MemoryStream::Read(void* self, void* buffer, int32_t numBytes,
                                 int32_t* numBytesRead) {
  auto* s = OwnerOf<Self, vst3::IBStream>(self);
  ++s->reads_;
  if (numBytesRead != nullptr) *numBytesRead = 0;
  if (s->options_.failRead) return vst3::kResultFalse;
  if (s->options_.throwOnRead) throw std::runtime_error("host stream failed");
  if (buffer == nullptr || numBytes < 0) return vst3::kInvalidArgument;
  int64_t n = numBytes;
  if (s->options_.maxBytesPerRead) n = std::min<int64_t>(n, *s->options_.maxBytesPerRead);
  const auto size = static_cast<int64_t>(s->bytes_.size());
  n = std::max<int64_t>(0, std::min(n, size - s->pos_));
  if (n > 0) std::memcpy(buffer, s->bytes_.data() + s->pos_, static_cast<size_t>(n));
  s->pos_ += n;
  if (numBytesRead != nullptr) *numBytesRead = static_cast<int32_t>(n);
  return vst3::kResultOk;
}

vst3::tresult MemoryStream::Write(void* self, void* buffer, int32_t numBytes,
                                  int32_t* numBytesWritten) {
  auto* s = OwnerOf<Self, vst3::IBStream>(self);
  ++s->writes_;
  if (numBytesWritten != nullptr) *numBytesWritten = 0;
  if (s->options_.failWrite) return vst3::kResultFalse;
  if (buffer == nullptr || numBytes < 0) return vst3::kInvalidArgument;
  int32_t n = numBytes;
  if (s->options_.maxBytesPerWrite) n = std::max(0, std::min(n, *s->options_.maxBytesPerWrite));
  const auto end = static_cast<size_t>(s->pos_) + static_cast<size_t>(n);
  if (end > s->bytes_.size()) s->bytes_.resize(end);
  if (n > 0) std::memcpy(s->bytes_.data() + s->pos_, buffer, static_cast<size_t>(n));
  s->pos_ += n;
  if (numBytesWritten != nullptr) *numBytesWritten = n;
  return vst3::kResultOk;
}

vst3::tresult MemoryStream::Seek(void* self, int64_t pos, int32_t mode, int64_t* result) {
  auto* s = OwnerOf<Self, vst3::IBStream>(self);
  ++s->seeks_;
  if (s->options_.failSeek) return vst3::kResultFalse;
  int64_t base = 0;
  switch (mode) {
    case vst3::kIBSeekSet:
      base = 0;
      break;
    case vst3::kIBSeekCur:
      base = s->pos_;
      break;
    case vst3::kIBSeekEnd:
      base = static_cast<int64_t>(s->bytes_.size());
      break;
    default:
      return vst3::kInvalidArgument;
  }
  const int64_t target = base + pos;
  if (target < 0 || target > kMaxPosition) return vst3::kInvalidArgument;
  s->pos_ = target;
  if (result != nullptr) *result = target;
  return vst3::kResultOk;
}

vst3::tresult MemoryStream::Tell(void* self, int64_t* pos) {
  auto* s = OwnerOf<Self, vst3::IBStream>(self);
  ++s->tells_;
  if (s->options_.failTell) return vst3::kResultFalse;
  if (pos == nullptr) return vst3::kInvalidArgument;
  *pos = s->pos_;
  return vst3::kResultOk;
}

}  // namespace testhost
