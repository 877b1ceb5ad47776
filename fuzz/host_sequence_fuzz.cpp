// Plays a host: the input bytes choose a sequence of calls on one instance of
// the module, made through its function tables (the entry points of the
// shipped module are compiled in, and its product registered, as when the
// shared object loads). Any order is allowed: initialize, terminate, setup
// with any values, activation, processing switches, process with any block
// shape (missing or partial buses, null channels, any sample count, parameter
// points at any offset and value, note events), the parameter and text
// calls, program selection from the controller and through automation,
// state saves and loads of mutated saved bytes over misbehaving streams, and
// the bus, unit and identity queries.
//
// Checked after every call: the result code is one the call may answer, no
// output sample of an accepted block is NaN or infinite, and every
// normalized value the controller reports lies in 0..1. Sanitizers report
// the rest; the instance is released at the end of every input, so leaks
// show up per input too.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <source_location>
#include <vector>

#include <xcb/xcb.h>

#include "bridge/module_exports.h"
#include "plugins/bass/quarrion/editor_x11_linux.h"
#include "plugins/bass/quarrion/product.h"
#include "vst3/component.h"
#include "vst3/controller.h"
#include "vst3/events.h"
#include "vst3/factory.h"
#include "vst3/processor.h"
#include "vst3/runloop.h"
#include "vst3/stream.h"
#include "vst3/unit.h"
#include "vst3/view.h"

namespace {

using namespace vst3;

// A failed check names its line, so that a finding says which promise broke.
void check(bool ok, std::source_location where = std::source_location::current()) {
  if (ok) return;
  std::fprintf(stderr, "host sequence: check failed at line %u\n",
               static_cast<unsigned>(where.line()));
  std::abort();
}
// Result codes a call may answer.
void okOrFalse(tresult r, std::source_location where = std::source_location::current()) {
  check(r == kResultOk || r == kResultFalse, where);
}

// Reads the input front to back; past its end every read yields zeros.
class Bytes {
 public:
  Bytes(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  bool empty() const { return i_ >= n_; }
  uint8_t u8() { return i_ < n_ ? d_[i_++] : 0; }
  uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
  uint32_t u32() { return u16() | (static_cast<uint32_t>(u16()) << 16); }
  uint64_t u64() { return u32() | (static_cast<uint64_t>(u32()) << 32); }
  bool flag() { return u8() & 1; }
  // Mostly values a host sends, now and then anything at all.
  double value() {
    static constexpr double kTable[] = {0.0, 1.0, 0.5, 0.25, 1.0 / 3, 2.0 / 3, 1e-300, -0.0,
                                        -1.0, 1.5, 1e300, 0.999999999, 1e-9};
    const uint8_t k = u8();
    if (k < 160) return k / 159.0;
    if (k < 200) return kTable[k % std::size(kTable)];
    if (k < 215) return std::numeric_limits<double>::quiet_NaN();
    if (k < 225) return std::numeric_limits<double>::infinity();
    if (k < 235) return -std::numeric_limits<double>::infinity();
    return std::bit_cast<double>(u64());
  }
  int32_t smallInt(int32_t lo, int32_t hi) {
    return lo + static_cast<int32_t>(u16() % static_cast<uint32_t>(hi - lo + 1));
  }

 private:
  const uint8_t* d_;
  size_t n_;
  size_t i_ = 0;
};

// ----------------------------------------------------------------------------
// Host objects. None of them is freed by release; they live for one input.

struct Counted {
  int refs = 1;
  bool overReleased = false;
  uint32_t addRef() { return static_cast<uint32_t>(++refs); }
  uint32_t release() {
    if (refs <= 1) {
      overReleased = true;
      return 1;
    }
    return static_cast<uint32_t>(--refs);
  }
};

template <class T>
T* self(void* p) {
  return reinterpret_cast<T*>(p);
}
tresult noInterface(void*, const uint8_t*, void** obj) {
  if (obj) *obj = nullptr;
  return kNoInterface;
}

struct Queue {
  IParamValueQueue face;
  Counted c;
  ParamID id = 0;
  bool refusePoints = false;
  std::vector<std::pair<int32_t, double>> points;

  static uint32_t addRef(void* s) { return self<Queue>(s)->c.addRef(); }
  static uint32_t release(void* s) { return self<Queue>(s)->c.release(); }
  static ParamID getId(void* s) { return self<Queue>(s)->id; }
  static int32_t count(void* s) { return static_cast<int32_t>(self<Queue>(s)->points.size()); }
  static tresult get(void* s, int32_t i, int32_t* off, ParamValue* v) {
    Queue* q = self<Queue>(s);
    if (q->refusePoints && (i & 1)) return kResultFalse;
    if (i < 0 || static_cast<size_t>(i) >= q->points.size() || !off || !v) return kInvalidArgument;
    *off = q->points[static_cast<size_t>(i)].first;
    *v = q->points[static_cast<size_t>(i)].second;
    return kResultOk;
  }
  static tresult add(void*, int32_t, ParamValue, int32_t*) { return kResultFalse; }
  static constexpr IParamValueQueueVtbl kVtbl = {noInterface, addRef, release, getId,
                                                 count,       get,    add};
  Queue() : face{&kVtbl} {}
};

struct Changes {
  IParameterChanges face;
  Counted c;
  // Queues are kept in stable storage so pointers handed out stay valid.
  std::vector<std::unique_ptr<Queue>> queues;
  bool nullQueues = false;

  static uint32_t addRef(void* s) { return self<Changes>(s)->c.addRef(); }
  static uint32_t release(void* s) { return self<Changes>(s)->c.release(); }
  static int32_t count(void* s) { return static_cast<int32_t>(self<Changes>(s)->queues.size()); }
  static IParamValueQueue* data(void* s, int32_t i) {
    Changes* ch = self<Changes>(s);
    if (i < 0 || static_cast<size_t>(i) >= ch->queues.size()) return nullptr;
    if (ch->nullQueues && (i % 3) == 1) return nullptr;
    return &ch->queues[static_cast<size_t>(i)]->face;
  }
  static IParamValueQueue* addData(void*, const ParamID*, int32_t*) { return nullptr; }
  static constexpr IParameterChangesVtbl kVtbl = {noInterface, addRef, release,
                                                  count,       data,   addData};
  Changes() : face{&kVtbl} {}
};

struct Events {
  IEventList face;
  Counted c;
  std::vector<Event> events;
  bool refuseSome = false;
  size_t added = 0;

