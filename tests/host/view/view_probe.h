// What the view module (view_module.cpp) shares with its host tests besides
// the VST 3 interface: a script of how its next editors behave, a log of
// what each editor saw, and calls that make an editor use its context (ask
// for a size, start and stop timers, mark the project dirty), all through
// exported functions.
#pragma once

#include <cstdint>

namespace viewprobe {

// The classes, in factory order.
inline constexpr int32_t kFullEditor = 0;   // input, resizable and scalable
inline constexpr int32_t kPlainEditor = 1;  // an EditorView and nothing more
inline constexpr int32_t kNoEditor = 2;     // a processor without an editor
inline constexpr int32_t kClassCount = 3;

inline constexpr const char* kClassIDs[kClassCount] = {
    "org.tessel.view.full", "org.tessel.view.plain", "org.tessel.view.none"};

struct Size {
  int32_t width;
  int32_t height;
};

// How the editors created from now on behave.
struct Script {
  Size initial;         // InitialSize
  bool noEditor;        // CreateEditor answers none
  bool failAttach;      // Attach refuses (after the steps below)
  int64_t attachTimer;  // Attach first starts a timer of this many ns (0: none)
  Size attachResize;    // Attach first asks for this size (0: not)
  bool failResize;      // Resize refuses
  bool failScale;       // SetScaleFactor refuses
  bool handleInput;     // OnKey and OnWheel report the input as used
  Size constrainMin;    // ConstrainSize clamps into min..max
  Size constrainMax;
  bool throwInRemove;  // Remove throws
  Size tickResize;     // every tick asks for this size (0: not)
  bool throwInTick;    // every tick throws
};

// What one editor saw.
struct Log {
  int32_t attaches;
  uint64_t parent;
  char platform[32];
  int32_t attachTimerCode;   // StartTimer inside Attach: 0 or the error's code
  int32_t attachResizeCode;  // RequestResize inside Attach: 0 or the error's code
  int32_t removes;
  int32_t resizes;
  Size lastResize;
  int32_t constrains;
  Size lastProposal;
  int32_t keys;
  uint16_t lastCharacter;
  int16_t lastCode;
  int16_t lastModifiers;
  bool lastDown;
  int32_t wheels;
  float lastWheel;
  int32_t focusCalls;
  bool lastFocus;
  int32_t scales;
  float lastScale;
  int32_t ticks;
  bool destroyed;
  bool destroyedInTick;  // the editor went while one of its ticks still ran
};

// The parameter of the classes with an editor, for edits through the
// editor's context.
inline constexpr uint32_t kEditParameter = 0;

// Answers of one edit gesture through an editor's context, in the codes below.
struct EditCodes {
  int32_t begin;
  int32_t perform;
  int32_t end;
};

// Host calls the processors' observer was told about, over all instances.
struct Traced {
  int32_t createView;
  int32_t attached;
  int32_t removed;
};

// Answers of the context calls: 0 for success, else the framework code of
// the error (-1 not implemented, -2 invalid argument) or 1 for any other
// error; the error's text goes to msg (cap bytes, cut, terminated).
using ResetFunc = void (*)();
using ScriptFunc = Script* (*)();
using LogFunc = Log* (*)(int32_t editor);  // editors count from 0 in creation order
using EditorCountFunc = int32_t (*)();
using TracedFunc = void (*)(Traced* out);
using RequestResizeFunc = int32_t (*)(int32_t editor, int32_t width, int32_t height, char* msg,
                                      int32_t cap);
// Answers the timer's number (>= 0) or -1 with the error's text in msg.
using StartTimerFunc = int32_t (*)(int32_t editor, int64_t nanoseconds, char* msg, int32_t cap);
using StopTimerFunc = void (*)(int32_t editor, int32_t timer);
using MarkDirtyFunc = int32_t (*)(int32_t editor, char* msg, int32_t cap);
// BeginEdit, PerformEdit(value) and EndEdit of parameter id, one after the other.
using EditFunc = void (*)(int32_t editor, uint32_t id, double value, EditCodes* out);

inline constexpr const char* kResetSymbol = "viewprobeReset";
inline constexpr const char* kScriptSymbol = "viewprobeScript";
inline constexpr const char* kLogSymbol = "viewprobeLog";
inline constexpr const char* kEditorCountSymbol = "viewprobeEditorCount";
inline constexpr const char* kTracedSymbol = "viewprobeTraced";
inline constexpr const char* kRequestResizeSymbol = "viewprobeRequestResize";
inline constexpr const char* kStartTimerSymbol = "viewprobeStartTimer";
inline constexpr const char* kStopTimerSymbol = "viewprobeStopTimer";
inline constexpr const char* kMarkDirtySymbol = "viewprobeMarkDirty";
inline constexpr const char* kEditSymbol = "viewprobeEdit";

inline constexpr const char* kRemoveException = "remove exploded";
inline constexpr const char* kTickException = "tick exploded";

}  // namespace viewprobe
