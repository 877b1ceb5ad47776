/*
 * Turns panel window events and host calls into parameter edits, and draws the resulting values
 * back into the window. Events drained by tick() go through x11Pointer() to pointer(), which picks
 * a dial, switch, selector or caption; the edits that follow reach the host through sendEdit(),
 * while refresh() reads the values back, composes a frame and presents it. A gesture stays open in
 * editID until finish() ends it, so a drag forms one gesture from its first change to the release.
 * Because a host call can detach the editor, code that continues after one compares attachment_
 * with the number it saved beforehand. Values a dial shows beyond its control's range live in
 * localDials and count only while the control is untouched since.
 */
#include "plugins/bass/quarrion/editor_controls.h"

#include <algorithm>
#include <cmath>

#include "framework/format/text.h"
#include "framework/format/utf8.h"
#include "plugins/bass/quarrion/editor_elements.h"
#include "plugins/bass/quarrion/parameters.h"

namespace quarrion::bass {
namespace {

// Bounds the work of one tick, so a flood of events cannot hold the host's thread; what is left
// waits for the next tick.
constexpr int kEventsPerTick = 128;

// Sets a flag for the lifetime of a scope and clears it on every exit.
class flagScope {
 public:
  // The destructor writes false and does not restore an earlier value, so two nested scopes on the
  // same flag would clear it while the outer one still runs.
  explicit flagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~flagScope() { flag_ = false; }
  flagScope(const flagScope&) = delete;
  flagScope& operator=(const flagScope&) = delete;

