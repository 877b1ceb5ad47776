// A module built from the framework and the bridge like the product, whose
// processors offer small test editors that need no window system. The
// editors follow a script and log what they see (view_probe.h); exported
// functions let the tests make an editor use its context, also after its
// view is gone, so that the view bridge can be driven from the host's side.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/module_exports.h"
#include "framework/param/builder.h"
#include "framework/plugin/base_processor.h"
#include "framework/plugin/editor.h"
#include "internal/product/product.h"
#include "view/view_probe.h"

namespace {

using tessel::Error;
using tessel::Result;
using namespace tessel::plugin;
using viewprobe::Log;
using viewprobe::Script;

// The script in force after loading and after each viewprobeReset. A zero attachTimer, or a zero
// width in attachResize or tickResize, switches that step off.
constexpr Script kDefaultScript = {
    .initial = {543, 287},
    .noEditor = false,
    .failAttach = false,
    .attachTimer = 0,
    .attachResize = {0, 0},
    .failResize = false,
    .failScale = false,
    .handleInput = false,
    .constrainMin = {100, 50},
    .constrainMax = {2000, 1000},
    .throwInRemove = false,
    .tickResize = {0, 0},
    .throwInTick = false,
};

// One editor's log and context, kept after the editor is gone.
struct editorEntry {
  Log log{};
  Script script{};
  // A copy of the context passed to CreateEditor, which is what lets the exported functions act
  // for an editor that no longer exists.
  EditorContext ctx;
  // A timer's position here is the number the exported timer functions use, so entries are only
  // appended.
  std::vector<StopTimer> stops;
};

// Each new editor takes a copy of this, so a change affects editors created later and not those
// already there.
Script script = kDefaultScript;
// The index is the editor number in the exported functions. The list shares each entry with its
// editor, so a log stays readable until viewprobeReset drops it.
std::vector<std::shared_ptr<editorEntry>> editors;
std::atomic<int32_t> tracedCreateView{0}, tracedAttached{0}, tracedRemoved{0};

// Turns an error into a number for the C interface: 0 for none, its own code if it has one,
// otherwise 1, so that a failure without a code is not taken for success.
int32_t codeOf(const Error& err) {
  if (!err) return 0;
  const int code = err.FindCode();
  return code != 0 ? code : 1;
}

// Cuts the text to cap - 1 bytes and terminates it: with cap 8, "attach refused" becomes "attach
// ". A null or empty destination is left alone.
void copyText(std::string_view text, char* dst, int32_t cap) {
  if (dst == nullptr || cap <= 0) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(cap - 1));
  std::memcpy(dst, text.data(), n);
  dst[n] = '\0';
}

// Starts a timer whose ticks follow the entry's script. The callback holds the entry weakly, so a
// running timer does not keep it alive, and a tick does nothing once both the editor and the list
// have let go of it.
Result<StopTimer> startTimer(const std::shared_ptr<editorEntry>& e, int64_t ns) {
  std::weak_ptr<editorEntry> weak = e;
  return e->ctx.StartTimer(std::chrono::nanoseconds(ns), [weak] {
    // This strong reference lasts for the whole tick. If the resize request makes the host drop
    // the editor, or the list is cleared meanwhile, the entry can still be used below.
    std::shared_ptr<editorEntry> entry = weak.lock();
    if (!entry) return;
    ++entry->log.ticks;
    const viewprobe::Size s = entry->script.tickResize;
    if (s.width != 0) (void)entry->ctx.RequestResize({s.width, s.height});
    // An editor's tick goes on using the editor after its requests.
    if (entry->log.destroyed) entry->log.destroyedInTick = true;
    // Thrown last, so the tick has been counted and its resize requested before the exception
    // leaves the callback.
    if (entry->script.throwInTick) throw std::runtime_error(viewprobe::kTickException);
  });
}

// The scripted behaviour both editor kinds share. All state lives in the entry and not in the
// editor, so the log survives the destructor, which records its own run there.
class baseEditor : public EditorView {
 public:
  explicit baseEditor(std::shared_ptr<editorEntry> e) : e_(std::move(e)) {}
  ~baseEditor() override { e_->log.destroyed = true; }