  static uint32_t addRef(void* s) { return self<Events>(s)->c.addRef(); }
  static uint32_t release(void* s) { return self<Events>(s)->c.release(); }
  static int32_t count(void* s) { return static_cast<int32_t>(self<Events>(s)->events.size()); }
  static tresult get(void* s, int32_t i, Event* e) {
    Events* l = self<Events>(s);
    if (i < 0 || static_cast<size_t>(i) >= l->events.size() || !e) return kInvalidArgument;
    if (l->refuseSome && (i % 4) == 2) return kResultFalse;
    *e = l->events[static_cast<size_t>(i)];
    return kResultOk;
  }
  static tresult add(void* s, Event* e) {
    check(e != nullptr);
    ++self<Events>(s)->added;
    return kResultOk;
  }
  static constexpr IEventListVtbl kVtbl = {noInterface, addRef, release, count, get, add};
  Events() : face{&kVtbl} {}
};

// A host stream over a byte vector that can misbehave: refuse seek or tell,
// deliver short reads, claim more than it delivered, fail after some bytes.
struct Stream {
  IBStream face;
  Counted c;
  std::vector<uint8_t> bytes;
  int64_t pos = 0;
  bool failSeek = false, failTell = false, overReport = false;
  int32_t maxChunk = INT32_MAX;
  int64_t failAfter = INT64_MAX;  // read/write fail once pos passes this
  int32_t shortWrite = 0;         // a write stores this many fewer bytes

  static uint32_t addRef(void* s) { return self<Stream>(s)->c.addRef(); }
  static uint32_t release(void* s) { return self<Stream>(s)->c.release(); }
  static tresult read(void* s, void* buf, int32_t n, int32_t* got) {
    Stream* st = self<Stream>(s);
    if (n < 0 || (!buf && n > 0)) return kInvalidArgument;
    if (st->pos >= st->failAfter) return kResultFalse;
    const int64_t left = std::max<int64_t>(static_cast<int64_t>(st->bytes.size()) - st->pos, 0);
    const int64_t k = std::min<int64_t>({n, st->maxChunk, left});
    if (k > 0) std::memcpy(buf, st->bytes.data() + st->pos, static_cast<size_t>(k));
    st->pos += k;
    // A lying host answers more than it copied, even more than asked.
    if (got) *got = static_cast<int32_t>(st->overReport ? std::min<int64_t>(k + 7, INT32_MAX) : k);
    return kResultOk;
  }
  static tresult write(void* s, void* buf, int32_t n, int32_t* put) {
    Stream* st = self<Stream>(s);
    if (n < 0 || (!buf && n > 0)) return kInvalidArgument;
    if (st->pos >= st->failAfter) return kResultFalse;
    const int32_t k = std::max(0, n - st->shortWrite);
    if (st->pos + k > static_cast<int64_t>(st->bytes.size()))
      st->bytes.resize(static_cast<size_t>(st->pos + k));
    if (k > 0) std::memcpy(st->bytes.data() + st->pos, buf, static_cast<size_t>(k));
    st->pos += k;
    if (put) *put = st->overReport ? n + 3 : k;
    return kResultOk;
  }
  static tresult seek(void* s, int64_t off, int32_t mode, int64_t* result) {
    Stream* st = self<Stream>(s);
    if (st->failSeek) return kNotImplemented;
    const int64_t size = static_cast<int64_t>(st->bytes.size());
    int64_t base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? st->pos : size;
    if (mode < 0 || mode > 2) return kInvalidArgument;
    if (off < -base || off > (int64_t{1} << 32)) return kInvalidArgument;
    st->pos = base + off;
    if (result) *result = st->pos;
    return kResultOk;
  }
  static tresult tell(void* s, int64_t* p) {
    Stream* st = self<Stream>(s);
    if (st->failTell || !p) return kResultFalse;
    *p = st->pos;
    return kResultOk;
  }
  static constexpr IBStreamVtbl kVtbl = {noInterface, addRef, release, read, write, seek, tell};
  Stream() : face{&kVtbl} {}

  void configure(Bytes& in) {
    const uint8_t m = in.u8();
    failSeek = m & 1;
    failTell = m & 2;
    overReport = (m & 0x1C) == 0x1C;
    if (m & 0x20) maxChunk = 1 + in.u8();
    if ((m & 0xC0) == 0xC0) failAfter = in.u16() % 512;
    if ((m & 0xC0) == 0x80) shortWrite = 1 + in.u8() % 4;
  }
};

// The host's component handler: IComponentHandler, and on request
// IComponentHandler2 and IUnitHandler on the same object. The input decides
// whether it answers those queries, and whether it answers success without
// an object.
struct Handler {
  IComponentHandler face;
  IComponentHandler2 face2;
  IUnitHandler unit;
  Counted c;
  uint8_t mode = 0;
  int calls = 0;

