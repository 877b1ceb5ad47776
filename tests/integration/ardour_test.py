#!/usr/bin/env python3
"""The built module inside a real host: Ardour 7, headless, on its Dummy backend.

Each check builds its own sessions through ardour7-lua (one process per phase,
each time-limited), with fresh configuration and cache folders so that nothing
of the user's Ardour setup is read or touched. Ardour finds VST 3 bundles only
through its scan cache, so every check first runs Ardour's VST 3 scanner on the
freshly built bundle.

Exit status: 0 passed, 1 failed.
"""

import argparse
import math
import os
import shutil
import signal
import struct
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

RATE = 44100
TONE_HZ = 100.0
TONE_AMPLITUDE = 0.25  # -12 dBFS on each channel
TONE_SECONDS = 5.0
PHASE_SECONDS = 120  # limit for one ardour7-lua process
SCAN_SECONDS = 60
RENDER_ATTEMPTS = 3

# Ardour 7 positions are superclock ticks; 282240000 per second.
SUPERCLOCK = 282240000

# The test's own export format: 32-bit float WAV at the session rate, no dither
# (Ardour's stock WAV preset is 16-bit and dithered, which would bury the
# levels measured here in noise).
FORMAT_ID = "6c1f3e1a-5b2d-4c1e-9a57-2f0d9b3e7a11"
PRESET_ID = "0b8e6f52-93d4-4f0e-8c3a-7d5a1e2b9c40"
FORMAT_XML = f"""<?xml version="1.0" encoding="UTF-8"?>
<ExportFormatSpecification name="Integration float" id="{FORMAT_ID}" with-cue="false" with-toc="false" with-mp4chaps="false" command="" analyse="false" soundcloud-upload="false">
  <Encoding id="F_WAV" type="T_Sndfile" extension="wav" name="WAV" has-sample-format="true" channel-limit="256"/>
  <SampleRate rate="SR_Session"/>
  <SRCQuality quality="SRC_SincBest"/>
  <EncodingOptions>
    <Option name="sample-format" value="SF_Float"/>
    <Option name="dithering" value="D_None"/>
    <Option name="tag-metadata" value="false"/>
    <Option name="tag-support" value="false"/>
    <Option name="broadcast-info" value="false"/>
  </EncodingOptions>
  <Processing>
    <Normalize enabled="false" loudness="no" dbfs="0" lufs="-23" dbtp="-1"/>
    <Silence>
      <Start><Trim enabled="false"/><Add enabled="false"><Duration format="Timecode" hours="0" minutes="0" seconds="0" frames="0"/></Add></Start>
      <End><Trim enabled="false"/><Add enabled="false"><Duration format="Timecode" hours="0" minutes="0" seconds="0" frames="0"/></Add></End>
    </Silence>
  </Processing>
</ExportFormatSpecification>
"""
PRESET_XML = f"""<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="{PRESET_ID}" name="Integration float">
  <ExportFormat id="{FORMAT_ID}"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="1"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
"""

QUARRION = "Quarrion"
CALF = "Calf Bass Enhancer"
SPLIT = "Split Frequency"
SPLIT_ID = 0
# Ardour shows a VST 3 parameter in its plain unit (the controller's own conversion).
SPLIT_DEFAULT = 70.0  # Hz, under Default
SPLIT_SET = 250.0
SPLIT_TRY_THIS = 100.0
PROGRAMS = ["Default", "Crossover Only", "Try this", "Mid only"]
# The factory program Try this, as Ardour shows the controls.
TRY_THIS = {
    SPLIT: SPLIT_TRY_THIS, "Split Order": 3, "Divider": 30, "Shape": 0, "Threshold": -10, "Ratio": 2,
    "Attack": 100, "Release": 200, "Compression Mix": 50, "Balance": 0, "Mode": 3,
}

# The factory program Default, every control's default, as Ardour shows the LV2 ports.
DEFAULTS = {
    SPLIT: SPLIT_DEFAULT, "Split Order": 3, "Divider": 50, "Shape": 50, "Threshold": -20, "Ratio": 6,
    "Attack": 50, "Release": 50, "Compression Mix": 50, "Balance": 0, "Mode": 3, "Enabled": 1,
}


class Failed(Exception):
    """The check's expectation does not hold."""


class Died(Failed):
    """An ardour7-lua process was killed by a signal before it finished."""

    def __init__(self, message, output):
        super().__init__(message)
        self.output = output


def say(*parts):
    print(*parts, flush=True)


# ---------------------------------------------------------------- audio files


def write_tone(path, seconds=TONE_SECONDS, lag=0.0):
    """A stereo 32-bit float WAV with the same sine on both channels, the right
    one `lag` periods later (0: the same signal on both)."""
    n = int(seconds * RATE)
    frames = bytearray()
    w = 2.0 * math.pi * TONE_HZ / RATE
    for i in range(n):
        v = TONE_AMPLITUDE * math.sin(w * i)
        r = TONE_AMPLITUDE * math.sin(w * i - 2.0 * math.pi * lag) if lag else v
        frames += struct.pack("<ff", v, r)
    header = struct.pack("<4sI4s", b"RIFF", 36 + len(frames), b"WAVE")
    fmt = struct.pack("<4sIHHIIHH", b"fmt ", 16, 3, 2, RATE, RATE * 8, 8, 32)
    with open(path, "wb") as f:
        f.write(header + fmt + struct.pack("<4sI", b"data", len(frames)) + frames)
    return n