 private:
  bool& flag_;
};

// Both ends count as inside, and a NaN is outside because the comparisons fail. The id indexes
// controlSpecs directly, so it must belong to one of the controls, not to a third-row parameter.
bool inControlRange(int id, double value) {
  return value >= controlSpecs[id].min && value <= controlSpecs[id].max;
}

}  // namespace

// Works on the dial's travel from 0 to 1, then bends it back into a value with the inverse
// exponent. 50 steps add 2 * 50 / 400 = 0.25 of the travel, or 0.025 with fine. With a range of 0
// to 100 and an exponent of 0.5, a travel of 0.5 gives 0.5 squared, so 25.
double move(const bassDial& dial, bool fine, double current, double steps) {
  const double p = dial.position(current);
  double delta = 2 * steps / 400;
  if (fine) delta *= 0.1;
  const double moved = std::clamp(p + delta, 0.0, 1.0);
  const double v =
      (dial.maximum - dial.minimum) * std::pow(moved, 1 / dial.exponent) + dial.minimum;
  // Rounds to float precision, so the result is a value a float can hold exactly.
  return static_cast<double>(static_cast<float>(v));
}

void bassDialControls::attach(bassPanelWindow* window, const bassCaptionFonts* fonts) {
  for (int i = 0; i < bassElementCount; ++i)
    elementParams[i] = p_.Parameters().Get(bassElements[i].param);
  for (int i = 0; i < bassMeterCount; ++i)
    meterParams[i] = p_.Parameters().Get(bassMeters[i].param);
  clipUntil = {};
  // Takes the present count as already seen, so overs from before this attachment do not light the
  // clip marks.
  for (int i = 0; i < 2; ++i) oversSeen[i] = p_.Overs(i);
  window_ = window;
  fonts_ = fonts;
  // Makes tokens saved during an earlier attachment stale, even if the same window object is
  // attached again.
  ++attachment_;
  hover = {};
  captured = false;
  needsPaint = true;
  localDials = {};
  composer.reset();
}

void bassDialControls::detach() {
  if (!window_) return;
  // The window is cleared and the attachment number raised before finish() calls the host. If that
  // call leads back here, the check above returns at once, and code further up the stack sees that
  // its attachment has ended.
  window_ = nullptr;
  fonts_ = nullptr;
  ++attachment_;
  captured = false;
  composer.reset();
  dragID = -1;
  finish();
}

// startedFor is the attachment the timer was started in. A late call from an older timer fails
// unchanged() and touches neither window nor picture.
void bassDialControls::tick(std::uint64_t startedFor) {
  if (ticking) {
    // Called again from inside a host call of the running tick (a host's
    // menu turns its loop, say): what has arrived is only queued, so that
    // the descriptor the host watches stops being readable.
    if (unchanged(startedFor)) window_->Absorb();
    return;
  }
  flagScope running(ticking);
  for (int i = 0; i < kEventsPerTick; ++i) {
    // Checked before each event, since handling the previous one may have detached the editor and
    // left window_ null.
    if (!unchanged(startedFor)) break;
    const std::optional<bassPanelEvent> e = window_->Next();
    if (!e) break;
    switch (e->Kind) {
      case tessel::wendlepanel::Expose:
        needsPaint = true;
        break;
      case tessel::wendlepanel::Press:
      case tessel::wendlepanel::Release:
      case tessel::wendlepanel::Motion:
      case tessel::wendlepanel::Enter:
        x11Pointer(*e);
        break;
      case tessel::wendlepanel::Blur:
        OnFocus(false);
        break;
      case tessel::wendlepanel::CaptureLost:
        // The grab is already gone: nothing to release.
        captured = false;
        dragID = -1;
        finish();
        break;
      case tessel::wendlepanel::Destroy:
        if (onDestroy) {
          onDestroy();
        } else {
          detach();
        }
        break;
      case tessel::wendlepanel::Leave:
        hover = {};
        break;
      case tessel::wendlepanel::KeyDown:
        if (field.open()) fieldKey(e->Key, e->Text);
        break;
      case tessel::wendlepanel::Resized:
        // The window already has this size: the panel is laid out anew in it.
        if (e->Width < 1 || e->Height < 1) break;
        // Stored before the callback, and refresh() then finds that the composer holds no picture
        // of this size and composes a new one.
        size = {e->Width, e->Height};
        needsPaint = true;
        if (onResized) onResized(size);
        break;
      default:
        break;  // keys, focus gained, events that gave nothing
    }
  }
  // Drawing once after the queue is drained means that many motions in one tick cost one redraw.
  if (unchanged(startedFor)) refresh();
}

void bassDialControls::x11Pointer(const bassPanelEvent& e) {
  hover = {e.X, e.Y};
  const bool fine = (e.Modifiers & bassShiftMask) != 0;
  const bool control = (e.Modifiers & bassControlMask) != 0;
  const std::uint64_t a = attachment_;
  // Button 1 is no longer down (released while the grab was lost, say):
  // whatever drag there was has ended.
  if (e.Kind != tessel::wendlepanel::Press && (e.Modifiers & bassButton1Mask) == 0 &&
      (captured || dragID >= 0)) {
    // X11 reports the button state from just before an event, so an ordinary release of button 1
    // still carries its mask and takes the later branch. The capture is dropped before pointer()
    // ends the gesture with the host.
    endCapture();
    pointer(bassLeftUp, fine, control, e.X, e.Y, 0);
    return;
  }
  if (e.Kind == tessel::wendlepanel::Press && field.open()) {
    // A press in the open field keeps it; anywhere else closes it first.
    const int on = captionAt(e.X, e.Y);
    if (on == field.id) return;
    closeField();
  }
  if (e.Kind == tessel::wendlepanel::Press) {
    switch (e.Button) {
      case 1:
        // pointer() returns true for a left press only when a dial was hit, so switches, selectors
        // and captions take no capture. The attachment is checked before window_ is used, as
        // pointer() may have called the host.
        if (!captured && pointer(bassLeftDown, fine, control, e.X, e.Y, 0) && unchanged(a)) {
          captured = window_->Capture();
          if (!captured) {
            // Without the capture, a release outside the window might go unseen, so the drag is
            // given up at once.
            dragID = -1;
            finish();
          }
        }
        break;
      case 3:
        pointer(bassRightDown, fine, control, e.X, e.Y, 0);
        break;
      // X11 delivers wheel steps as presses of buttons 4 and 5, here one step up and one step
      // down.
      case 4:
        pointer(bassWheel, fine, control, e.X, e.Y, 1);
        break;
      case 5:
        pointer(bassWheel, fine, control, e.X, e.Y, -1);
        break;
      default:
        break;
    }
  } else if (e.Kind == tessel::wendlepanel::Release && e.Button == 1 && captured) {
    // The editor uses no keys, so a drag takes no keyboard focus.
    endCapture();
    pointer(bassLeftUp, fine, control, e.X, e.Y, 0);
  } else if (e.Kind == tessel::wendlepanel::Motion && captured) {
    pointer(bassMove, fine, control, e.X, e.Y, 0);
  }
}

bool bassDialControls::pointer(int code, bool fine, bool control, double x, double y,
                               double distance) {
  // Handled ahead of the inCallback check, so a release that arrives during a host call still ends
  // the drag and its gesture.
  if (code == bassLeftUp || code == bassCancel) {
    dragID = -1;
    finish();
    return true;
  }
  // A host call may turn its own event loop; input arriving then must not start an edit inside the
  // one still being sent.
  if (inCallback) return false;
  // Kept because captionAt() and the host's menu take window pixels, while y is overwritten with
  // design pixels below.
  const double windowX = x, windowY = y;
  int hit = dialAt(x, y);
  const int element = hit < 0 ? elementAt(x, y) : -1;
  const bassElement* e = element >= 0 ? &bassElements[element] : nullptr;
  // From here on hit is a parameter ID, whether the dial is one of the controls or sits in the
  // third row.
  if (e && e->kind == bassElementDial) hit = static_cast<int>(e->param);
  // Window pixels to design pixels.
  double designX = x;
  if (size.Width > 0 && size.Height > 0) {
    // In a window twice the design width, a press at pixel 300 becomes 150. Drags are measured in
    // these units too, so a dial turns equally far for the same share of the window.
    designX = editorWidth * x / size.Width;
    y = editorHeight * y / size.Height;
  }
  const std::uint64_t a = attachment_;
  switch (code) {
    case bassLeftDown:
      if (dragID >= 0) return false;
      if (control && e && e->kind != bassElementDial) {
        elementClick(element, designX, true, 0);
        return false;
      }
      if (control && hit >= 0) {
        // Control + left click: the parameter's default, as hosts see it.
        const int id = hit;
        if (tessel::param::Parameter* param = paramOf(id)) {
          performNormalized(id, param->DefaultValue);
          if (unchanged(a)) finish();
        }
        return false;
      }
      // Switches and selectors act on the press itself; returning false keeps them from starting a
      // drag.
      if (e && e->kind != bassElementDial) {
        elementClick(element, designX, false, 0);
        return false;
      }
      {
        // A second press on the same dial or caption soon after the first
        // opens the field.
        const int target = hit >= 0 ? hit : captionAt(windowX, windowY);
        const auto now = std::chrono::steady_clock::now();
        if (target >= 0 && target == lastPressTarget && now - lastPressAt < doubleClick &&
            std::fabs(designX - lastPressX) <= kDoubleClickSlop &&
            std::fabs(y - lastPressY) <= kDoubleClickSlop) {
          // Forgetting the target makes a third quick press count as a first one instead of
          // opening the field again.
          lastPressTarget = -1;
          openField(target);
          return false;
        }
        lastPressTarget = target;
        lastPressX = designX;
        lastPressY = y;
        lastPressAt = now;
      }
      // On a caption or empty ground hit is -1, so no drag begins, though the press was still
      // remembered above for a double-click.
      dragID = hit;
      lastY = y;
      return hit >= 0;
    case bassRightDown:
    case bassWheel: {
      if (dragID >= 0) return false;
      if (code == bassWheel && e && e->kind == bassElementSelector) {
        if (distance == 0 || !std::isfinite(distance)) return false;
        return elementClick(element, designX, false, distance);
      }
      if (code == bassRightDown && control && e && e->kind != bassElementDial) {
        elementClick(element, designX, true, 0);
        return true;
      }
      if (hit < 0) return false;
      if (code == bassRightDown && !control) {
        // The host's own menu for the dial's control, where the click was;
        // without one a plain right click does nothing.
        flagScope calling(inCallback);
        (void)edits_.ShowHostMenu(static_cast<std::uint32_t>(hit),
                                  static_cast<std::int32_t>(windowX),
                                  static_cast<std::int32_t>(windowY));
        return false;
      }
      // Not null here: hit came either from dialAt() or from an element of the dial kind, and
      // dialOf() knows both.
      const bassDial& dial = *dialOf(hit);
      // Control + right click uses the dial's own reset value, whereas control + left click uses
      // the parameter's default; the two need not agree.
      double value = dial.reset;
      if (code == bassWheel) {
        if (distance == 0 || !std::isfinite(distance)) return false;
        // A wheel step moves 3 / 200 = 1.5 % of the travel, or 1.05 % with Shift. move() gets
        // false for fine because the smaller factor already does the work; passing it on would
        // divide by ten again.
        value = move(dial, false, plain(hit), (fine ? 2.1 : 3) * distance);
      }
      perform(hit, value);
      // Each wheel step or reset is a gesture of its own. After a detach the gesture has already
      // been ended there.
      if (unchanged(a)) finish();
      return true;
    }
    case bassMove: {
      // Window y grows downwards, so moving up gives a positive distance. A move that arrives
      // during a host call returns before lastY is updated, and its distance is picked up by the
      // next move.
      const double dy = lastY - y;
      lastY = y;
      if (dragID >= 0 && dy != 0) {
        lastPressTarget = -1;  // a drag, not the first click of a double-click
        if (const bassDial* dial = dialOf(dragID))
          perform(dragID, move(*dial, fine, plain(dragID), dy));
      }
      // The gesture is left open for the next move; the release, a cancel or a lost focus ends it.
      return false;
    }
    default:
      return false;
  }
}

int bassDialControls::heldProgram() const {
  for (int k = 0; k < kProgramCount; ++k) {
    bool all = true;
    for (int c = 0; c < kControlCount && all; ++c) {
      const double want = factoryValues[static_cast<std::size_t>(k * kControlCount + c)];
      all = std::fabs(p_.Controls()[c]->GetPlain() - want) <= 1e-3 * std::max(1.0, std::fabs(want));
    }
    if (all) return k;
  }
  return bassCustomProgram;
}

bool bassDialControls::programClick(double x, bool toDefault, double wheel) {
  const int now = heldProgram();
  const int last = kProgramCount - 1;
  int next;
  if (toDefault) {
    next = 0;
  } else if (wheel != 0) {
    // When no program is held there is nothing to step from, so up starts at the first and down at
    // the last. Otherwise the wheel stops at the ends, while clicks wrap round.
    next = now == bassCustomProgram ? (wheel > 0 ? 0 : last)
                                    : std::clamp(now + (wheel > 0 ? 1 : -1), 0, last);
  } else if (x < bassElements[bassProgramElement].x + bassSelectorEnd) {
    // Adding last is one step back modulo the count: with 8 programs, 3 gives (3 + 7) % 8 = 2 and
    // 0 gives 7.
    next = now == bassCustomProgram ? last : (now + last) % kProgramCount;
  } else {
    next = now == bassCustomProgram ? 0 : (now + 1) % kProgramCount;
  }
  if (next == now) return false;
  // Each control one edit, as a preset a host loads is.
  const std::uint64_t a = attachment_;
  for (int c = 0; c < kControlCount; ++c) {
    tessel::param::Parameter* control = p_.Controls()[c];
    // Controls that already hold their value are skipped inside. For the others, sendEdit() ends
    // the previous control's gesture as it opens the next, so only the last one is left for
    // finish().
    performNormalized(
        c, control->Normalize(factoryValues[static_cast<std::size_t>(next * kControlCount + c)]));
    if (!unchanged(a)) return true;
  }
  finish();
  return true;
}

bool bassDialControls::elementClick(int i, double x, bool toDefault, double wheel) {
  const bassElement& e = bassElements[i];
  tessel::param::Parameter* param = elementParams[i];
  if (!param && i == bassProgramElement) return programClick(x, toDefault, wheel);
  if (!param || param->StepCount <= 0) return false;
  const int steps = param->StepCount;
  // Turns the normalized value into a list index. With a StepCount of 3 there are four entries,
  // and 0.667 * 3 rounds to entry 2.
  const int now =
      std::clamp(static_cast<int>(std::lround(param->GetNormalized() * steps)), 0, steps);
  int next = now;
  if (toDefault) {
    next = static_cast<int>(std::lround(param->DefaultValue * steps));
  } else if (e.kind == bassElementSwitch) {
    next = now == 0 ? 1 : 0;
  } else if (wheel != 0) {
    // The wheel steps without wrapping round.
    next = std::clamp(now + (wheel > 0 ? 1 : -1), 0, steps);
  } else {
    // The left end steps back, the rest of the box forward, round the list.
    const bool back = x < e.x + bassSelectorEnd;
    // Going back adds steps, which is one less than the number of entries: from entry 0 of four,
    // (0 + 3) % 4 = 3.
    next = (now + (back ? steps : 1)) % (steps + 1);
  }
  if (next == now) return false;
  const std::uint64_t a = attachment_;
  performNormalized(static_cast<int>(e.param), static_cast<double>(next) / steps);
  if (unchanged(a)) finish();
  return true;
}

// IDs below editorDialCount index the controls; others are looked up in the third row. The result
// is null where the processor lacks that parameter, so callers must check it.
tessel::param::Parameter* bassDialControls::paramOf(int id) const {
  if (id >= 0 && id < editorDialCount) return p_.Controls()[id];
  const int i = bassElementOf(static_cast<std::uint32_t>(id));
  return i >= 0 ? elementParams[i] : nullptr;
}

// Null for switches and selectors as well as unknown IDs, which is how commitField() keeps typed
// values to dials.
const bassDial* bassDialControls::dialOf(int id) const {
  if (id >= 0 && id < editorDialCount) return &bassDials[id];
  const int i = bassElementOf(static_cast<std::uint32_t>(id));
  if (i < 0 || bassElements[i].kind != bassElementDial) return nullptr;
  return &bassElements[i].dial;
}

int bassDialControls::elementAt(double x, double y) const {
  if (size.Width > 0 && size.Height > 0) {
    x = editorWidth * x / size.Width;
    y = editorHeight * y / size.Height;
  }
  std::array<bool, bassElementCount> present{};
  for (int i = 0; i < bassElementCount; ++i) present[i] = elementPresent(i);
  return quarrion::bass::elementAt(present, x, y);
}

bool bassDialControls::takesWheel(double x, double y) const {
  if (dialAt(x, y) >= 0) return true;
  const int i = elementAt(x, y);
  // Switches are left out because pointer() does nothing for a wheel step over them.
  return i >= 0 && bassElements[i].kind != bassElementSwitch;
}

bassElementsFrame bassDialControls::elementsSnapshot() {
  bassElementsFrame f;
  for (int i = 0; i < bassElementCount; ++i) {
    const tessel::param::Parameter* param = elementParams[i];
    if (!param && i == bassProgramElement) {
      const int k = heldProgram();
      f.values[i] = k;
      f.texts[i] = choiceName(kProgramSelectorID, k);
      continue;
    }
    if (!param) continue;
    const bassElement& e = bassElements[i];
    if (e.kind == bassElementDial) {
      const double v = plain(static_cast<int>(e.param));
      // The frame holds the glyph value rather than the parameter's, so a dial's drawing counts as
      // changed only when its glyph does.
      f.values[i] = e.dial.glyph(v);
      f.texts[i] = elementCaption(e.param, v);
    } else {
      // At least 1, so a parameter without steps still gives clamp() a valid range.
      const int steps = std::max(param->StepCount, 1);
      const int k =
          std::clamp(static_cast<int>(std::lround(param->GetNormalized() * steps)), 0, steps);
      f.values[i] = k;
      f.texts[i] = choiceName(e.param, k);
    }
  }
  const auto now = std::chrono::steady_clock::now();
  for (int i = 0; i < bassMeterCount; ++i) {
    const tessel::param::Parameter* param = meterParams[i];
    if (!param) continue;
    const double v = param->GetPlain();
    // Rounded to quarter units, so tiny movements leave the frame equal and cause no redraw: -6.1
    // becomes -24, as does -6.0. The clamp keeps an infinite level within what lround() can
    // return.
    f.meters[i] = static_cast<int>(std::lround(std::clamp(v, -1000.0, 1000.0) * 4));
    if (i < 2) {
      // An over seen here, or one the audio thread marked since.
      const std::uint64_t overs = p_.Overs(i);
      // The counter catches an over that came and went between two ticks, which the level read
      // here would miss. Each new one restarts the hold time.
      if (v > 0 || overs != oversSeen[i]) {
        oversSeen[i] = overs;
        clipUntil[i] = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::duration<double>(bassClipHoldSeconds));
      }
      f.clips[i] = now < clipUntil[i];
    }
  }
  return f;
}