  static Handler* of(void* s, int which) {
    auto* b = static_cast<uint8_t*>(s);
    if (which == 1) return reinterpret_cast<Handler*>(b - offsetof(Handler, face2));
    if (which == 2) return reinterpret_cast<Handler*>(b - offsetof(Handler, unit));
    return reinterpret_cast<Handler*>(b);
  }
  template <int W>
  static tresult qi(void* s, const uint8_t* iid, void** obj) {
    Handler* h = of(s, W);
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    const bool nullAnswer = h->mode & 4;
    auto hand = [&](void* p) {
      if (nullAnswer) return kResultOk;  // success without an object
      h->c.addRef();
      *obj = p;
      return kResultOk;
    };
    if (std::memcmp(iid, IComponentHandler::iid.data(), 16) == 0 ||
        std::memcmp(iid, FUnknown::iid.data(), 16) == 0)
      return hand(&h->face);
    if ((h->mode & 1) && std::memcmp(iid, IComponentHandler2::iid.data(), 16) == 0)
      return hand(&h->face2);
    if ((h->mode & 2) && std::memcmp(iid, IUnitHandler::iid.data(), 16) == 0)
      return hand(&h->unit);
    return kNoInterface;
  }
  template <int W>
  static uint32_t addRef(void* s) {
    return of(s, W)->c.addRef();
  }
  template <int W>
  static uint32_t release(void* s) {
    return of(s, W)->c.release();
  }
  static tresult edit(void* s, ParamID) { return ++of(s, 0)->calls, kResultOk; }
  static tresult perform(void* s, ParamID, ParamValue v) {
    check(std::isfinite(v) && v >= 0 && v <= 1);
    return ++of(s, 0)->calls, kResultOk;
  }
  static tresult restart(void* s, int32_t) { return ++of(s, 0)->calls, kResultOk; }
  static tresult dirty(void* s, TBool) { return ++of(s, 1)->calls, kResultOk; }
  static tresult open(void*, FIDString) { return kResultFalse; }
  static tresult group(void*) { return kResultOk; }
  static tresult unitSel(void*, UnitID) { return kResultOk; }
  static tresult listChange(void* s, ProgramListID, int32_t) {
    return ++of(s, 2)->calls, kResultFalse;
  }
  static constexpr IComponentHandlerVtbl kV0 = {qi<0>, addRef<0>, release<0>, edit,
                                                perform, edit,    restart};
  static constexpr IComponentHandler2Vtbl kV1 = {qi<1>, addRef<1>, release<1>, dirty,
                                                 open,  group,     group};
  static constexpr IUnitHandlerVtbl kV2 = {qi<2>, addRef<2>, release<2>, unitSel, listChange};
  Handler() : face{&kV0}, face2{&kV1}, unit{&kV2} {}
};

// The host's plug frame with its run loop. Registered timers are kept (with
// a reference) until unregistered; the input fires them as a host's UI
// thread does. A resize request may be answered with onSize from inside, as
// some hosts do.
struct Frame {
  IPlugFrame face;
  IRunLoop loop;
  Counted c;
  bool offerLoop = true, refuseTimers = false, resizeInside = false;
  std::vector<ITimerHandler*> timers;

  static Frame* ofFrame(void* s) { return reinterpret_cast<Frame*>(s); }
  static Frame* ofLoop(void* s) {
    return reinterpret_cast<Frame*>(static_cast<uint8_t*>(s) - offsetof(Frame, loop));
  }
  static tresult qi(void* s, const uint8_t* iid, void** obj) {
    Frame* f = ofFrame(s);
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (f->offerLoop && std::memcmp(iid, IRunLoop::iid.data(), 16) == 0) {
      f->c.addRef();
      *obj = &f->loop;
      return kResultOk;
    }
    return kNoInterface;
  }
  static uint32_t addRef(void* s) { return ofFrame(s)->c.addRef(); }
  static uint32_t release(void* s) { return ofFrame(s)->c.release(); }
  static tresult resize(void* s, IPlugView* view, ViewRect* r) {
    check(view != nullptr && r != nullptr);
    if (ofFrame(s)->resizeInside) (void)view->vtbl->onSize(view, r);
    return kResultOk;
  }
  static tresult loopQi(void*, const uint8_t*, void** obj) {
    if (obj) *obj = nullptr;
    return kNoInterface;
  }
  static uint32_t loopAddRef(void* s) { return ofLoop(s)->c.addRef(); }
  static uint32_t loopRelease(void* s) { return ofLoop(s)->c.release(); }
  static tresult regEvent(void*, IEventHandler*, FileDescriptor) { return kResultFalse; }
  static tresult unregEvent(void*, IEventHandler*) { return kResultFalse; }
  static tresult regTimer(void* s, ITimerHandler* h, TimerInterval ms) {
    Frame* f = ofLoop(s);
    check(h != nullptr && ms > 0);
    if (f->refuseTimers) return kResultFalse;
    h->vtbl->addRef(h);
    f->timers.push_back(h);
    return kResultOk;
  }
  static tresult unregTimer(void* s, ITimerHandler* h) {
    Frame* f = ofLoop(s);
    auto it = std::find(f->timers.begin(), f->timers.end(), h);
    if (it == f->timers.end()) return kInvalidArgument;
    f->timers.erase(it);
    h->vtbl->release(h);
    return kResultOk;
  }
  void fire() {
    // A copy: a tick may stop timers.
    const std::vector<ITimerHandler*> now = timers;
    for (ITimerHandler* h : now)
      if (std::find(timers.begin(), timers.end(), h) != timers.end()) h->vtbl->onTimer(h);
  }
  static constexpr IPlugFrameVtbl kFrame = {qi, addRef, release, resize};
  static constexpr IRunLoopVtbl kLoop = {loopQi, loopAddRef, loopRelease, regEvent,
                                         unregEvent, regTimer, unregTimer};
  Frame() : face{&kFrame}, loop{&kLoop} {}
  ~Frame() {
    // Timers a view forgot would tick into freed memory in a real host.
    check(timers.empty());
  }
};

// ----------------------------------------------------------------------------

struct Host {
  IPluginFactory* factory = nullptr;
  uint8_t cid[16] = {};
  // With a display: a mapped top-level window of the "host" to attach
  // editors to (0 without one).
  xcb_connection_t* x = nullptr;
  uint32_t window = 0;
};

// A host window on the display named by DISPLAY, if there is one.
void openHostWindow(Host& h) {
  if (std::getenv("DISPLAY") == nullptr) return;
  h.x = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(h.x)) return;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(h.x)).data;
  h.window = xcb_generate_id(h.x);
  xcb_create_window(h.x, XCB_COPY_FROM_PARENT, h.window, screen->root, 0, 0, 1200, 700, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
  xcb_map_window(h.x, h.window);
  xcb_flush(h.x);
}

Host& host() {
  static Host h;
  return h;
}

// Interface identifiers a host may ask for, and one nobody knows.
const uint8_t* iidFor(uint8_t k) {
  static constexpr TUID kUnknownIid = make_iid(0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10);
  switch (k % 11) {
    case 10: return nullptr;
    case 0: return FUnknown::iid.data();
    case 1: return IPluginBase::iid.data();
    case 2: return IComponent::iid.data();
    case 3: return IAudioProcessor::iid.data();
    case 4: return IEditController::iid.data();
    case 5: return IUnitInfo::iid.data();
    case 6: return IMidiMapping::iid.data();
    case 7: return IEditController2::iid.data();
    case 8: return IPlugView::iid.data();
    default: return kUnknownIid.data();
  }
}

// The eleven controls, the program selector (11), Bypass (12), Output (13),
// Harmonics (14), Listen (15) and the three read-only meters (16 to 18).
constexpr ParamID kParameters = 19;

ParamID paramId(Bytes& in) {
  const uint8_t k = in.u8();
  if (k < 200) return k % kParameters;
  if (k < 230) return kParameters + k % 4;
  return in.u32();
}

class Session {
 public:
  Session(Bytes& in, IComponent* comp) : in_(in), comp_(comp) {
    void* p = nullptr;
    check(comp->vtbl->queryInterface(comp, IAudioProcessor::iid.data(), &p) == kResultOk && p);
    proc_ = static_cast<IAudioProcessor*>(p);
    p = nullptr;
    check(comp->vtbl->queryInterface(comp, IEditController::iid.data(), &p) == kResultOk && p);
    ctrl_ = static_cast<IEditController*>(p);
    p = nullptr;
    if (comp->vtbl->queryInterface(comp, IUnitInfo::iid.data(), &p) == kResultOk) {
      check(p != nullptr);
      unit_ = static_cast<IUnitInfo*>(p);
    } else {
      check(p == nullptr);
    }
  }
  ~Session() {
    // What a host does at the end, whatever state the input left behind;
    // not all hosts do every step.
    if (view_) {
      if (in_.u8() & 1) (void)view_->vtbl->removed(view_);
      check(view_->vtbl->release(view_) == 0);
      view_ = nullptr;
    }
    // A released view holds nothing of the host's any more.
    check(frame_.c.refs == 1 && !frame_.c.overReleased && frame_.timers.empty());
    if (in_.u8() & 1) okOrFalse(proc_->vtbl->setProcessing(proc_, 0));
    if (in_.u8() & 1) okOrFalse(comp_->vtbl->setActive(comp_, 0));
    if (in_.u8() & 1) okOrFalse(comp_->vtbl->terminate(comp_));
    if (unit_) unit_->vtbl->release(unit_);
    ctrl_->vtbl->release(ctrl_);
    proc_->vtbl->release(proc_);
  }