def read_wav(path):
    """Channels of a 32-bit float or 16/24/32-bit PCM WAV, and its rate."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise Failed(f"{path} is not a WAV file")
    pos, fmt, payload = 12, None, None
    while pos + 8 <= len(data):
        cid, size = struct.unpack_from("<4sI", data, pos)
        body = data[pos + 8 : pos + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", body)
            if fmt[0] == 0xFFFE and len(body) >= 26:
                fmt = (struct.unpack_from("<H", body, 24)[0],) + fmt[1:]
        elif cid == b"data":
            payload = body
        pos += 8 + size + (size & 1)
    if fmt is None or payload is None:
        raise Failed(f"{path} has no fmt or data chunk")
    tag, channels, rate, _, align, bits = fmt
    count = len(payload) // align
    if tag == 3 and bits == 32:
        flat = struct.unpack(f"<{count * channels}f", payload[: count * align])
    elif tag == 1 and bits in (16, 32):
        code = "h" if bits == 16 else "i"
        scale = float(1 << (bits - 1))
        flat = [v / scale for v in struct.unpack(f"<{count * channels}{code}", payload[: count * align])]
    else:
        raise Failed(f"{path}: unsupported WAV encoding (format {tag}, {bits} bits)")
    return [list(flat[c::channels]) for c in range(channels)], rate


def tone_level(samples, hz, rate):
    """Amplitude of one frequency by the Goertzel recurrence (whole periods of it)."""
    period = rate / hz
    n = int(len(samples) // period * period)
    coeff = 2.0 * math.cos(2.0 * math.pi * hz / rate)
    s1 = s2 = 0.0
    for x in samples[:n]:
        s1, s2 = x + coeff * s1 - s2, s1
    power = s1 * s1 + s2 * s2 - coeff * s1 * s2
    return 2.0 * math.sqrt(max(power, 0.0)) / n


def dbfs(amplitude):
    return 20.0 * math.log10(amplitude) if amplitude > 0 else -math.inf


def analyse(path, skip_seconds=0.5):
    """50 Hz and 100 Hz levels (dBFS) per channel after the start-up transient."""
    channels, rate = read_wav(path)
    if rate != RATE:
        raise Failed(f"export {path} is at {rate} Hz, not {RATE} Hz")
    levels = []
    for c, samples in enumerate(channels):
        body = samples[int(skip_seconds * rate) :]
        if not body:
            raise Failed(f"export {path} is shorter than {skip_seconds} s")
        if not all(math.isfinite(v) for v in body):
            raise Failed(f"export {path} channel {c} holds non-finite samples")
        peak = max(abs(v) for v in body)
        levels.append(
            {
                "peak": dbfs(peak),
                50: dbfs(tone_level(body, TONE_HZ / 2, rate)),
                100: dbfs(tone_level(body, TONE_HZ, rate)),
            }
        )
        say(
            f"  channel {c}: peak {levels[-1]['peak']:.1f} dBFS, "
            f"50 Hz {levels[-1][50]:.1f} dBFS, 100 Hz {levels[-1][100]:.1f} dBFS"
        )
    return levels


# ---------------------------------------------------------------- the host


class Phase:
    """The records ("Q" lines) that one ardour7-lua process printed."""

    def __init__(self, name, records, log):
        self.name, self.records, self.log = name, records, log

    def all(self, kind):
        return [r[1:] for r in self.records if r[0] == kind]

    def one(self, kind, *key):
        for r in self.all(kind):
            if tuple(r[: len(key)]) == key:
                return r
        return None


class Ardour:
    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.lua_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ardour")
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        env = dict(os.environ)
        for key in ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "HOME"):
            folder = os.path.join(work, key.lower())
            os.makedirs(folder)
            env[key] = folder
        env.pop("ARDOUR_BACKEND", None)
        env["VST3_PATH"] = os.path.dirname(os.path.abspath(args.bundle))
        # The built LV2 bundle's folder, then the system's (Calf); an installed
        # copy in ~/.lv2 stays out of the way.
        if args.lv2_bundle:
            env["LV2_PATH"] = os.path.dirname(os.path.abspath(args.lv2_bundle)) + ":/usr/lib/lv2"
        self.env = env
        export_dir = os.path.join(env["XDG_CONFIG_HOME"], "ardour7", "export")
        os.makedirs(export_dir)
        with open(os.path.join(export_dir, "integration-float.format"), "w") as f:
            f.write(FORMAT_XML)
        with open(os.path.join(export_dir, "integration-float.preset"), "w") as f:
            f.write(PRESET_XML)
        self.tone = os.path.join(work, "tone.wav")
        self.tone_frames = write_tone(self.tone)

    # Ardour's scanner writes the cache entry that its plug-in manager reads.
    def scan(self, bundle):
        bundle = os.path.abspath(bundle)
        settle(bundle)
        env = dict(self.env)
        libdir = os.path.dirname(os.path.abspath(self.args.scanner))
        env["LD_LIBRARY_PATH"] = libdir + (":" + env["LD_LIBRARY_PATH"] if env.get("LD_LIBRARY_PATH") else "")
        rc, out = self._run([self.args.scanner, "-f", "-v", bundle], env, SCAN_SECONDS, "scan")
        classes = []
        cache = os.path.join(self.env["XDG_CACHE_HOME"], "ardour7", "vst")
        for root, _, files in os.walk(cache):
            for name in files:
                if name.endswith(".v3i"):
                    tree = ET.parse(os.path.join(root, name))
                    for info in tree.iter("VST3Info"):
                        classes.append(dict(info.attrib))
        return rc, out, classes

    def phase(self, script, **opts):
        """Runs one Lua phase; options with list values repeat."""
        cmd = [self.args.ardour_lua, os.path.join(self.lua_dir, script + ".lua")]
        cmd.append("lib=" + os.path.join(self.lua_dir, "common.lua"))
        for key, value in opts.items():
            for v in value if isinstance(value, list) else [value]:
                cmd.append(f"{key}={v}")
        rc, out = self._run(cmd, self.env, PHASE_SECONDS, script)
        records = [line.split("\t")[1:] for line in out.splitlines() if line.startswith("Q\t")]
        phase = Phase(script, records, out)
        errors = phase.all("error")
        if errors:
            raise Failed(f"ardour7-lua {script}: {errors[0][0]}")
        if not phase.all("done"):
            if rc < 0:
                raise Died(f"ardour7-lua {script} died of signal {-rc}", out)
            lua_errors = [l for l in out.splitlines() if l.startswith("Error:")]
            why = lua_errors[0] if lua_errors else f"exit status {rc}"
            raise Failed(f"ardour7-lua {script} did not finish ({why}); its output:\n{tail(out)}")
        return phase

    def _run(self, cmd, env, limit, label):
        log = os.path.join(self.work, f"{label}.log")
        started = time.monotonic()
        proc = subprocess.Popen(
            cmd,
            env=env,
            cwd=self.work,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
            start_new_session=True,
        )
        try:
            out, _ = proc.communicate(timeout=limit)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            out, _ = proc.communicate()
            text = out.decode(errors="replace")
            with open(log, "a") as f:
                f.write(text)
            raise Failed(f"{os.path.basename(cmd[0])} {label} did not end within {limit} s; its output:\n{tail(text)}")
        text = out.decode(errors="replace")
        with open(log, "a") as f:
            f.write(text)
        say(f"  [{label}: {time.monotonic() - started:.1f} s, exit {proc.returncode}]")
        return proc.returncode, text

    # A session whose every track plays the test tone from the start.
    def session(self, name, tracks, sets=(), info=(), programs=(), presets=(), bypass=(), tone=None):
        folder = os.path.join(self.work, name)
        phase = self.phase(
            "create",
            session=folder,
            name=name,
            track=[f"{t}|{kind}|{plugin}" for t, kind, plugin in tracks],
            set=list(sets),
            info=list(info),
            program=list(programs),
            preset=list(presets),
            bypass=list(bypass),
        )
        add_tone_regions(folder, name, tone or self.tone, self.tone_frames)
        return folder, phase

    def render(self, folder, name, label):
        out = os.path.join(self.work, "export-" + label)
        for attempt in range(1, RENDER_ATTEMPTS + 1):
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)
            try:
                phase = self.phase(
                    "render",
                    session=folder,
                    name=name,
                    preset=PRESET_ID,
                    folder=out,
                    export=label,
                    samples=self.tone_frames,
                )
                break
            except Died as e:
                # Ardour 7.3's export corrupts its heap now and then, with or
                # without plug-ins; a fault of the module would repeat.
                if attempt == RENDER_ATTEMPTS:
                    raise Failed(f"{e} in each of {attempt} attempts; the last output:\n{tail(e.output)}")
                say(f"  {e} (attempt {attempt} of {RENDER_ATTEMPTS}); trying again")
        for _, port, master, how in phase.all("reconnected"):
            say(f"  note: Ardour loaded {port} without its connection to {master}; reconnected: {how}")
        for track, count in phase.all("regions"):
            if count != "1":
                raise Failed(f"track {track} plays {count} regions after loading, not the tone's one")
        if phase.all("export") != [["ok"]]:
            raise Failed(f"export of {name} failed")
        wavs = [f for f in os.listdir(out) if f.endswith(".wav")]
        if len(wavs) != 1:
            raise Failed(f"export of {name} wrote {wavs or 'no files'} into {out}")
        return os.path.join(out, wavs[0]), phase


def tail(text, lines=25):
    return "\n".join("    " + l for l in text.splitlines()[-lines:])


def add_tone_regions(folder, name, wav, frames):
    """Puts the tone into every playlist of a saved session.

    ardour7-lua has no audio import, so the file goes where imported files live
    (interchange/<name>/audiofiles) and the session file gets the two channel
    sources, the whole-file region and one region per playlist.
    """
    audiofiles = os.path.join(folder, "interchange", name, "audiofiles")
    shutil.copy(wav, os.path.join(audiofiles, "tone.wav"))
    path = os.path.join(folder, name + ".ardour")
    tree = ET.parse(path)
    root = tree.getroot()
    counter = [int(root.get("id-counter"))]

    def fresh():
        counter[0] += 1
        return str(counter[0])

    sources = [fresh(), fresh()]
    for channel, sid in enumerate(sources):
        ET.SubElement(
            root.find("Sources"),
            "Source",
            {"name": "tone.wav", "type": "audio", "flags": "", "id": sid, "captured-for": "",
             "take-id": "", "channel": str(channel), "origin": "", "gain": "1"},
        )
    ticks = frames * (SUPERCLOCK // RATE)

    def region(whole):
        attrs = {
            "name": "tone", "muted": "0", "opaque": "1", "locked": "0", "video-locked": "0",
            "automatic": "0", "whole-file": "1" if whole else "0", "import": "0", "external": "0",
            "sync-marked": "0", "left-of-split": "0", "right-of-split": "0", "hidden": "0",
            "position-locked": "0", "valid-transients": "0", "start": "a0",
            # Lengths are durations: distance "@" origin.
            "length": f"a{ticks}@a0", "position": "a0", "sync-position": "a0",
            "ancestral-start": "a0", "ancestral-length": "a0@a0", "stretch": "1", "shift": "1",
            "layering-index": "0", "tags": "", "reg-group": "-1", "contents": "0",
            "scale-amplitude": "1", "envelope-active": "0", "default-fade-in": "0",
            "default-fade-out": "0", "fade-in-active": "0", "fade-out-active": "0", "id": fresh(),
            "type": "audio", "first-edit": "nothing", "channels": "2",
        }
        for i, sid in enumerate(sources):
            attrs[f"source-{i}"] = sid
            attrs[f"master-source-{i}"] = sid
        return attrs

    ET.SubElement(root.find("Regions"), "Region", region(True))
    for playlist in root.find("Playlists").findall("Playlist"):
        ET.SubElement(playlist, "Region", region(False))
    root.set("id-counter", str(counter[0]))
    tree.write(path, encoding="UTF-8", xml_declaration=True)


# ---------------------------------------------------------------- checks


def stats_line(phase, track):
    rec = phase.one("stats", track)
    if rec is None or rec[2] == "none":
        return None
    _, name, mn, mx, avg, dev = rec
    return {"name": name, "min": float(mn), "max": float(mx), "avg": float(avg), "dev": float(dev)}


def same(a, b):
    """Equal within what Ardour's single-precision display of a value keeps."""
    return abs(a - b) <= 1e-4 * max(1.0, abs(b))