  bool SupportsPlatform(EditorPlatform platform) override { return platform == "X11EmbedWindowID"; }
  // Runs the scripted steps in a fixed order: log, timer, resize request, then refusal. With
  // failAttach set, the timer and the request have therefore already happened, and the timer is
  // not stopped here.
  Error Attach(EditorPlatform platform, uintptr_t parent) override {
    Log& log = e_->log;
    ++log.attaches;
    log.parent = parent;
    copyText(platform, log.platform, sizeof log.platform);
    if (e_->script.attachTimer != 0) {
      Result<StopTimer> stop = startTimer(e_, e_->script.attachTimer);
      log.attachTimerCode = stop ? 0 : codeOf(stop.error());
      if (stop) e_->stops.push_back(*stop);
    }
    // Asks for a new size while Attach is still running, so the request is made before the attach
    // has been answered.
    const viewprobe::Size s = e_->script.attachResize;
    if (s.width != 0) log.attachResizeCode = codeOf(e_->ctx.RequestResize({s.width, s.height}));
    if (e_->script.failAttach) return Error::New("attach refused");
    return Error();
  }
  EditorSize InitialSize() override {
    return {e_->script.initial.width, e_->script.initial.height};
  }
  // Logged before the scripted refusal, so resizes and lastResize include refused sizes.
  Error Resize(EditorSize size) override {
    ++e_->log.resizes;
    e_->log.lastResize = {size.Width, size.Height};
    if (e_->script.failResize) return Error::New("resize refused");
    return Error();
  }
  void Remove() override {
    // Counted before the throw, so a test can tell that Remove was reached even when it fails.
    ++e_->log.removes;
    if (e_->script.throwInRemove) throw std::runtime_error(viewprobe::kRemoveException);
  }

 protected:
  std::shared_ptr<editorEntry> e_;
};

// Implements none of the optional editor interfaces, for the case where the bridge finds only the
// basic ones.
class plainEditor final : public baseEditor {
 public:
  using baseEditor::baseEditor;
};

// Adds the optional input, resizing and scaling interfaces. Each call is logged first, and the
// answers come from the script.
class fullEditor final : public baseEditor,
                         public EditorInput,
                         public ResizableEditor,
                         public ScalableEditor {
 public:
  using baseEditor::baseEditor;

  bool OnKey(EditorKey key, bool down) override {
    Log& log = e_->log;
    ++log.keys;
    log.lastCharacter = key.Character;
    log.lastCode = key.Code;
    log.lastModifiers = key.Modifiers;
    log.lastDown = down;
    return e_->script.handleInput;
  }
  bool OnWheel(float distance) override {
    ++e_->log.wheels;
    e_->log.lastWheel = distance;
    return e_->script.handleInput;
  }
  void OnFocus(bool focused) override {
    ++e_->log.focusCalls;
    e_->log.lastFocus = focused;
  }
  EditorSize ConstrainSize(EditorSize size) override {
    ++e_->log.constrains;
    e_->log.lastProposal = {size.Width, size.Height};
    const viewprobe::Size lo = e_->script.constrainMin, hi = e_->script.constrainMax;
    // Width and height are limited separately: under the default script a proposal of 50 x 1200
    // becomes 100 x 1000. std::clamp requires that constrainMin does not exceed constrainMax, so a
    // script must keep them in order.
    return {std::clamp(size.Width, lo.width, hi.width),
            std::clamp(size.Height, lo.height, hi.height)};
  }
  Error SetScaleFactor(float factor) override {
    ++e_->log.scales;
    e_->log.lastScale = factor;
    if (e_->script.failScale) return Error::New("scale refused");
    return Error();
  }
};

// Counts three view-related host calls by method name. The counters are global, so they add up
// over all processors until viewprobeReset. The class without an editor uses this type directly.
class tracingProcessor : public BaseProcessor, public HostCallObserver {
 public:
  void ObserveHostCall(const HostCall& call) override {
    if (call.Method == "IEditController.createView") tracedCreateView.fetch_add(1);
    if (call.Method == "IPlugView.attached") tracedAttached.fetch_add(1);
    if (call.Method == "IPlugView.removed") tracedRemoved.fetch_add(1);
  }
};

class editorProcessor final : public tracingProcessor, public EditorProvider {
 public:
  // Registers the parameter kEditParameter, which gives viewprobeEdit a known ID to edit.
  explicit editorProcessor(bool full) : full_(full) {
    (void)Parameters().Add(tessel::param::New(viewprobe::kEditParameter, "Gain").TryBuild().param);
  }
  std::unique_ptr<EditorView> CreateEditor(const EditorContext& ctx) override {
    // Returns before an entry is made, so a refused editor uses up no editor number.
    if (script.noEditor) return nullptr;
    auto e = std::make_shared<editorEntry>();
    e->script = script;
    e->ctx = ctx;
    // Must come before the returns below, which move e away.
    editors.push_back(e);
    if (full_) return std::make_unique<fullEditor>(std::move(e));
    return std::make_unique<plainEditor>(std::move(e));
  }

 private:
  bool full_;
};

// One plug-in class per kind. The kind also indexes kClassIDs, so it must be one of the values
// that table covers.
class viewClass : public Plugin {
 public:
  explicit viewClass(int32_t kind) : kind_(kind) {}
  Info GetInfo() const override {
    return {viewprobe::kClassIDs[kind_], viewprobe::kClassIDs[kind_], "1.0.0", "Tessel", "Fx"};
  }
  std::unique_ptr<Processor> CreateProcessor() const override {
    if (kind_ == viewprobe::kNoEditor) return std::make_unique<tracingProcessor>();
    return std::make_unique<editorProcessor>(kind_ == viewprobe::kFullEditor);
  }