  void step() {
    switch (in_.u8() % 16) {
      case 0: okOrFalse(comp_->vtbl->initialize(comp_, nullptr)); break;
      case 1: okOrFalse(comp_->vtbl->terminate(comp_)); break;
      case 2: setup(); break;
      case 3: okOrFalse(comp_->vtbl->setActive(comp_, in_.u8() & 1)); break;
      case 4: okOrFalse(proc_->vtbl->setProcessing(proc_, in_.u8() & 1)); break;
      case 5:
      case 6:
      case 7: process(); break;
      case 8: setParam(); break;
      case 9: text(); break;
      case 10: saveAndLoad(); break;
      case 11: handler(); break;
      case 12: busQueries(); break;
      case 13: controllerQueries(); break;
      case 14: unitQueries(); break;
      case 15: view(); break;
    }
  }

 private:
  void setup() {
    static constexpr int32_t kBlocks[] = {0, -1, 1, 2, 31, 64, 128, 256, 512, 1024, 4096,
                                          8192, 100000, INT32_MIN, INT32_MAX};
    static constexpr double kRates[] = {48000, 44100, 96000, 8000, 1,   192000, 0, -48000,
                                        1e-300, 1e12, std::numeric_limits<double>::quiet_NaN(),
                                        std::numeric_limits<double>::infinity(), 22050, 384000};
    ProcessSetup s{};
    const uint8_t m = in_.u8();
    s.processMode = (m & 0x40) ? static_cast<int32_t>(in_.u32()) : m % 3;
    s.symbolicSampleSize = (m & 0x80) ? ((m & 0x20) ? static_cast<int32_t>(in_.u32()) : 1) : 0;
    const uint8_t b = in_.u8();
    // Large blocks are kept rare: they cost the fuzzer time, not coverage.
    s.maxSamplesPerBlock = b < 240 ? kBlocks[b % 9] : kBlocks[b % std::size(kBlocks)];
    const uint8_t r = in_.u8();
    s.sampleRate = r < 250 ? kRates[r % std::size(kRates)] : std::bit_cast<double>(in_.u64());
    const tresult res = proc_->vtbl->setupProcessing(proc_, (m & 0x10) && (m & 8) ? nullptr : &s);
    okOrFalse(res);
    if (res == kResultOk && s.maxSamplesPerBlock > 0) maxBlock_ = s.maxSamplesPerBlock;
  }