int bassDialControls::dialAt(double x, double y) const {
  // Window pixels to design pixels.
  if (size.Width > 0 && size.Height > 0) {
    x = editorWidth * x / size.Width;
    y = editorHeight * y / size.Height;
  }
  for (int id = 0; id < editorDialCount; ++id) {
    const bassDial& d = bassDials[id];
    // The far edges are excluded, so of two dials that touch, a point on the shared edge belongs
    // to one.
    if (x >= d.x && x < d.x + editorDialSize && y >= d.y && y < d.y + editorDialSize) return id;
  }
  return -1;
}

double bassDialControls::plain(int id) {
  if (id >= editorDialCount) {
    const tessel::param::Parameter* param = paramOf(id);
    return param ? param->GetPlain() : 0;
  }
  const double n = p_.Controls()[id]->GetNormalized();
  bassLocalDial& local = localDials[id];
  if (local.active) {
    // The local value holds only if the control has the same normalized value and no further
    // editor write was counted. The counter matters because a write of an equal value would
    // otherwise go unnoticed. Once either differs the record is dropped, so a mere read can change
    // localDials.
    if (n == local.normalized && p_.EditorWrites(id) == local.revision) return local.plain;
    local = {};
  }
  return releaseValue(controlSpecs[id], n);
}

void bassDialControls::perform(int id, double value) {
  if (id >= editorDialCount) {
    if (tessel::param::Parameter* param = paramOf(id))
      performNormalized(id, param->Normalize(value));
    return;
  }
  tessel::param::Parameter* control = p_.Controls()[id];
  // Read before the edit, so that the check after it can tell this edit's write from others.
  const std::uint64_t w = p_.EditorWrites(id);
  const double n = control->Normalize(value);
  if (n == control->GetNormalized()) {
    // Nothing the host would see; only a value beyond the control's range,
    // or the step back into it that drops the local record, goes through.
    if (value == plain(id)) return;
    if (inControlRange(id, value) && !localDials[id].active) return;
  }
  flagScope calling(inCallback);
  if (!sendEdit(id, n)) return;
  localDials[id] = {};
  // Exactly one write since w, with the control holding n, means nothing else wrote through the
  // editor during the host call. Only then may the dial go on showing a value the control cannot
  // hold.
  if (!inControlRange(id, value) && control->GetNormalized() == n && p_.EditorWrites(id) == w + 1) {
    localDials[id] = {value, n, w + 1, true};
  }
}

