#include "framework/state/manager.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "framework/format/format.h"
#include "framework/param/errors.h"
#include "framework/param/flags.h"

namespace tessel::state {

namespace {

constexpr uint8_t kMagic[magicHeaderSize] = {'T', 'E', 'S', 'S', 'E', 'L'};

using format::Int;
using format::Uint;
using param::WithDetail;

Error customTooLong(uint64_t length) {
  return WithDetail(ErrInvalidFormat(), "custom state length " + Uint(length) + " exceeds limit " +
                                            Uint(maxCustomStateSize));
}

}  // namespace

#define TESSEL_STATE_ERROR(fn, text)                           \
  const Error& fn() {                                          \
    static const Error& e = *new Error(Error::Sentinel(text)); \
    return e;                                                  \
  }
TESSEL_STATE_ERROR(ErrNilRegistry, "state manager requires a parameter registry")
TESSEL_STATE_ERROR(ErrInvalidFormat, "invalid state format")
TESSEL_STATE_ERROR(ErrUnsupportedVersion, "unsupported state version")
TESSEL_STATE_ERROR(ErrNoCustomLoader,
                   "state contains custom data but no custom load function is registered")
#undef TESSEL_STATE_ERROR

Error Manager::Save(Writer& w) const {
  if (!registry) return ErrNilRegistry();
  // Read-only parameters (meters) show what the plug-in does; they are not
  // part of its state.
  std::vector<param::Parameter*> all = registry->All();
  std::erase_if(all, [](const param::Parameter* p) { return (p->Flags & param::IsReadOnly) != 0; });
  if (Error err = WriteAll(w, kMagic)) return Wrap("write state header", err);
  if (Error err = WriteLE<uint32_t>(w, FormatVersion)) return Wrap("write state version", err);
  if (all.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    return WithDetail(ErrInvalidFormat(), Uint(all.size()) + " parameters exceed the format limit");
  }
  if (Error err = WriteLE<int32_t>(w, static_cast<int32_t>(all.size()))) {
    return Wrap("write parameter count", err);
  }
  for (const param::Parameter* p : all) {
    if (Error err = WriteLE<uint32_t>(w, p->ID)) {
      return Wrap("write parameter " + Uint(p->ID) + " id", err);
    }
    if (Error err = WriteLE<uint64_t>(w, std::bit_cast<uint64_t>(p->GetNormalized()))) {
      return Wrap("write parameter " + Uint(p->ID) + " value", err);
    }
  }
  return saveCustom(w);
}

Error Manager::saveCustom(Writer& w) const {
  if (!customSave) {
    if (Error err = WriteLE<uint32_t>(w, 0)) return Wrap("write custom state marker", err);
    return Error();
  }
  // Produced in memory first so that its length can precede it.
  BufferWriter block;
  if (Error err = customSave(block)) return Wrap("save custom state", err);
  // A block the loader would refuse is not written: the state would be lost
  // at the next load instead of now.
  if (block.Bytes().size() > maxCustomStateSize) {
    return Wrap("save custom state", customTooLong(block.Bytes().size()));
  }
  if (Error err = WriteLE<uint32_t>(w, 1)) return Wrap("write custom state marker", err);
  if (Error err = WriteLE<uint64_t>(w, block.Bytes().size())) {
    return Wrap("write custom state length", err);
  }
  if (Error err = WriteAll(w, block.Bytes())) return Wrap("write custom state", err);
  return Error();
}

Error Manager::Load(Reader& r) const {
  if (!registry) return ErrNilRegistry();
  uint8_t magic[magicHeaderSize];
  if (Error err = ReadFull(r, magic)) return Wrap("read state header", err);
  if (std::memcmp(magic, kMagic, magicHeaderSize) != 0) {
    return WithDetail(ErrInvalidFormat(), "bad magic header");
  }
  auto version = ReadLE<uint32_t>(r);
  if (!version) return Wrap("read state version", version.error());
  if (*version == 0 || *version > FormatVersion) {
    return WithDetail(ErrUnsupportedVersion(),
                      Uint(*version) + " (supported: 1.." + Uint(FormatVersion) + ")");
  }
  auto count = ReadLE<int32_t>(r);
  if (!count) return Wrap("read parameter count", count.error());
  if (*count < 0) return WithDetail(ErrInvalidFormat(), "negative parameter count " + Int(*count));

  auto pending = decodeParams(r, *count);
  if (!pending) return pending.error();

  Error custom = loadCustom(r, *version);
  if (custom && !Is(custom, ErrNoCustomLoader())) return custom;

  for (const pendingValue& v : *pending) v.param->SetNormalized(v.value);
  // A parameter the stream does not name is one added after it was saved:
  // it takes its default, and the state sounds as it did.
  std::unordered_set<const param::Parameter*> named;
  for (const pendingValue& v : *pending) named.insert(v.param);
  for (param::Parameter* p : registry->All())
    if (!named.contains(p) && (p->Flags & param::IsReadOnly) == 0)
      p->SetNormalized(p->DefaultValue);
  return custom;
}

// One pending value per known parameter, in the order the stream first
// names it, holding the value that applying every record in stream order
// would leave (later records override, non-finite ones are skipped). The
// list is bounded by the registry, whatever the stream's record count.
Result<std::vector<Manager::pendingValue>> Manager::decodeParams(Reader& r, int32_t count) const {
  std::vector<pendingValue> pending;
  std::unordered_map<uint32_t, size_t> slot;
  for (int32_t i = 0; i < count; ++i) {
    auto id = ReadLE<uint32_t>(r);
    if (!id) return Fail(Wrap("read parameter id", id.error()));
    auto value = ReadLE<double>(r);
    if (!value) return Fail(Wrap("read parameter " + Uint(*id) + " value", value.error()));
    param::Parameter* p = registry->Get(*id);
    // Unknown IDs are read and dropped, and so are values of read-only
    // parameters, which no state sets.
    if (!p || (p->Flags & param::IsReadOnly) != 0) continue;
    auto [it, fresh] = slot.try_emplace(*id, pending.size());
    if (fresh) {
      pending.push_back({p, *value});
    } else if (std::isfinite(*value)) {
      pending[it->second].value = *value;
    }
  }
  return pending;
}

Error Manager::loadCustom(Reader& r, uint32_t version) const {
  auto marker = ReadLE<uint32_t>(r);
  if (!marker) return Wrap("read custom state marker", marker.error());
  if (*marker == 0) return Error();

  if (version >= customStateFramedVersion) {
    auto length = ReadLE<uint64_t>(r);
    if (!length) return Wrap("read custom state length", length.error());
    if (*length > maxCustomStateSize) return customTooLong(*length);
    if (!customLoad) {
      if (Error err = Discard(r, *length)) return Wrap("skip custom state", err);
      return ErrNoCustomLoader();
    }
    LimitedReader block(r, *length);
    if (Error err = customLoad(block)) return Wrap("load custom state", err);
    if (Error err = Discard(block, block.Remaining())) {
      return Wrap("skip trailing custom state", err);
    }
    return Error();
  }

  if (!customLoad) {
    if (Error err = DiscardAll(r)) return Wrap("skip custom state", err);
    return ErrNoCustomLoader();
  }
  if (Error err = customLoad(r)) return Wrap("load custom state", err);
  return Error();
}

}  // namespace tessel::state