  // One block; the outputs of an accepted block must all be finite.
  void process() {
    const uint8_t shape = in_.u8();
    const uint8_t n8 = in_.u8();
    int32_t n;
    if (n8 < 200) {
      n = n8 % 70;
    } else if (n8 < 240) {
      n = std::min(maxBlock_, 4096);
    } else if (n8 < 250) {
      n = std::min(maxBlock_ + 1 + in_.u8(), 8192);  // beyond the announced block size
    } else {
      n = -static_cast<int32_t>(in_.u8());
    }
    const size_t len = static_cast<size_t>(std::max(n, 0));

    // Buffers exactly as long as the block, so a read or write past it is
    // seen by the address sanitizer.
    std::vector<std::unique_ptr<float[]>> keep;
    auto channel = [&](float fill) {
      keep.push_back(std::make_unique<float[]>(std::max<size_t>(len, 1)));
      std::fill_n(keep.back().get(), len, fill);
      return keep.back().get();
    };
    float* inPtrs[4] = {};
    float* outPtrs[4] = {};
    const uint8_t sig = in_.u8();
    for (int c = 0; c < 4; ++c) {
      inPtrs[c] = channel(0);
      outPtrs[c] = channel(c == 0 ? 7.0f : -7.0f);
      float* x = inPtrs[c];
      for (size_t i = 0; i < len; ++i) {
        switch (sig % 8) {
          case 0: x[i] = 0; break;
          case 1: x[i] = std::sin(static_cast<float>(phase_ + i) * 0.01f * (1 + sig / 6)); break;
          case 2: x[i] = (i & 1) ? 1.0f : -1.0f; break;
          case 3: x[i] = 1e-41f; break;
          case 4: x[i] = c == 0 ? 4.0f : -4.0f; break;
          case 5: x[i] = static_cast<float>(static_cast<int8_t>(in_.u8())) / 32.0f; break;
          // Hosts do send broken samples now and then; they must not break
          // the output for good.
          case 6: x[i] = (i % 61 == 7) ? std::numeric_limits<float>::quiet_NaN() : 0.5f; break;
          default: x[i] = (i & 1) ? std::numeric_limits<float>::infinity() : -3e38f; break;
        }
      }
    }
    phase_ += len;
    AudioBusBuffers inBus[2]{}, outBus[2]{};
    float* const* inTable = inPtrs;
    float* const* outTable = outPtrs;
    for (int b = 0; b < 2; ++b) {
      inBus[b].numChannels = 2;
      outBus[b].numChannels = 2;
      inBus[b].channelBuffers32 = const_cast<float**>(inTable + 2 * b);
      outBus[b].channelBuffers32 = const_cast<float**>(outTable + 2 * b);
    }
    ProcessData d{};
    d.processMode = kRealtime;
    d.symbolicSampleSize = (shape & 0x80) && (shape & 0x40) ? 1 : 0;
    d.numSamples = n;
    d.numInputs = 1;
    d.numOutputs = 1;
    d.inputs = inBus;
    d.outputs = outBus;
    switch (shape & 7) {
      case 0: break;
      case 1: d.numInputs = 0; d.inputs = nullptr; break;
      case 2: d.numOutputs = 0; d.outputs = nullptr; break;
      case 3: outBus[0].numChannels = 1 + in_.u8() % 3; inBus[0].numChannels = in_.u8() % 4; break;
      case 4: outBus[0].channelBuffers32 = nullptr; break;
      case 5: outPtrs[1] = nullptr; break;
      case 6: d.numInputs = 2; d.numOutputs = 2; break;
      case 7: d.numOutputs = in_.flag() ? -1 : 1; d.outputs = in_.flag() ? nullptr : outBus; break;
    }
    Changes changes;
    if (shape & 8) {
      const int queues = 1 + in_.u8() % 14;
      changes.nullQueues = in_.u8() < 20;
      for (int q = 0; q < queues; ++q) {
        auto queue = std::make_unique<Queue>();
        queue->id = paramId(in_);
        queue->refusePoints = in_.u8() < 15;
        const int points = in_.u8() % 6;
        for (int p = 0; p < points; ++p) {
          const uint8_t o = in_.u8();
          int32_t off = o < 230 ? (n > 0 ? o % n : o % 8)
                                : o < 245 ? -static_cast<int32_t>(in_.u8()) : n + in_.u8();
          if (o == 255) off = static_cast<int32_t>(in_.u32());
          queue->points.emplace_back(off, in_.value());
        }
        changes.queues.push_back(std::move(queue));
      }
      d.inputParameterChanges = &changes.face;
    }
    Events events, outEvents;
    if (shape & 16) {
      const int count = in_.u8() % 12;
      events.refuseSome = in_.u8() < 30;
      for (int i = 0; i < count; ++i) {
        Event e{};
        const uint8_t t = in_.u8();
        e.type = t < 100 ? Event::kNoteOnEvent : t < 200 ? Event::kNoteOffEvent : t % 8;
        e.sampleOffset = static_cast<int32_t>(in_.u8()) - 10;
        e.busIndex = in_.u8() % 2;
        if (e.type == Event::kNoteOnEvent) {
          e.noteOn.channel = static_cast<int16_t>(in_.u8() % 20);
          e.noteOn.pitch = static_cast<int16_t>(in_.u8());
          e.noteOn.velocity = static_cast<float>(in_.value());
          e.noteOn.noteId = -1;
        } else if (e.type == Event::kNoteOffEvent) {
          e.noteOff.channel = static_cast<int16_t>(in_.u8() % 20);
          e.noteOff.pitch = static_cast<int16_t>(in_.u8());
          e.noteOff.velocity = static_cast<float>(in_.value());
          e.noteOff.noteId = -1;
        } else if (e.type == Event::kDataEvent) {
          e.data.size = 0;  // a data event's bytes are never read
          e.data.bytes = nullptr;
        }
        events.events.push_back(e);
      }
      d.inputEvents = &events.face;
    }
    if (shape & 32) d.outputEvents = &outEvents.face;
    ProcessContext ctx{};
    if (in_.u8() & 1) {
      ctx.state = in_.u32();
      ctx.sampleRate = in_.value() * 96000;
      ctx.tempo = in_.value() * 300;
      ctx.projectTimeSamples = static_cast<int64_t>(in_.u32());
      ctx.projectTimeMusic = in_.value() * 1000;
      ctx.continousTimeSamples = static_cast<int64_t>(in_.u64());
      d.processContext = &ctx;
    }
    ProcessData* arg = (shape & 0xC0) == 0x40 && in_.u8() < 10 ? nullptr : &d;
    const tresult r = proc_->vtbl->process(proc_, arg);
    okOrFalse(r);
    if (r == kResultOk && arg) {
      for (int c = 0; c < 4; ++c) {
        if (!outPtrs[c]) continue;
        for (size_t i = 0; i < len; ++i) {
          if (std::isfinite(outPtrs[c][i])) continue;
          std::fprintf(stderr, "host sequence: output %d sample %zu of %zu is %g (signal %d)\n", c, i,
                       len, static_cast<double>(outPtrs[c][i]), sig % 8);
          for (ParamID id = 0; id < kParameters; ++id)
            std::fprintf(stderr, "  parameter %u = %.17g\n", id,
                         ctrl_->vtbl->getParamNormalized(ctrl_, id));
          check(false);
        }
      }
    }
    check(!changes.c.overReleased && !events.c.overReleased && !outEvents.c.overReleased);
  }