def require_insert(phase, track, plugin):
    rec = phase.one("insert", track)
    if rec is None:
        raise Failed(f"no insert was attempted on track {track}")
    if rec[1] != "ok":
        raise Failed(f"{plugin} does not insert on track {track}: {rec[2]}")
    _, _, shown, ins, outs, state = rec
    if (ins, outs) != ("2", "2"):
        raise Failed(f"{plugin} on a stereo track runs with {ins} inputs and {outs} outputs, not 2 and 2")
    if state != "active":
        raise Failed(f"{plugin} inserted but {state}")
    say(f"  {shown} inserted on track {track}: 2 in, 2 out, active")


def check_harness(ardour):
    """The session, region, export and statistics steps, without and with Calf's plug-in."""
    folder, _ = ardour.session("dry", [("dry", "LV2", "-")])
    wav, _ = ardour.render(folder, "dry", "dry")
    got, _ = read_wav(wav)
    sent, _ = read_wav(ardour.tone)
    if len(got) != 2 or len(got[0]) != len(sent[0]):
        raise Failed(f"the dry export holds {len(got)} channels of {len(got[0])} frames, not 2 of {len(sent[0])}")
    worst = max(abs(a - b) for c in range(2) for a, b in zip(got[c], sent[c]))
    if worst > 1e-6:
        raise Failed(f"the dry export differs from the tone by up to {worst}")
    say("  a track without plug-ins exports the tone unchanged")

    folder, phase = ardour.session("harness", [("calf", "LV2", CALF)])
    require_insert(phase, "calf", CALF)
    wav, phase = ardour.render(folder, "harness", "calf")
    levels = analyse(wav)
    for c, lv in enumerate(levels):
        if abs(lv[100] - dbfs(TONE_AMPLITUDE)) > 6:
            raise Failed(f"the tone arrives at {lv[100]:.1f} dBFS on channel {c}, not about {dbfs(TONE_AMPLITUDE):.1f}")
        if lv[50] > -60:
            raise Failed(f"channel {c} holds 50 Hz at {lv[50]:.1f} dBFS without any sub-octave plug-in")
    st = stats_line(phase, "calf")
    if st is None:
        raise Failed("Ardour reports no DSP statistics for the Calf insert")
    say(f"  {CALF}: average DSP time {st['avg']:.1f} us per cycle")