void bassDialControls::performNormalized(int id, double n) {
  tessel::param::Parameter* control = paramOf(id);
  if (!control) return;
  // With a local record, an edit to the normalized value already held still goes out; otherwise a
  // reset could leave the dial showing its value beyond the range.
  const bool local = id < editorDialCount && localDials[id].active;
  if (n == control->GetNormalized() && !local) return;
  flagScope calling(inCallback);
  if (sendEdit(id, n) && id < editorDialCount) localDials[id] = {};
}

bool bassDialControls::sendEdit(int id, double n) {
  const std::uint64_t a = attachment_;
  if (id != editID) {
    finish();
    if (!unchanged(a)) return false;
    // Set before the call, so that a detach from inside BeginEdit finds the gesture and ends it.
    // If the host refuses, it is cleared again and no EndEdit is sent for a gesture that never
    // began.
    editID = id;
    if (edits_.BeginEdit(static_cast<std::uint32_t>(id))) {
      editID = -1;
      return false;
    }
  }
  if (!unchanged(a)) return false;
  // A refused edit leaves the gesture open; ending it is up to the caller's finish() or the end of
  // the drag.
  if (edits_.PerformEdit(static_cast<std::uint32_t>(id), n)) return false;
  return unchanged(a);
}

void bassDialControls::finish() {
  if (editID < 0) return;
  const int id = editID;
  // Cleared before the host is called, so a detach from inside EndEdit does not end the same
  // gesture twice.
  editID = -1;
  edits_.EndEdit(static_cast<std::uint32_t>(id));
}