  void setParam() {
    const ParamID id = paramId(in_);
    const double v = in_.value();
    const tresult r = ctrl_->vtbl->setParamNormalized(ctrl_, id, v);
    okOrFalse(r);
    // Known controls take every value (non-finite ones without effect).
    if (id < kParameters && id != 11) check(r == kResultOk);
    if (id == 11 && std::isfinite(v)) check(r == kResultOk);
    checkValues();
  }

  void checkValues() {
    for (ParamID id = 0; id < kParameters; ++id) {
      const double v = ctrl_->vtbl->getParamNormalized(ctrl_, id);
      check(std::isfinite(v) && v >= 0 && v <= 1);
    }
  }

  void text() {
    const ParamID id = paramId(in_);
    char16 s[128];
    std::fill(std::begin(s), std::end(s), u'#');  // no terminator unless written
    const double v = in_.value();
    tresult r = ctrl_->vtbl->getParamStringByValue(ctrl_, id, v, in_.u8() < 10 ? nullptr : s);
    okOrFalse(r);
    if (r == kResultOk && std::find(std::begin(s), std::end(s), u'#') != std::begin(s)) {
      check(std::find(std::begin(s), std::end(s), char16{0}) != std::end(s));
    }
    // Parse either the text just made or one from the input, which may hold
    // unpaired surrogates and lack a terminator.
    const uint8_t k = in_.u8();
    if (k & 1) {
      const int len = in_.u8() % 129;
      static constexpr char16 kAlphabet[] = u"0123456789.-+e kHzmsdB:o%InfaN \xD800\xDC00";
      for (int i = 0; i < len && i < 128; ++i) {
        const uint8_t c = in_.u8();
        s[i] = c < 200 ? kAlphabet[c % (std::size(kAlphabet) - 1)] : static_cast<char16>(in_.u16());
      }
      if (len < 128) s[len] = 0;
    }
    ParamValue out = -42;
    r = ctrl_->vtbl->getParamValueByString(ctrl_, id, (k & 2) ? nullptr : s,
                                           (k & 4) && in_.u8() < 10 ? nullptr : &out);
    okOrFalse(r);
    if (r == kResultOk && out != -42) check(std::isfinite(out) && out >= 0 && out <= 1);
    const double plain = ctrl_->vtbl->normalizedParamToPlain(ctrl_, id, in_.value());
    const double back = ctrl_->vtbl->plainParamToNormalized(ctrl_, id, plain);
    if (id < kParameters && std::isfinite(plain)) check(std::isnan(back) || (back >= -1e-9 && back <= 1 + 1e-9));
  }

  // getState of either face into a host stream, then setState of either face
  // from the saved bytes after the input has mutated them.
  void saveAndLoad() {
    Stream out;
    const uint8_t m = in_.u8();
    if (m & 1) out.configure(in_);
    const tresult g = (m & 2) ? ctrl_->vtbl->getState(ctrl_, (m & 4) ? &out.face : nullptr)
                              : comp_->vtbl->getState(comp_, (m & 4) ? &out.face : nullptr);
    okOrFalse(g);
    check(!out.c.overReleased && out.c.refs == 1);
    if (g == kResultOk && out.shortWrite == 0 && out.failAfter == INT64_MAX) saved_ = out.bytes;
    if (saved_.empty()) return;

    Stream in;
    in.bytes = saved_;
    const int mutations = in_.u8() % 6;
    for (int i = 0; i < mutations; ++i) {
      const uint8_t op = in_.u8();
      const size_t at = in_.u16() % (in.bytes.size() + 1);
      switch (op % 5) {
        case 0: if (at < in.bytes.size()) in.bytes[at] ^= static_cast<uint8_t>(1u << (op >> 5)); break;
        case 1: if (at < in.bytes.size()) in.bytes[at] = in_.u8(); break;
        case 2: in.bytes.resize(at); break;
        case 3: in.bytes.insert(in.bytes.begin() + static_cast<ptrdiff_t>(at), in_.u8()); break;
        case 4: {  // a whole value of the parameter or bank section
          const uint64_t bits = std::bit_cast<uint64_t>(in_.value());
          for (int b = 0; b < 8 && at + b < in.bytes.size(); ++b)
            in.bytes[at + b] = static_cast<uint8_t>(bits >> (8 * b));
          break;
        }
      }
    }
    if (in_.u8() & 1) in.configure(in_);
    if (in.failSeek || in.failTell) in.pos = 0;
    const uint8_t which = in_.u8() % 3;
    Stream* arg = in_.u8() < 8 ? nullptr : &in;
    IBStream* s = arg ? &arg->face : nullptr;
    const tresult r = which == 0   ? comp_->vtbl->setState(comp_, s)
                      : which == 1 ? ctrl_->vtbl->setComponentState(ctrl_, s)
                                   : ctrl_->vtbl->setState(ctrl_, s);
    okOrFalse(r);
    check(!in.c.overReleased && in.c.refs == 1);
    checkValues();
  }