def check_scan(ardour):
    rc, out, classes = ardour.scan(ardour.args.bundle)
    say(tail(out, 12))
    found = [c for c in classes if c.get("name") == QUARRION]
    if rc != 0 or not found:
        raise Failed(f"Ardour's VST 3 scanner (exit {rc}) lists {[c.get('name') for c in classes]}, not class {QUARRION}")
    c = found[0]
    ins, outs = c.get("n_inputs"), c.get("n_outputs")
    if (ins, outs) != ("2", "2"):
        raise Failed(f"the scanner reports {QUARRION} with {ins} inputs and {outs} outputs, not 2 and 2")
    # What the module's extended class record says (moduleinfo.json carries the same).
    want = {"category": "Fx|Dynamics", "vendor": "Maranthe", "version": "1.0.0", "sdk-version": "VST 3.7.14"}
    wrong = [f"{k} {c.get(k)!r} (not {v!r})" for k, v in want.items() if c.get(k) != v]
    if wrong:
        raise Failed(f"the scanner lists {QUARRION} with " + ", ".join(wrong))
    say(f"  scanner: {QUARRION} by {c.get('vendor')}, category {c.get('category')}, version {c.get('version')}, "
        f"{c.get('sdk-version')}, 2 inputs, 2 outputs")


def settle(bundle, age=2.0):
    """Waits until every file of the bundle is `age` seconds old.

    The scanner stamps its cache entry with the module's modification time in
    whole seconds, and a session that starts within a second or so of the
    module's last change often leaves the plug-in out as if the entry were
    stale. A run that starts right after the module was linked would
    otherwise fail at random.
    """
    newest = 0.0
    for root, _, files in os.walk(bundle):
        for name in files:
            newest = max(newest, os.stat(os.path.join(root, name)).st_mtime)
    wait = newest + age - time.time()
    if wait > 0:
        time.sleep(min(wait, age))