void bassDialControls::endCapture() {
  if (!captured) return;
  captured = false;
  if (window_) window_->EndCapture();
}

void bassDialControls::refresh() {
  if (!window_ || !fonts_) return;
  std::array<double, editorDialCount> plains;
  for (int id = 0; id < editorDialCount; ++id) plains[id] = plain(id);
  bassEditorFrame next = snapshotOf(plains);
  next.elements = elementsSnapshot();
  if (field.open()) {
    // The field stands in the caption's place.
    next.typing = {field.id, field.text, static_cast<int>(field.cursor), field.refused};
    if (field.id < editorDialCount) {
      // The mark also makes this frame differ from the one before the field opened, so the
      // caption's place is redrawn.
      next.captions[field.id] = std::string(bassFieldMark);
    } else if (const int i = bassElementOf(static_cast<std::uint32_t>(field.id)); i >= 0) {
      next.elements.texts[i] = std::string(bassFieldMark);
    }
  }
  // A new size is drawn anew at its own resolution; a new frame redraws
  // the dials and captions that changed, and only those go to the server
  // unless the whole window must be drawn.
  bool redrawn = false;
  if (!composer.showing(size) || next != frame) {
    if (!composer.showing(size)) needsPaint = true;
    // Returning here leaves frame and needsPaint as they were, so the next refresh() still sees a
    // difference.
    if (composer.compose(next, *fonts_, size)) return;  // nothing to show; a later tick tries again
    frame = std::move(next);
    redrawn = true;
  }
  if (!needsPaint && !redrawn) return;
  // A pending paint alone, after an Expose for example, presents the existing picture again
  // without composing it.
  if (needsPaint) {
    window_->Draw(composer.picture()->Bytes());
  } else {
    std::array<tessel::native::Rect, bassComposer::kMaxChanged> parts;
    std::size_t count = 0;
    for (const rasterizer::Rect& r : composer.changed())
      if (count < parts.size()) parts[count++] = {r.X0, r.Y0, r.X1, r.Y1};
    window_->DrawRects(composer.picture()->Bytes(),
                       std::span<const tessel::native::Rect>(parts.data(), count));
  }
  needsPaint = false;
}