  void handler() {
    const uint8_t m = in_.u8();
    if (m < 40) {
      okOrFalse(ctrl_->vtbl->setComponentHandler(ctrl_, nullptr));
      return;
    }
    handlers_.push_back(std::make_unique<Handler>());
    handlers_.back()->mode = m;
    check(ctrl_->vtbl->setComponentHandler(ctrl_, &handlers_.back()->face) == kResultOk);
  }

  void busQueries() {
    const int32_t type = in_.smallInt(-1, 2);
    const int32_t dir = in_.smallInt(-1, 2);
    const int32_t index = in_.smallInt(-2, 3);
    const int32_t count = comp_->vtbl->getBusCount(comp_, type, dir);
    check(count >= 0 && count <= 1);
    BusInfo info{};
    okOrFalse(comp_->vtbl->getBusInfo(comp_, type, dir, index, in_.u8() < 10 ? nullptr : &info));
    okOrFalse(comp_->vtbl->activateBus(comp_, type, dir, index, in_.u8() & 1));
    SpeakerArrangement arr[3] = {3, 3, 3};
    if (in_.u8() & 1) arr[0] = in_.u64();
    const int32_t ins = in_.smallInt(-1, 3), outs = in_.smallInt(-1, 3);
    okOrFalse(proc_->vtbl->setBusArrangements(proc_, in_.flag() ? nullptr : arr, ins,
                                              in_.flag() ? nullptr : arr + 1, outs));
    SpeakerArrangement got = 0;
    okOrFalse(proc_->vtbl->getBusArrangement(proc_, dir, index, &got));
    okOrFalse(proc_->vtbl->canProcessSampleSize(proc_, in_.smallInt(-1, 2)));
    (void)proc_->vtbl->getLatencySamples(proc_);
    (void)proc_->vtbl->getTailSamples(proc_);
    okOrFalse(comp_->vtbl->setIoMode(comp_, in_.smallInt(-1, 3)));
    uint8_t cid[16] = {};
    check(comp_->vtbl->getControllerClassId(comp_, cid) == kNotImplemented);
    RoutingInfo a{}, b{};
    check(comp_->vtbl->getRoutingInfo(comp_, &a, &b) == kNotImplemented);
    void* obj = reinterpret_cast<void*>(1);
    const tresult q = comp_->vtbl->queryInterface(comp_, iidFor(in_.u8()), &obj);
    check((q == kResultOk && obj) || (q == kNoInterface && !obj));
    if (q == kResultOk) static_cast<FUnknown*>(obj)->vtbl->release(obj);
    // The factory, as a scanner sees it, beside the instance.
    IPluginFactory* f = host().factory;
    PClassInfo ci{};
    const tresult c = f->vtbl->getClassInfo(f, in_.smallInt(-2, 2), in_.flag() ? nullptr : &ci);
    check(c == kResultOk || c == kResultFalse || c == kInvalidArgument);
    PFactoryInfo fi{};
    check(f->vtbl->getFactoryInfo(f, &fi) == kResultOk && f->vtbl->countClasses(f) == 1);
    uint8_t other[16];
    std::memcpy(other, host().cid, 16);
    if (in_.flag()) other[in_.u8() % 16] ^= 1;
    obj = reinterpret_cast<void*>(1);
    const tresult made = f->vtbl->createInstance(f, in_.flag() ? nullptr : reinterpret_cast<char*>(other),
                                                 reinterpret_cast<const char*>(iidFor(in_.u8())), &obj);
    check((made == kResultOk && obj) ||
          ((made == kNoInterface || made == kInvalidArgument) && obj == nullptr));
    if (made == kResultOk) check(static_cast<FUnknown*>(obj)->vtbl->release(obj) == 0);
  }

  void controllerQueries() {
    const int32_t count = ctrl_->vtbl->getParameterCount(ctrl_);
    check(count == static_cast<int32_t>(kParameters));
    ParameterInfo info{};
    const int32_t index = in_.smallInt(-2, static_cast<int32_t>(kParameters) + 1);
    const tresult r = ctrl_->vtbl->getParameterInfo(ctrl_, index, in_.u8() < 10 ? nullptr : &info);
    okOrFalse(r);
    if (r == kResultOk) {
      check(index >= 0 && index < static_cast<int32_t>(kParameters));
      check(info.defaultNormalizedValue >= 0 && info.defaultNormalizedValue <= 1);
    }
    check(ctrl_->vtbl->initialize(ctrl_, nullptr) == kResultOk);
    check(ctrl_->vtbl->terminate(ctrl_) == kResultOk);
    checkValues();
  }

  void unitQueries() {
    if (!unit_) return;
    // The root with the program list and the four parameter groups.
    check(unit_->vtbl->getUnitCount(unit_) == 5);
    check(unit_->vtbl->getProgramListCount(unit_) == 1);
    UnitInfo ui{};
    const int32_t unitIndex = in_.smallInt(-1, 6);
    const tresult u = unit_->vtbl->getUnitInfo(unit_, unitIndex, in_.flag() ? nullptr : &ui);
    check(u == kResultOk || u == kInvalidArgument || u == kResultFalse);
    if (u == kResultOk) check(unitIndex >= 0 && unitIndex < 5 && (unitIndex == 0) == (ui.id == 0));
    ProgramListInfo pi{};
    const tresult p = unit_->vtbl->getProgramListInfo(unit_, in_.smallInt(-1, 1), in_.flag() ? nullptr : &pi);
    check(p == kResultOk || p == kInvalidArgument || p == kResultFalse);
    char16 name[128];
    const tresult n = unit_->vtbl->getProgramName(unit_, in_.smallInt(-1, 1), in_.smallInt(-1, 5),
                                                  in_.flag() ? nullptr : name);
    check(n == kResultOk || n == kInvalidArgument || n == kResultFalse);
    if (n == kResultOk) check(std::find(std::begin(name), std::end(name), char16{0}) != std::end(name));
    check(unit_->vtbl->getSelectedUnit(unit_) == 0);
    const tresult s = unit_->vtbl->selectUnit(unit_, in_.smallInt(-1, 1));
    check(s == kResultOk || s == kInvalidArgument);
    check(unit_->vtbl->setUnitProgramData(unit_, 0, 0, nullptr) == kNotImplemented);
    // Program selection from the controller, the path hosts use for their
    // program menus.
    okOrFalse(ctrl_->vtbl->setParamNormalized(ctrl_, 11, in_.smallInt(0, 3) / 3.0));
  }