def scanned(ardour):
    rc, out, classes = ardour.scan(ardour.args.bundle)
    if rc != 0 or not any(c.get("name") == QUARRION for c in classes):
        raise Failed(f"Ardour's VST 3 scanner (exit {rc}) does not list {QUARRION}:\n{tail(out, 12)}")


def check_insert(ardour):
    scanned(ardour)
    _, phase = ardour.session(
        "insert", [("quarrion", "VST3", QUARRION)], info=[QUARRION], bypass=["quarrion"]
    )
    info = [r for r in phase.all("plugininfo") if r[1] == "VST3"]
    if not info:
        raise Failed(f"Ardour's plug-in list has no VST 3 plug-in named {QUARRION}")
    _, _, uid, ins, outs, category, creator = info[0]
    if (ins, outs) != ("2", "2"):
        raise Failed(f"Ardour lists {QUARRION} with {ins} inputs and {outs} outputs")
    say(f"  Ardour's plug-in list: {QUARRION} (VST3 {uid}) by {creator}, category {category}, {ins} in, {outs} out")
    if creator != "Maranthe" or category in ("", "Unknown"):
        raise Failed(f"Ardour lists {QUARRION} by {creator!r} in category {category!r}")
    require_insert(phase, "quarrion", QUARRION)
    controls = phase.all("param")
    say(f"  {len(controls)} controls: " + ", ".join(r[2] for r in controls))
    bypass = phase.one("bypass", "quarrion")
    if bypass is None:
        raise Failed("the create phase did not report Ardour's bypass of the insert")
    _, which, before, after, active = bypass
    say(f"  Ardour's bypass of the insert: Bypass (control {which}) {before} -> {after}, plug-in {active}")
    if which == "none":
        raise Failed(f"Ardour shows no Bypass control of {QUARRION}")
    if (before, after, active) != ("0", "1", "active"):
        raise Failed(f"Ardour's bypass of {QUARRION} does not drive its Bypass control: {bypass}")


def check_sub_octave(ardour):
    scanned(ardour)
    folder, phase = ardour.session(
        "suboctave", [("quarrion", "VST3", QUARRION)], programs=["quarrion|Default"]
    )
    require_insert(phase, "quarrion", QUARRION)
    if phase.one("program", "quarrion")[2] == "ok":
        say("  factory program Default chosen through Ardour's presets")
    else:
        say("  Ardour offers no factory programs of the plug-in; a fresh instance runs at Default's values")
    wav, _ = ardour.render(folder, "suboctave", "quarrion")
    for c, lv in enumerate(analyse(wav)):
        if lv[50] < -40 or lv[50] < lv[100] - 20:
            raise Failed(
                f"channel {c}: 50 Hz at {lv[50]:.1f} dBFS beside 100 Hz at {lv[100]:.1f} dBFS; "
                "no sub-octave under the Default program"
            )
    say("  the 100 Hz tone comes out with its 50 Hz sub-octave")