bool bassDialControls::OnWheel(float distance) {
  if (!window_) return false;
  const std::uint64_t a = attachment_;
  // Hover is not watched: the pointer is asked where it is.
  const tessel::native::PointerState at = window_->Pointer();
  // If the window cannot tell the pointer's place, the last known hover position is used.
  if (at.Known) hover = {at.X, at.Y};
  const bool fine = (at.State & bassShiftMask) != 0;
  const bool handled = pointer(bassWheel, fine, false, hover.X, hover.Y, distance);
  if (unchanged(a)) refresh();
  return handled;
}

void bassDialControls::OnFocus(bool focused) {
  if (focused || !window_) return;
  // Losing the keyboard discards the typed text instead of applying it.
  closeField();
  hover = {};
  endCapture();
  dragID = -1;
  finish();
}

int bassDialControls::captionAt(double x, double y) const {
  if (size.Width > 0 && size.Height > 0) {
    x = editorWidth * x / size.Width;
    y = editorHeight * y / size.Height;
  }
  const auto in = [x, y](int bx, int by) {
    // The box starts 10 to the left of the dial's corner and 70 below it: for a dial at (100, 50),
    // at (90, 120).
    return x >= bx - 10 && x < bx - 10 + bassValueBoxW && y >= by + 70 &&
           y < by + 70 + bassValueBoxH;
  };
  for (int id = 0; id < editorDialCount; ++id)
    if (in(bassDials[id].x, bassDials[id].y)) return id;
  for (int i = 0; i < bassElementCount; ++i) {
    const bassElement& e = bassElements[i];
    if (e.kind == bassElementDial && elementParams[i] && in(e.x, e.y))
      return static_cast<int>(e.param);
  }
  return -1;
}

