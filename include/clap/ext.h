// The CLAP extensions this room offers (plug-in side) and uses (host side),
// by their stable IDs. A host extension's functions take the host record
// first; a plug-in extension's take the plug-in record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "clap/core.h"
#include "clap/events.h"

namespace clap {

// --- IDs (plug-in and host side share them) ---
inline constexpr const char* kExtAudioPorts = "clap.audio-ports";
inline constexpr const char* kExtParams = "clap.params";
inline constexpr const char* kExtState = "clap.state";
inline constexpr const char* kExtLatency = "clap.latency";
inline constexpr const char* kExtTail = "clap.tail";
inline constexpr const char* kExtRender = "clap.render";
inline constexpr const char* kExtGUI = "clap.gui";
inline constexpr const char* kExtTimerSupport = "clap.timer-support";
inline constexpr const char* kExtPosixFDSupport = "clap.posix-fd-support";
inline constexpr const char* kExtNotePorts = "clap.note-ports";
inline constexpr const char* kExtRemoteControls = "clap.remote-controls/2";
// A different string from the ID above, so an exact match on one does not find the other; code
// that wants both spellings has to compare against each.
inline constexpr const char* kExtRemoteControlsCompat = "clap.remote-controls.draft/2";
inline constexpr const char* kExtLog = "clap.log";
inline constexpr const char* kExtThreadCheck = "clap.thread-check";

// --- audio-ports ---
inline constexpr uint32_t kAudioPortIsMain = 1;
// Port flags are single bits that combine by OR: a main port that also takes 64-bit samples
// carries 1 | 2 = 3.
inline constexpr uint32_t kAudioPortSupports64Bits = 2;
inline constexpr uint32_t kAudioPortPrefers64Bits = 4;
inline constexpr uint32_t kAudioPortRequiresCommonSampleSize = 8;
// Port types are strings, so compare them by content; two equal names need not share an address.
inline constexpr const char* kPortMono = "mono";
inline constexpr const char* kPortStereo = "stereo";

// Filled by plugin_audio_ports::get into a record the caller supplies. The field order is the
// binary interface: 4 + 256 + 4 + 4 = 268, padded to 272 for the pointer, and 284 padded to 288 at
// the end.
struct audio_port_info {
  // Identifies the port independently of its index, so a port can move in the list and still be
  // recognised.
  id port_id;  // "id" in the interface
  char name[kNameSize];
  uint32_t flags;
  uint32_t channel_count;
  // A pointer, not an array like name: the text stays in the plug-in's memory and has to outlive
  // the get call.
  const char* port_type;
  // The ID of a port in the opposite direction that may share its buffer with this one, or the
  // invalid ID when there is no such pair.
  id in_place_pair;
};

// Inputs and outputs are two lists, each indexed from 0. With one input and two outputs, index 1
// is valid for is_input false and out of range for true.
struct plugin_audio_ports {
  uint32_t (*count)(const plugin* p, bool is_input);
  bool (*get)(const plugin* p, uint32_t index, bool is_input, audio_port_info* info);
};

// The flags of rescan are ORed together, while is_rescan_flag_supported asks about one flag; query
// it before relying on a rescan of that kind.
struct host_audio_ports {
  bool (*is_rescan_flag_supported)(const host* h, uint32_t flag);
  void (*rescan)(const host* h, uint32_t flags);
};

// --- params ---
inline constexpr uint32_t kParamIsStepped = 1;
inline constexpr uint32_t kParamIsPeriodic = 2;
inline constexpr uint32_t kParamIsHidden = 4;
inline constexpr uint32_t kParamIsReadonly = 8;
inline constexpr uint32_t kParamIsBypass = 16;
inline constexpr uint32_t kParamIsAutomatable = 32;
// This bit and the next three refine kParamIsAutomatable and do not contain it: automation per
// note ID needs 32 | 64 = 96.
inline constexpr uint32_t kParamIsAutomatablePerNoteID = 64;
inline constexpr uint32_t kParamIsAutomatablePerKey = 128;
inline constexpr uint32_t kParamIsAutomatablePerChannel = 256;
inline constexpr uint32_t kParamIsAutomatablePerPort = 512;
// The modulation bits repeat the five automation bits shifted left by 5: 32 << 5 = 1024 here, and
// 512 << 5 = 16384 for the port variant.
inline constexpr uint32_t kParamIsModulatable = 1024;
inline constexpr uint32_t kParamIsModulatablePerNoteID = 2048;
inline constexpr uint32_t kParamIsModulatablePerKey = 4096;
inline constexpr uint32_t kParamIsModulatablePerChannel = 8192;
inline constexpr uint32_t kParamIsModulatablePerPort = 16384;
inline constexpr uint32_t kParamRequiresProcess = 32768;
// Used together with kParamIsStepped, giving at least 65536 | 1 = 65537, since an enumeration has
// whole-number values.
inline constexpr uint32_t kParamIsEnum = 65536;

inline constexpr uint32_t kParamRescanValues = 1;
inline constexpr uint32_t kParamRescanText = 2;
inline constexpr uint32_t kParamRescanInfo = 4;
// A bit of its own, not the union of the three above (1 | 2 | 4 = 7). A test for
// kParamRescanValues alone misses a rescan sent as 8.
inline constexpr uint32_t kParamRescanAll = 8;

// Also a separate bit and not the mask 2 | 4 = 6, so code handling clear has to test for it
// explicitly.
inline constexpr uint32_t kParamClearAll = 1;
inline constexpr uint32_t kParamClearAutomations = 2;
inline constexpr uint32_t kParamClearModulations = 4;

// The record for one parameter, written by plugin_params::get_info. Both strings are inline
// arrays, so it holds 4 + 4 + 8 + 256 + 1024 + 3 * 8 = 1320 bytes with no padding.
struct param_info {
  id param_id;  // "id" in the interface
  uint32_t flags;
  // Opaque to the host, which hands it back in parameter events so the plug-in can find the
  // parameter without a lookup by ID. It must not be dereferenced on the host side.
  void* cookie;
  char name[kNameSize];
  // A path that groups parameters, with '/' between levels, for example "osc/1".
  char module[kPathSize];
  // The range is in plain units, not normalized to 0..1 as in VST3; a bridge has to scale: 25 in a
  // range of 0..100 becomes 0.25.
  double min_value;
  double max_value;
  double default_value;
};

// get_info goes by position, 0 to count - 1; the functions that read or convert values go by
// param_id. Mixing the two works by accident when IDs happen to equal indexes.
struct plugin_params {
  uint32_t (*count)(const plugin* p);
  bool (*get_info)(const plugin* p, uint32_t param_index, param_info* info);
  bool (*get_value)(const plugin* p, id param_id, double* out_value);
  // Writes at most out_buffer_capacity bytes, the terminating NUL included, so a capacity of 16
  // leaves room for 15 bytes of text.
  bool (*value_to_text)(const plugin* p, id param_id, double value, char* out_buffer,
                        uint32_t out_buffer_capacity);
  bool (*text_to_value)(const plugin* p, id param_id, const char* text, double* out_value);
  // Exchanges parameter events without processing audio: changes go in through `in`, the plug-in's
  // own come out through `out`. It must not run at the same time as process.
  void (*flush)(const plugin* p, const input_events* in, const output_events* out);
};

struct host_params {
  void (*rescan)(const host* h, uint32_t rescan_flags);
  void (*clear)(const host* h, id param_id, uint32_t clear_flags);
  // A request, not the flush itself: the host answers later with plugin_params::flush or a process
  // call, so the caller must not expect its events to be collected on return.
  void (*request_flush)(const host* h);
};

// --- state and streams ---
struct istream {
  // Belongs to the side that made the stream; the side calling read passes the stream through and
  // leaves ctx alone.
  void* ctx;
  // Returns the bytes read, 0 at the end or a negative value on error. Short reads are legal, so
  // callers loop: if 1000 bytes are wanted and 400 arrive, ask for the other 600 at buffer + 400.
  int64_t (*read)(const istream* stream, void* buffer, uint64_t size);
};

struct ostream {
  void* ctx;
  // May accept fewer bytes than offered, so the writer continues from the returned count and stops
  // on a negative value.
  int64_t (*write)(const ostream* stream, const void* buffer, uint64_t size);
};

// Both calls work on a stream the caller provides. It is not to be kept after the call returns.
struct plugin_state {
  bool (*save)(const plugin* p, const ostream* stream);
  bool (*load)(const plugin* p, const istream* stream);
};

struct host_state {
  void (*mark_dirty)(const host* h);
};

// --- latency, tail, render ---
struct plugin_latency {
  // In samples, so the duration depends on the sample rate: 480 is 10 ms at 48 kHz.
  uint32_t (*get)(const plugin* p);
};
struct host_latency {
  void (*changed)(const host* h);
};
struct plugin_tail {
  // In samples; a value of INT32_MAX or more means an endless tail, so check for that before
  // adding it to a position.
  uint32_t (*get)(const plugin* p);
};
struct host_tail {
  void (*changed)(const host* h);
};

inline constexpr int32_t kRenderRealtime = 0;
inline constexpr int32_t kRenderOffline = 1;
struct plugin_render {
  // True tells the host that the plug-in cannot run faster or slower than real time, which rules
  // out offline rendering.
  bool (*has_hard_realtime_requirement)(const plugin* p);
  // Returns false if the mode could not be applied, so the caller has to keep assuming the
  // previous one.
  bool (*set)(const plugin* p, int32_t mode);
};

// --- gui ---
inline constexpr const char* kWindowAPIX11 = "x11";
inline constexpr const char* kWindowAPIWayland = "wayland";

// A tagged union: api names the window system and thereby the member that may be read. With "x11"
// that is the x11 member.
struct window {
  const char* api;
  union {
    // An integer window ID, not a pointer. unsigned long is Xlib's own type for it and fills the 8
    // bytes of the union on 64-bit Linux.
    unsigned long x11;
    void* cocoa;
    void* win32;
    void* ptr;
  };
};

// The two ratio numbers matter when preserve_aspect_ratio is set: 16 and 9 make a width of 800 go
// with a height of 450. Three bools and one padding byte precede them.
struct gui_resize_hints {
  bool can_resize_horizontally;
  bool can_resize_vertically;
  bool preserve_aspect_ratio;
  uint32_t aspect_ratio_width;
  uint32_t aspect_ratio_height;
};

// The call order matters: check the API, create, set the scale, settle the size, then set_parent
// for an embedded window or set_transient for a floating one, and show. destroy ends what create
// began, and a new create is needed before further use.
struct plugin_gui {
  bool (*is_api_supported)(const plugin* p, const char* api, bool is_floating);
  bool (*get_preferred_api)(const plugin* p, const char** api, bool* is_floating);
  bool (*create)(const plugin* p, const char* api, bool is_floating);
  void (*destroy)(const plugin* p);
  bool (*set_scale)(const plugin* p, double scale);
  bool (*get_size)(const plugin* p, uint32_t* width, uint32_t* height);
  bool (*can_resize)(const plugin* p);
  bool (*get_resize_hints)(const plugin* p, gui_resize_hints* hints);
  // Rewrites width and height in place to a size the plug-in can take, without applying it;
  // set_size does the applying. During a drag the host calls both, in that order.
  bool (*adjust_size)(const plugin* p, uint32_t* width, uint32_t* height);
  bool (*set_size)(const plugin* p, uint32_t width, uint32_t height);
  bool (*set_parent)(const plugin* p, const window* w);
  bool (*set_transient)(const plugin* p, const window* w);
  void (*suggest_title)(const plugin* p, const char* title);
  bool (*show)(const plugin* p);
  bool (*hide)(const plugin* p);
};

struct host_gui {
  void (*resize_hints_changed)(const host* h);
  // True means the request was accepted, not that the window already has the new size, as the host
  // may resize later.
  bool (*request_resize)(const host* h, uint32_t width, uint32_t height);
  bool (*request_show)(const host* h);
  bool (*request_hide)(const host* h);
  // With was_destroyed true the window is already gone, and the host still has to call
  // plugin_gui::destroy to finish the teardown.
  void (*closed)(const host* h, bool was_destroyed);
};

// --- timer-support and posix-fd-support ---
struct plugin_timer_support {
  void (*on_timer)(const plugin* p, id timer_id);
};
struct host_timer_support {
  // Writes the new ID to timer_id; on_timer receives that ID, which tells several timers of one
  // plug-in apart. The host may use a longer period than asked for.
  bool (*register_timer)(const host* h, uint32_t period_ms, id* timer_id);
  bool (*unregister_timer)(const host* h, id timer_id);
};

inline constexpr uint32_t kPosixFDRead = 1;
inline constexpr uint32_t kPosixFDWrite = 2;
inline constexpr uint32_t kPosixFDError = 4;
struct plugin_posix_fd_support {
  // Fires for as long as the condition holds. A writable descriptor would call it again and again,
  // so drop kPosixFDWrite through modify_fd once there is nothing left to write.
  void (*on_fd)(const plugin* p, int fd, uint32_t flags);
};
struct host_posix_fd_support {
  bool (*register_fd)(const host* h, int fd, uint32_t flags);
  // Replaces the whole flag set: to add writing to a descriptor registered for reading, pass 1 | 2
  // = 3, not 2.
  bool (*modify_fd)(const host* h, int fd, uint32_t flags);
  bool (*unregister_fd)(const host* h, int fd);
};

// --- remote-controls ---
inline constexpr std::size_t kRemoteControlsCount = 8;
// One page of eight controls, copied out by plugin_remote_controls::get. Alignment is 4: 256 + 4 +
// 256 + 8 * 4 = 548, then one bool and three padding bytes make 552.
struct remote_controls_page {
  char section_name[kNameSize];
  id page_id;
  char page_name[kNameSize];
  // Parameter IDs, not indexes. Slots without a parameter hold the invalid ID, so test each before
  // looking it up.
  id param_ids[kRemoteControlsCount];
  bool is_for_preset;
};
struct plugin_remote_controls {
  uint32_t (*count)(const plugin* p);
  bool (*get)(const plugin* p, uint32_t page_index, remote_controls_page* page);
};
struct host_remote_controls {
  void (*changed)(const host* h);
  void (*suggest_page)(const host* h, id page_id);
};

// --- log and thread-check (host side) ---
inline constexpr int32_t kLogDebug = 0;
inline constexpr int32_t kLogInfo = 1;
inline constexpr int32_t kLogWarning = 2;
inline constexpr int32_t kLogError = 3;
inline constexpr int32_t kLogFatal = 4;
// This and the next value rank above fatal as numbers but say which side broke the rules, so a
// filter such as severity >= kLogError lets them through too.
inline constexpr int32_t kLogHostMisbehaving = 5;
inline constexpr int32_t kLogPluginMisbehaving = 6;
struct host_log {
  void (*log)(const host* h, int32_t severity, const char* msg);
};
// Both functions answer for the calling thread, so the result must not be stored and reused on
// another one.
struct host_thread_check {
  bool (*is_main_thread)(const host* h);
  bool (*is_audio_thread)(const host* h);
};

// The assertions from here on pin sizes and offsets for 8-byte pointers. These records cross a
// binary boundary, so a moved or resized field would make both sides read different bytes; a
// failure here means the layout broke, not the number.
static_assert(sizeof(audio_port_info) == 288);
static_assert(offsetof(audio_port_info, name) == 4 && offsetof(audio_port_info, flags) == 260 &&
              offsetof(audio_port_info, channel_count) == 264 &&
              offsetof(audio_port_info, port_type) == 272 &&
              offsetof(audio_port_info, in_place_pair) == 280);
static_assert(sizeof(plugin_audio_ports) == 16 && offsetof(plugin_audio_ports, get) == 8);
static_assert(sizeof(host_audio_ports) == 16 && offsetof(host_audio_ports, rescan) == 8);

static_assert(sizeof(param_info) == 1320);
static_assert(offsetof(param_info, flags) == 4 && offsetof(param_info, cookie) == 8 &&
              offsetof(param_info, name) == 16 && offsetof(param_info, module) == 272 &&
              offsetof(param_info, min_value) == 1296 && offsetof(param_info, max_value) == 1304 &&
              offsetof(param_info, default_value) == 1312);
static_assert(sizeof(plugin_params) == 48);
static_assert(offsetof(plugin_params, get_info) == 8 && offsetof(plugin_params, get_value) == 16 &&
              offsetof(plugin_params, value_to_text) == 24 &&
              offsetof(plugin_params, text_to_value) == 32 && offsetof(plugin_params, flush) == 40);
static_assert(sizeof(host_params) == 24);
static_assert(offsetof(host_params, clear) == 8 && offsetof(host_params, request_flush) == 16);

static_assert(sizeof(istream) == 16 && offsetof(istream, read) == 8);
static_assert(sizeof(ostream) == 16 && offsetof(ostream, write) == 8);
static_assert(sizeof(plugin_state) == 16 && offsetof(plugin_state, load) == 8);
static_assert(sizeof(host_state) == 8);

static_assert(sizeof(plugin_latency) == 8 && sizeof(host_latency) == 8);
static_assert(sizeof(plugin_tail) == 8 && sizeof(host_tail) == 8);
static_assert(sizeof(plugin_render) == 16 && offsetof(plugin_render, set) == 8);

static_assert(sizeof(window) == 16 && offsetof(window, x11) == 8);
static_assert(sizeof(gui_resize_hints) == 12 && alignof(gui_resize_hints) == 4);
static_assert(offsetof(gui_resize_hints, can_resize_vertically) == 1 &&
              offsetof(gui_resize_hints, preserve_aspect_ratio) == 2 &&
              offsetof(gui_resize_hints, aspect_ratio_width) == 4 &&
              offsetof(gui_resize_hints, aspect_ratio_height) == 8);
// Fifteen function pointers of 8 bytes. Inserting or reordering one would make the other side call
// the wrong function through the table.
static_assert(sizeof(plugin_gui) == 120);
static_assert(offsetof(plugin_gui, get_preferred_api) == 8 && offsetof(plugin_gui, create) == 16 &&
              offsetof(plugin_gui, destroy) == 24 && offsetof(plugin_gui, set_scale) == 32 &&
              offsetof(plugin_gui, get_size) == 40 && offsetof(plugin_gui, can_resize) == 48 &&
              offsetof(plugin_gui, get_resize_hints) == 56 &&
              offsetof(plugin_gui, adjust_size) == 64 && offsetof(plugin_gui, set_size) == 72 &&
              offsetof(plugin_gui, set_parent) == 80 && offsetof(plugin_gui, set_transient) == 88 &&
              offsetof(plugin_gui, suggest_title) == 96 && offsetof(plugin_gui, show) == 104 &&
              offsetof(plugin_gui, hide) == 112);
static_assert(sizeof(host_gui) == 40);
static_assert(offsetof(host_gui, request_resize) == 8 && offsetof(host_gui, request_show) == 16 &&
              offsetof(host_gui, request_hide) == 24 && offsetof(host_gui, closed) == 32);

static_assert(sizeof(plugin_timer_support) == 8);
static_assert(sizeof(host_timer_support) == 16 &&
              offsetof(host_timer_support, unregister_timer) == 8);
static_assert(sizeof(plugin_posix_fd_support) == 8);
static_assert(sizeof(host_posix_fd_support) == 24 &&
              offsetof(host_posix_fd_support, modify_fd) == 8 &&
              offsetof(host_posix_fd_support, unregister_fd) == 16);

static_assert(sizeof(remote_controls_page) == 552 && alignof(remote_controls_page) == 4);
static_assert(offsetof(remote_controls_page, page_id) == 256 &&
              offsetof(remote_controls_page, page_name) == 260 &&
              offsetof(remote_controls_page, param_ids) == 516 &&
              offsetof(remote_controls_page, is_for_preset) == 548);
static_assert(sizeof(plugin_remote_controls) == 16 && offsetof(plugin_remote_controls, get) == 8);
static_assert(sizeof(host_remote_controls) == 16 &&
              offsetof(host_remote_controls, suggest_page) == 8);

static_assert(sizeof(host_log) == 8);
static_assert(sizeof(host_thread_check) == 16 && offsetof(host_thread_check, is_audio_thread) == 8);

}  // namespace clap