def check_programs(ardour):
    """The factory programs as Ardour's presets; a chosen one lives on in the plug-in's saved state."""
    scanned(ardour)
    folder, phase = ardour.session(
        "programs", [("quarrion", "VST3", QUARRION)], programs=["quarrion|Try this"],
        presets=[f"quarrion|{name}" for name in PROGRAMS],
    )
    require_insert(phase, "quarrion", QUARRION)
    for name in PROGRAMS:
        rec = phase.one("preset", "quarrion", name)
        if rec is None:
            raise Failed(f"Ardour offers no preset named {name!r} for the factory program")
        say(f"  preset {name!r}: {rec[2]}")
    if phase.one("program", "quarrion")[2] != "ok":
        raise Failed("Ardour cannot load the factory program Try this")
    # Ardour keeps a copy of every control; the plug-in tells it when a
    # switch changed them. The second listing is after a processing cycle.
    shown = {r[2]: float(r[3]) for r in phase.all("param") if r[0] == "quarrion"}
    stale = [f"{k} {shown.get(k)} (not {v:g})" for k, v in TRY_THIS.items() if k not in shown or not same(shown[k], v)]
    if stale:
        raise Failed("after choosing Try this and a cycle, Ardour's own controls read " + ", ".join(stale))
    say(f"  Try this loaded; after a cycle Ardour's own control for Divider reads {shown['Divider']:g}"
        f" and {SPLIT} {shown[SPLIT]:g}")

    removed = strip_host_copy(folder, "programs", every=True)
    say(f"  removed Ardour's own copies of the controls from the session file ({len(removed)} nodes)")
    # The session also names the last preset, which Ardour loads again when
    # it reopens; a copy without the plug-in's state and without that name
    # shows that nothing else carries the program's values.
    stripped = os.path.join(ardour.work, "stripped", "programs")
    shutil.copytree(folder, stripped)
    strip_plugin_state(stripped, "programs")
    strip_last_preset(stripped, "programs")

    def reopened(where):
        phase = ardour.phase("inspect", session=where, name="programs")
        return {r[2]: float(r[3]) for r in phase.all("param") if r[0] == "quarrion"}

    got = reopened(folder)
    wrong = [f"{k} {got.get(k)} (not {v:g})" for k, v in TRY_THIS.items() if k not in got or not same(got[k], v)]
    if wrong:
        raise Failed("after choosing Try this, saving and reopening: " + ", ".join(wrong))
    say(f"  reopened: all {len(TRY_THIS)} controls hold Try this's values ({SPLIT} {got[SPLIT]:g})")
    fallback = reopened(stripped).get(SPLIT)
    if fallback is None or same(fallback, SPLIT_TRY_THIS):
        raise Failed(f"{SPLIT} reads {fallback} also without the plug-in's state; the test removed too little")
    say(f"  without the plug-in's state it reopens at {fallback:g}: the program lives in the plug-in's own state")


def check_state(ardour):
    scanned(ardour)
    folder, phase = ardour.session(
        "state", [("quarrion", "VST3", QUARRION)], sets=[f"quarrion|{SPLIT}|{SPLIT_SET}"]
    )
    require_insert(phase, "quarrion", QUARRION)
    rec = phase.one("set", "quarrion")
    if rec is None or rec[2] != "ok" or not same(float(rec[3]), SPLIT_SET):
        raise Failed(f"setting {SPLIT} to {SPLIT_SET} through Ardour gave {rec}")
    index, port = rec[1], rec[4]
    say(f"  {SPLIT} (Ardour control {index}, parameter {port}) set to {SPLIT_SET} and saved")

    # A copy without any plug-in state shows that nothing else in the session
    # file still carries the value.
    stripped = os.path.join(ardour.work, "stripped", "state")
    removed = strip_host_copy(folder, "state", port)
    say(f"  removed Ardour's own copy of the value from the session file: {', '.join(removed)}")
    shutil.copytree(folder, stripped)
    dropped = strip_plugin_state(stripped, "state")
    say(f"  control copy without the plug-in's state ({', '.join(dropped)} removed)")

    def reopened(where):
        phase = ardour.phase("inspect", session=where, name="state")
        rec = phase.one("param", "quarrion", index)
        if rec is None:
            raise Failed(f"after reopening, the insert has no control {index}")
        return float(rec[3])

    value = reopened(folder)
    if not same(value, SPLIT_SET):
        raise Failed(f"after reopening, {SPLIT} is {value}, not the saved {SPLIT_SET}")
    say(f"  reopened: {SPLIT} is {value} again, restored from the plug-in's own state")
    fallback = reopened(stripped)
    if same(fallback, SPLIT_SET):
        raise Failed(f"{SPLIT} still comes back as {fallback} without the plug-in's state; the test removed too little")
    say(f"  without the plug-in's state it reopens at {fallback} (the default)")


def quarrion_processor(root):
    for proc in root.iter("Processor"):
        if proc.get("type") == "vst3" and proc.get("name") == QUARRION:
            return proc
    raise Failed(f"the saved session has no VST 3 processor named {QUARRION}")


def strip_host_copy(folder, name, port=SPLIT_ID, every=False):
    """Removes what Ardour itself stores of one control (or of every one): its Port and Controllable."""
    path = os.path.join(folder, name + ".ardour")
    tree = ET.parse(path)
    proc = quarrion_processor(tree.getroot())
    removed = []
    for parent in proc.iter():
        for child in list(parent):
            if child.tag == "Port" and (every or child.get("id") == str(SPLIT_ID)):
                parent.remove(child)
                removed.append(f"<Port id={child.get('id')}>")
            elif child.tag == "Controllable" and (every or child.get("parameter") == str(port)):
                parent.remove(child)
                removed.append(f"<Controllable parameter={child.get('parameter')}>")
    if not removed:
        raise Failed(f"the saved {QUARRION} processor holds no Port or Controllable of {SPLIT}:\n{ET.tostring(proc, 'unicode')[:2000]}")
    tree.write(path, encoding="UTF-8", xml_declaration=True)
    return removed