void bassDialControls::openField(int id) {
  if (!window_ || !paramOf(id)) return;
  closeField();
  // Read before finish(), so the field starts with the value shown when it was opened.
  const double v = plain(id);
  field.start(id, id < editorDialCount ? dialCaption(id, v)
                                       : elementCaption(static_cast<std::uint32_t>(id), v));
  dragID = -1;
  finish();
  // Tested again because finish() calls the host, which may have detached the editor.
  if (window_) window_->TakeFocus();
}

void bassDialControls::closeField() {
  if (!field.open()) return;
  field.close();
  if (window_) window_->ReturnFocus();
}

void bassDialControls::commitField() {
  const int id = field.id;
  tessel::param::Parameter* param = paramOf(id);
  const bassDial* dial = dialOf(id);
  if (!param || !dial) {
    closeField();
    return;
  }
  tessel::Result<double> v = param->ParsePlain(field.text);
  if (!v && !param->Unit.empty()) {
    // The unit the parameter names, for parsers that take plain numbers.
    std::string_view t = tessel::format::TrimSpace(field.text);
    // With the unit "Hz", "120 Hz" is cut to "120" and parsed again. The size check keeps a unit
    // typed alone from becoming an empty number.
    if (t.size() > param->Unit.size() && t.ends_with(param->Unit)) {
      v = param->ParsePlain(tessel::format::TrimSpace(t.substr(0, t.size() - param->Unit.size())));
    }
  }
  // What the control holds, or the dial shows beyond it.
  const double lo = std::min(param->Min, dial->minimum), hi = std::max(param->Max, dial->maximum);
  if (!v || !std::isfinite(*v) || *v < lo || *v > hi) {
    field.refused = true;
    return;
  }
  // Closed before the edit, since perform() may detach the editor; id and the parsed value were
  // copied out beforehand.
  closeField();
  const std::uint64_t a = attachment_;
  perform(id, *v);
  if (unchanged(a)) finish();
}