  // Views: created, attached to a window that exists or not, driven with
  // any size, key, wheel, focus and scale, ticked through the run loop,
  // removed and released, in any order.
  void view() {
    static constexpr const char* kNames[] = {"editor", "Editor", "", "editor2", nullptr};
    if (!view_) {
      view_ = ctrl_->vtbl->createView(ctrl_, kNames[in_.u8() % std::size(kNames)]);
      return;
    }
    auto some = [](tresult r) { check(r >= kNoInterface && r <= kOutOfMemory); };
    static constexpr const char* kTypes[] = {kPlatformTypeX11EmbedWindowID, kPlatformTypeHWND, "",
                                             nullptr};
    ViewRect r{in_.smallInt(-10, 10), in_.smallInt(-10, 10), in_.smallInt(-100, 5000),
               in_.smallInt(-100, 5000)};
    switch (in_.u8() % 14) {
      case 0: some(view_->vtbl->setFrame(view_, in_.flag() ? nullptr : &frame_.face)); break;
      case 1: {
        // No window, the host's window (when there is a display), or an ID
        // that names no window.
        const uint8_t p = in_.u8();
        const uintptr_t id = p < 40 ? 0 : (p < 180 && host().window) ? host().window : 0x200000 + p;
        void* parent = reinterpret_cast<void*>(id);
        some(view_->vtbl->attached(view_, parent, kTypes[in_.u8() % std::size(kTypes)]));
        break;
      }
      case 2: some(view_->vtbl->removed(view_)); break;
      case 3: some(view_->vtbl->onSize(view_, in_.flag() ? nullptr : &r)); break;
      case 4: some(view_->vtbl->getSize(view_, in_.flag() ? nullptr : &r)); break;
      case 5: some(view_->vtbl->checkSizeConstraint(view_, in_.flag() ? nullptr : &r)); break;
      case 6: some(view_->vtbl->canResize(view_)); break;
      case 7:
        some(view_->vtbl->onKeyDown(view_, static_cast<char16>(in_.u16()),
                                    static_cast<int16_t>(in_.u16()), static_cast<int16_t>(in_.u8())));
        break;
      case 8:
        some(view_->vtbl->onKeyUp(view_, static_cast<char16>(in_.u16()),
                                  static_cast<int16_t>(in_.u16()), static_cast<int16_t>(in_.u8())));
        break;
      case 9: some(view_->vtbl->onWheel(view_, static_cast<float>(in_.value() * 20 - 10))); break;
      case 10: some(view_->vtbl->onFocus(view_, in_.u8() & 1)); break;
      case 11: {
        some(view_->vtbl->isPlatformTypeSupported(view_, kTypes[in_.u8() % std::size(kTypes)]));
        void* obj = nullptr;
        if (view_->vtbl->queryInterface(view_, IPlugViewContentScaleSupport::iid.data(), &obj) ==
            kResultOk) {
          auto* scale = static_cast<IPlugViewContentScaleSupport*>(obj);
          some(scale->vtbl->setContentScaleFactor(scale, static_cast<float>(in_.value() * 10)));
          scale->vtbl->release(scale);
        }
        break;
      }
      case 12: {
        const uint8_t m = in_.u8();
        frame_.offerLoop = m & 1;
        frame_.refuseTimers = m & 2;
        frame_.resizeInside = m & 4;
        for (int i = 0; i < 1 + (m >> 5); ++i) frame_.fire();
        break;
      }
      case 13:
        // A host that releases the view without removing it first.
        check(view_->vtbl->release(view_) == 0);
        view_ = nullptr;
        check(frame_.timers.empty());
        break;
    }
  }

  Bytes& in_;
  // Outlives the view (members go in reverse order).
  Frame frame_;
  IPlugView* view_ = nullptr;
  IComponent* comp_;
  IAudioProcessor* proc_ = nullptr;
  IEditController* ctrl_ = nullptr;
  IUnitInfo* unit_ = nullptr;
  int32_t maxBlock_ = 8192;
  size_t phase_ = 0;
  std::vector<uint8_t> saved_;
  std::vector<std::unique_ptr<Handler>> handlers_;

 public:
  // The handlers must outlive the instance (which releases the last one at
  // its final release); the caller keeps them until then.
  std::vector<std::unique_ptr<Handler>> takeHandlers() { return std::move(handlers_); }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // What the shared object's load does before a host can call it.
  quarrion::bass::installBassEditor();
  quarrion::bass::product().MustRegister();
  Host& h = host();
  h.factory = GetPluginFactory();
  check(h.factory != nullptr && ModuleEntry(nullptr));
  PClassInfo info{};
  check(h.factory->vtbl->getClassInfo(h.factory, 0, &info) == kResultOk);
  std::memcpy(h.cid, info.cid.data(), 16);
  openHostWindow(h);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Host& h = host();
  Bytes in(data, size);
  void* obj = nullptr;
  const tresult r = h.factory->vtbl->createInstance(
      h.factory, reinterpret_cast<const char*>(h.cid),
      reinterpret_cast<const char*>(IComponent::iid.data()), &obj);
  check(r == kResultOk && obj != nullptr);
  auto* comp = static_cast<IComponent*>(obj);
  std::vector<std::unique_ptr<Handler>> handlers;
  {
    Session s(in, comp);
    // A bounded number of calls keeps each input quick.
    for (int i = 0; i < 64 && !in.empty(); ++i) s.step();
    handlers = s.takeHandlers();
  }
  check(comp->vtbl->release(comp) == 0);
  // The final release dropped every reference the module held on the host's
  // handlers.
  for (auto& hd : handlers) check(hd->c.refs == 1 && !hd->c.overReleased);
  return 0;
}