def strip_plugin_state(folder, name):
    """Removes the plug-in's own saved state (Ardour's base64 chunk)."""
    path = os.path.join(folder, name + ".ardour")
    tree = ET.parse(path)
    proc = quarrion_processor(tree.getroot())
    removed = []
    for parent in proc.iter():
        for child in list(parent):
            if child.tag == "chunk":
                parent.remove(child)
                removed.append("<chunk>")
    if not removed:
        raise Failed(f"Ardour saved no state of the plug-in's own for {QUARRION}:\n{ET.tostring(proc, 'unicode')[:2000]}")
    tree.write(path, encoding="UTF-8", xml_declaration=True)
    return removed


def strip_last_preset(folder, name):
    """Removes the name of the preset that Ardour last loaded into the insert."""
    path = os.path.join(folder, name + ".ardour")
    tree = ET.parse(path)
    for node in quarrion_processor(tree.getroot()).iter("vst3"):
        for key in ("last-preset-uri", "last-preset-label"):
            node.attrib.pop(key, None)
    tree.write(path, encoding="UTF-8", xml_declaration=True)


def check_dsp_time(ardour):
    """DSP time beside Calf's in the same export: the tone on both channels, then a stereo tone."""
    scanned(ardour)
    # The right channel a quarter period behind the left: the channels differ,
    # so the mid modes' side path works too.
    stereo = os.path.join(ardour.work, "stereo-tone.wav")
    write_tone(stereo, lag=0.25)
    # The figures also go to a file that the test script shows, since CTest
    # shows a passing check's output nowhere.
    figures = open(os.path.join(ardour.work, "FIGURES"), "w")

    def report(line):
        say(line)
        figures.write(line + "\n")
        figures.flush()

    for name, tone, label in (("dsptime", None, "tone on both channels"), ("dsptime-stereo", stereo, "stereo tone")):
        folder, phase = ardour.session(
            name, [("quarrion", "VST3", QUARRION), ("calf", "LV2", CALF)], tone=tone
        )
        require_insert(phase, "quarrion", QUARRION)
        require_insert(phase, "calf", CALF)
        wav, phase = ardour.render(folder, name, name)
        ours, theirs = stats_line(phase, "quarrion"), stats_line(phase, "calf")
        if ours is None or theirs is None:
            raise Failed(f"Ardour reports no DSP statistics (Quarrion {ours}, Calf {theirs})")
        block = phase.one("session")[2]
        report(f"  {label}: average DSP time per cycle of {block} samples at {RATE} Hz, in one export:")
        for who, st in ((QUARRION, ours), (CALF, theirs)):
            report(f"    {who:20s} {st['avg']:8.1f} us (min {st['min']:.0f}, max {st['max']:.0f}, dev {st['dev']:.1f})")
        # Only Quarrion's track makes a sub-octave: its engine ran in this export.
        for c, lv in enumerate(analyse(wav)):
            if lv[50] < -40:
                raise Failed(f"the export holds no sub-octave (50 Hz at {lv[50]:.1f} dBFS on channel {c}): Quarrion did not process")
        share = ours["avg"] / theirs["avg"] if theirs["avg"] > 0 else math.inf
        verdict = "met" if share <= 0.15 else "NOT met"
        report(f"  {label}: goal, at most 15 % of Calf's: {verdict} ({share * 100:.0f} % of Calf's)")


def check_lv2(ardour):
    """The LV2 form: listed, inserted, its presets, a render, and the values kept over save and reopen."""
    if not os.path.isfile(os.path.join(ardour.args.lv2_bundle or "", "manifest.ttl")):
        raise Failed(f"no LV2 bundle at {ardour.args.lv2_bundle}")
    folder, phase = ardour.session(
        "lv2", [("quarrion", "LV2", QUARRION)], info=[QUARRION],
        presets=[f"quarrion|{name}" for name in PROGRAMS], programs=["quarrion|Try this"],
        sets=[f"quarrion|{SPLIT}|{SPLIT_SET}"],
    )
    info = [r for r in phase.all("plugininfo") if r[1] == "LV2"]
    if not info:
        raise Failed(f"Ardour's plug-in list has no LV2 plug-in named {QUARRION}")
    _, _, uid, ins, outs, category, creator = info[0]
    say(f"  Ardour's plug-in list: {QUARRION} (LV2 {uid}) by {creator}, category {category}, {ins} in, {outs} out")
    if (ins, outs) != ("2", "2") or creator != "Maranthe" or category in ("", "Unknown"):
        raise Failed(f"Ardour lists the LV2 {QUARRION} with {ins} in, {outs} out, by {creator!r}, in {category!r}")
    require_insert(phase, "quarrion", QUARRION)
    for name in PROGRAMS:
        rec = phase.one("preset", "quarrion", name)
        if rec is None:
            raise Failed(f"Ardour offers no LV2 preset named {name!r}")
        say(f"  preset {name!r}: {rec[2]}")
    if phase.one("program", "quarrion")[2] != "ok":
        raise Failed("Ardour cannot load the preset Try this")
    rec = phase.one("set", "quarrion")
    if rec is None or rec[2] != "ok" or not same(float(rec[3]), SPLIT_SET):
        raise Failed(f"setting {SPLIT} to {SPLIT_SET} through Ardour gave {rec}")
    want = dict(TRY_THIS, **{SPLIT: SPLIT_SET})
    wav, _ = ardour.render(folder, "lv2", "lv2")
    levels = analyse(wav)
    for c, lv in enumerate(levels):
        if lv[50] < -40:
            raise Failed(f"channel {c}: 50 Hz at {lv[50]:.1f} dBFS; the LV2 form made no sub-octave")
    say(f"  rendered: 50 Hz at {levels[0][50]:.1f} dBFS beside 100 Hz at {levels[0][100]:.1f} dBFS")
    phase = ardour.phase("inspect", session=folder, name="lv2")
    got = {r[2]: float(r[3]) for r in phase.all("param") if r[0] == "quarrion"}
    wrong = [f"{k} {got.get(k)} (not {v:g})" for k, v in want.items() if k not in got or not same(got[k], v)]
    if wrong:
        raise Failed("after Try this, a move of " + SPLIT + ", saving and reopening: " + ", ".join(wrong))
    say(f"  reopened: all {len(want)} controls kept (Try this, {SPLIT} {got[SPLIT]:g})")