bool bassDialControls::fieldKey(std::uint64_t keysym, std::string_view typed) {
  switch (field.key(keysym, typed)) {
    case bassTextField::commit:
      commitField();
      return true;
    case bassTextField::cancel:
      closeField();
      return true;
    case bassTextField::edited:
      return true;
    case bassTextField::ignored:
      // A key the field has no use for still counts as used while it is open, so it does not fall
      // through to the host.
      return field.open();
  }
  return false;
}

bool bassDialControls::OnKey(tessel::plugin::EditorKey key, bool down) {
  if (!window_ || !field.open()) return false;
  // Every key is the field's while it is open; the releases too.
  if (!down) return true;
  std::string typed;
  // Control characters are not passed as text, so such keys act through their code alone.
  // Surrogates are left out because they are not characters UTF-8 can encode.
  if (key.Character >= 0x20 && (key.Character < 0xd800 || key.Character > 0xdfff))
    tessel::format::AppendRune(typed, key.Character);
  const std::uint64_t a = attachment_;
  fieldKey(bassKeysymOfVirtual(key.Code), typed);
  // Shows the typed key at once instead of waiting for the next tick, unless the commit it caused
  // ended the attachment.
  if (unchanged(a)) refresh();
  return true;
}

}  // namespace quarrion::bass