 private:
  int32_t kind_;
};

// Runs while the module is being loaded, so the product is registered before the loader can call
// any exported function.
[[gnu::constructor]] void registerViewProbe() {
  tessel::product::Product p;
  p.Name = "View probe";
  p.Factory = {"Tessel", "https://tessel-audio.org", ""};
  p.Classes = {
      std::make_shared<const viewClass>(viewprobe::kFullEditor),
      std::make_shared<const viewClass>(viewprobe::kPlainEditor),
      std::make_shared<const viewClass>(viewprobe::kNoEditor),
  };
  p.MustRegister();
}

// Gives null for a number outside the list. The pointer is borrowed and must not be kept across
// viewprobeReset.
editorEntry* entryOf(int32_t editor) {
  if (editor < 0 || static_cast<size_t>(editor) >= editors.size()) return nullptr;
  return editors[static_cast<size_t>(editor)].get();
}

}  // namespace

extern "C" {

// Restores the script in place, so a pointer from viewprobeScript stays good, while log pointers
// may not. Editor numbers start again at 0; an editor still alive keeps its own entry but can no
// longer be reached by number.
[[gnu::visibility("default")]] void viewprobeReset() {
  script = kDefaultScript;
  editors.clear();
  tracedCreateView = tracedAttached = tracedRemoved = 0;
}

[[gnu::visibility("default")]] Script* viewprobeScript() { return &script; }

[[gnu::visibility("default")]] Log* viewprobeLog(int32_t editor) {
  editorEntry* e = entryOf(editor);
  return e != nullptr ? &e->log : nullptr;
}

[[gnu::visibility("default")]] int32_t viewprobeEditorCount() {
  return static_cast<int32_t>(editors.size());
}

[[gnu::visibility("default")]] void viewprobeTraced(viewprobe::Traced* out) {
  *out = {tracedCreateView.load(), tracedAttached.load(), tracedRemoved.load()};
}

// Returns 1 for an unknown editor and leaves msg untouched; an error without a code of its own
// also gives 1, but with its message copied.
[[gnu::visibility("default")]] int32_t viewprobeRequestResize(int32_t editor, int32_t width,
                                                              int32_t height, char* msg,
                                                              int32_t cap) {
  editorEntry* e = entryOf(editor);
  if (e == nullptr) return 1;
  const Error err = e->ctx.RequestResize({width, height});
  copyText(err.Message(), msg, cap);
  return codeOf(err);
}

// Returns the timer's number for viewprobeStopTimer, or -1 on failure. A timer started by Attach
// shares the numbering: if the script started one, it is 0 and the first one from here is 1.
[[gnu::visibility("default")]] int32_t viewprobeStartTimer(int32_t editor, int64_t nanoseconds,
                                                           char* msg, int32_t cap) {
  if (entryOf(editor) == nullptr) return -1;
  const std::shared_ptr<editorEntry>& e = editors[static_cast<size_t>(editor)];
  Result<StopTimer> stop = startTimer(e, nanoseconds);
  if (!stop) {
    copyText(stop.error().Message(), msg, cap);
    return -1;
  }
  copyText("", msg, cap);
  e->stops.push_back(*stop);
  return static_cast<int32_t>(e->stops.size() - 1);
}

[[gnu::visibility("default")]] void viewprobeStopTimer(int32_t editor, int32_t timer) {
  editorEntry* e = entryOf(editor);
  if (e == nullptr || timer < 0 || static_cast<size_t>(timer) >= e->stops.size()) return;
  // The stop function stays in the list, so the other timer numbers do not shift and a test can
  // call the same one again.
  e->stops[static_cast<size_t>(timer)]();
}

[[gnu::visibility("default")]] void viewprobeEdit(int32_t editor, uint32_t id, double value,
                                                  viewprobe::EditCodes* out) {
  editorEntry* e = entryOf(editor);
  if (e == nullptr) {
    *out = {1, 1, 1};
    return;
  }
  const EditorParameters& p = e->ctx.Parameters;
  // All three steps run even if an earlier one fails, so each reports its own code.
  out->begin = codeOf(p.BeginEdit(id));
  out->perform = codeOf(p.PerformEdit(id, value));
  out->end = codeOf(p.EndEdit(id));
}

// Uses the stored context, so it can be called after the editor is destroyed, with the same return
// codes as viewprobeRequestResize.
[[gnu::visibility("default")]] int32_t viewprobeMarkDirty(int32_t editor, char* msg, int32_t cap) {
  editorEntry* e = entryOf(editor);
  if (e == nullptr) return 1;
  const Error err = e->ctx.MarkDirty();
  copyText(err.Message(), msg, cap);
  return codeOf(err);
}

}  // extern "C"