# An Ardour 7 session saved with the LV2 form of Quarrion 1.0.0, whose Split
# Order port ran 1 to 32 with no labels: the control set to 7 (the editor's
# 14) through Ardour, everything else at its default.
OLD_LV2_SESSION = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "lv2-split-order.ardour")


def check_lv2_old_session(ardour):
    """An LV2 session saved before Split Order showed the editor's numbers: the same order, shown as the editor shows it."""
    folder = os.path.join(ardour.work, "lv2-split-order")
    os.makedirs(folder)
    shutil.copy(OLD_LV2_SESSION, folder)
    phase = ardour.phase("inspect", session=folder, name="lv2-split-order")
    if not phase.all("plugin"):
        raise Failed("the old session opened without its Quarrion insert")
    got = {r[2]: float(r[3]) for r in phase.all("param") if r[0] == "quarrion"}
    if not same(got.get("Split Order", math.nan), 7):
        raise Failed(f"the old session's Split Order reads {got.get('Split Order')}, not the 7 it saved")
    wrong = [f"{k} {got.get(k)} (not {v:g})" for k, v in DEFAULTS.items() if k != "Split Order" and
             (k not in got or not same(got[k], v))]
    if wrong:
        raise Failed("the old session's other controls moved: " + ", ".join(wrong))
    say("  the session saved before the change reopens with Split Order 7, every other control as saved")
    shown = {r[2]: r for r in phase.all("shown") if r[0] == "quarrion"}
    rec = shown.get("Split Order")
    if rec is None:
        raise Failed("Ardour finds no labels for Split Order")
    _, _, _, value, label, count, kind = rec
    if (label, count, kind) != ("14", "32", "enumeration"):
        raise Failed(f"Ardour shows Split Order {value} as {label!r} ({count} {kind} labels), not as the editor's 14")
    say(f"  Ardour's generic control shows Split Order {value} as {label!r}, one of {count} labels, as the editor does")
    mode = shown.get("Mode")
    if mode is None or mode[4] != "Light Mid Only":
        raise Failed(f"Ardour shows Mode as {mode}")


CHECKS = {
    "lv2": check_lv2,
    "lv2_old_session": check_lv2_old_session,
    "harness": check_harness,
    "scan": check_scan,
    "insert": check_insert,
    "sub_octave": check_sub_octave,
    "programs": check_programs,
    "state": check_state,
    "dsp_time": check_dsp_time,
}


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("check", choices=sorted(CHECKS))
    ap.add_argument("--bundle", required=True, help="the built Quarrion.vst3 folder")
    ap.add_argument("--lv2-bundle", help="the built Quarrion.lv2 folder")
    ap.add_argument("--ardour-lua", required=True)
    ap.add_argument("--scanner", required=True, help="ardour-vst3-scanner")
    ap.add_argument("--work", required=True, help="scratch folder, emptied first")
    args = ap.parse_args()

    for tool in (args.ardour_lua, args.scanner):
        if not os.access(tool, os.X_OK):
            say(f"FAILED: {tool} is missing; scripts/install-deps.sh installs Ardour")
            return 1
    os.makedirs(args.work, exist_ok=True)
    say(f"{args.check}: {CHECKS[args.check].__doc__ or ''}".rstrip(": "))
    try:
        if args.check != "harness" and not os.path.isfile(
            os.path.join(args.bundle, "Contents", "x86_64-linux", "Quarrion.so")
        ):
            raise Failed(f"no module in {args.bundle}")
        CHECKS[args.check](Ardour(args, args.work))
    except Failed as e:
        if isinstance(e, Died):
            say(f"its output:\n{tail(e.output)}")
        say(f"FAILED: {e}")
        return 1
    say("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
