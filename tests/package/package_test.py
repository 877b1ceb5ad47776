#!/usr/bin/env python3
"""Checks of the release files that scripts/package.sh writes, one CTest test
per check. `build` makes them from this Release tree (the fixture of the
others); the others read them from the work folder:

  imports       the modules' and the renderer's needed libraries, symbol
                versions and exports
  tarball       the archive's entries, modes, owners and times
  install       install.sh (run by sh, under umask 027) into a fresh HOME, the
                installed bundles loaded, the installed renderer run without
                --bundle, uninstall.sh leaving nothing behind
  refusals      install.sh and uninstall.sh refusing cleanly
  deb           the package's fields and files, its unpacked module loaded
  lintian       Debian's package checker finds no error
  reproducible  a second run, from a copy of the sources elsewhere into a
                fresh tree, gives the same bytes
"""

import argparse
import os
import pathlib
import re
import shutil
import stat
import subprocess
import sys
import tarfile
import tempfile

# The newest glibc symbol version the modules may need: the release loads on
# every distribution with this glibc or a later one. Raise it only on
# purpose, with the distributions it leaves behind in mind.
GLIBC_FLOOR = (2, 34)

# Debian packages whose libraries a module may need: the C library, the
# system's unwinder (libgcc_s.so.1, on every glibc system), the drawing
# family (X11, cairo, FreeType, fontconfig, libpng, zlib) and the X11
# keyboard layouts (xkbcommon).
ALLOWED_PACKAGES = {"libc6", "libgcc-s1", "libx11-6", "libcairo2", "libfreetype6",
                    "libfontconfig1", "libpng16-16", "zlib1g", "libxkbcommon0",
                    "libxkbcommon-x11-0"}
# What a module may take from libgcc_s: the unwinder and libgcc's helpers,
# at versions every libgcc_s of the last twenty years has.
UNWINDER_SYMBOL = re.compile(r"^(_Unwind_[A-Za-z_]+|__[a-z0-9]+[a-z]i[0-9])$")
UNWINDER_VERSIONS = {"GCC_3.0", "GCC_3.3", "GCC_3.4", "GCC_4.2.0"}
ALLOWED_PACKAGE_PATTERNS = [re.compile(r"^libxcb[0-9a-z-]*$")]
# quarrion-render reads and writes sound files (libsndfile), draws its plots
# (cairo, fontconfig) and measures spectra (FFTW).
RENDERER_PACKAGES = {"libsndfile1", "libfftw3-double3", "libcairo2", "libfontconfig1"}

# What each format's module may export.
VST3_EXPORTS = {"GetPluginFactory", "ModuleEntry", "ModuleExit", "tesselGetPluginFactory",
                "tesselModuleEntry", "tesselModuleExit"}
LV2_EXPORTS = {"lv2_descriptor", "lv2ui_descriptor", "lv2_lib_descriptor"}
CLAP_EXPORTS = {"clap_entry"}

# Where each format's bundles go in the package (a CLAP module is a file).
FORMAT_DIRS = {".vst3": "vst3", ".lv2": "lv2", ".clap": "clap"}

NOBODY = 65534


class Failure(Exception):
    pass


def run(cmd, check=True, **kw):
    kw.setdefault("stdout", subprocess.PIPE)
    kw.setdefault("stderr", subprocess.PIPE)
    r = subprocess.run(cmd, text=True, **kw)
    if check and r.returncode != 0:
        raise Failure(f"{' '.join(map(str, cmd))} exited {r.returncode}:\n{r.stdout}{r.stderr}")
    return r


def expect(cond, what):
    if not cond:
        raise Failure(what)


class Release:
    """The files of one package.sh run in a dist folder."""

    def __init__(self, dist):
        self.dist = pathlib.Path(dist)
        sums = (self.dist / "SHA256SUMS").read_text()
        self.sums = sums
        names = [line.split()[1] for line in sums.splitlines()]
        self.tarball = self.dist / next(n for n in names if n.endswith(".tar.gz"))
        self.deb = self.dist / next(n for n in names if n.endswith(".deb"))
        m = re.fullmatch(r"quarrion-(.+)-linux-x86_64\.tar\.gz", self.tarball.name)
        expect(m, f"unexpected archive name {self.tarball.name}")
        self.version = m.group(1)
        self.top = f"quarrion-{self.version}-linux-x86_64"

    def unpack(self, into):
        into = pathlib.Path(into)
        if into.exists():
            shutil.rmtree(into)
        into.mkdir(parents=True)
        with tarfile.open(self.tarball) as t:
            t.extractall(into, filter="tar") if hasattr(tarfile, "data_filter") else t.extractall(into)
        return into / self.top


def built_bundles(build):
    """The bundles the build tree lists (bundles.txt), which a release carries."""
    lines = (pathlib.Path(build) / "bundles.txt").read_text().splitlines()
    return sorted(pathlib.Path(l) for l in lines if l)


def manual_pictures(source):
    """The pictures docs/manual.md shows or links, which a release carries."""
    text = (pathlib.Path(source) / "docs" / "manual.md").read_text()
    return sorted(set(re.findall(r"\]\(([^)\s]+\.png)\)", text)))


def write_wav(path, seconds=0.5, rate=44100):
    """A stereo 16-bit bass line at -12 dBFS: 55 Hz in both channels."""
    import math
    import struct
    import wave
    with wave.open(str(path), "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        frames = bytearray()
        for i in range(int(seconds * rate)):
            v = int(8192 * math.sin(2 * math.pi * 55 * i / rate))
            frames += struct.pack("<hh", v, v)
        w.writeframes(bytes(frames))


def check_renderer(renderer, args, env=None, cwd=None):
    """Runs a shipped quarrion-render: its --list, then a render of a short
    file, which must say what it wrote."""
    env = dict(env or os.environ)
    work = pathlib.Path(tempfile.mkdtemp(prefix="quarrion-render-"))
    try:
        r = run([renderer, "--list"] + args, env=env, cwd=cwd)
        print(r.stdout.splitlines()[0])
        expect("Quarrion" in r.stdout and "Split Frequency" in r.stdout,
               f"{renderer} --list:\n{r.stdout}")
        write_wav(work / "bass.wav")
        r = run([renderer] + args + ["--set", "Ratio=4:1", work / "bass.wav", work / "out.wav"],
                env=env, cwd=cwd)
        print(r.stdout, end="")
        expect(r.stdout.startswith(f"wrote {work / 'out.wav'}: 0.500 s (22050 frames) at 44100 Hz"),
               f"{renderer} did not say what it wrote:\n{r.stdout}{r.stderr}")
        expect((work / "out.wav").stat().st_size > 22050 * 4, f"{renderer} wrote no sound")
        return r
    finally:
        shutil.rmtree(work, ignore_errors=True)


def bundles_of(folder):
    folder = pathlib.Path(folder)
    return sorted(p for p in folder.iterdir()
                  if (p.is_dir() and p.suffix in (".vst3", ".lv2"))
                  or (p.is_file() and p.suffix == ".clap"))


def modules_in(folder):
    """The shared objects under folder: the bundles' .so files and the .clap
    modules."""
    folder = pathlib.Path(folder)
    return sorted(list(folder.rglob("*.so")) + list(folder.rglob("*.clap")))


def tree(folder):
    """Every path under folder (relative, folders with a trailing '/')."""
    folder = pathlib.Path(folder)
    out = []
    for dirpath, dirnames, filenames in os.walk(folder):
        rel = pathlib.Path(dirpath).relative_to(folder)
        for d in dirnames:
            out.append(str(rel / d) + "/")
        for f in filenames:
            out.append(str(rel / f))
    return sorted(p[2:] if p.startswith("./") else p for p in out)


def load_bundles(args, bundles):
    env = dict(os.environ, QUARRION_BUNDLES=":".join(str(b) for b in bundles))
    r = run([args.loader], check=False, env=env)
    print(r.stdout[-3000:])
    expect(r.returncode == 0, f"loading {[str(b) for b in bundles]} failed:\n{r.stdout}{r.stderr}")


# --- build --------------------------------------------------------------------


def check_build(args):
    dist = args.work / "dist"
    if dist.exists():
        shutil.rmtree(dist)
    r = run([args.source / "scripts" / "package.sh", "--build-dir", args.build, "--out", dist],
            check=False, stdout=None, stderr=None)
    expect(r.returncode == 0, "scripts/package.sh failed")
    rel = Release(dist)
    print(rel.sums)
    # The version is the module's own.
    vst3 = next(b for b in built_bundles(args.build) if b.suffix == ".vst3")
    info = (vst3 / "Contents" / "Resources" / "moduleinfo.json").read_text()
    expect(f'"Version": "{rel.version}"' in info, f"the module does not report {rel.version}")


# --- imports ------------------------------------------------------------------


def package_of(soname):
    for d in ("/usr/lib/x86_64-linux-gnu", "/lib/x86_64-linux-gnu", "/usr/lib64", "/lib64"):
        path = pathlib.Path(d) / soname
        if path.exists():
            r = run(["dpkg", "-S", str(path)], check=False)
            if r.returncode == 0:
                return r.stdout.split(":")[0]
    return None


def module_report(so):
    dyn = run(["readelf", "-W", "-d", so]).stdout
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dyn)
    syms = run(["readelf", "-W", "--dyn-syms", so]).stdout
    imports, exports = [], set()
    for line in syms.splitlines():
        f = line.split()
        if len(f) < 8 or not f[0].rstrip(":").isdigit():
            continue
        bind, ndx, name = f[4], f[6], f[7]
        if name == "" or bind == "LOCAL":
            continue
        if ndx == "UND":
            imports.append(name)
        else:
            exports.add(name.split("@")[0])
    return needed, imports, exports


def check_imports(args):
    rel = Release(args.work / "dist")
    top = rel.unpack(args.work / "imports")
    modules = modules_in(top)
    expect(modules, "the archive holds no module")
    for so in modules:
        print(f"== {so.relative_to(top)}")
        needed, imports, exports = module_report(so)
        for lib in needed:
            pkg = package_of(lib)
            print(f"  needs {lib} ({pkg or 'no package'})")
            expect(pkg is not None, f"{so.name}: {lib} belongs to no Debian package")
            expect(pkg in ALLOWED_PACKAGES or any(p.match(pkg) for p in ALLOWED_PACKAGE_PATTERNS),
                   f"{so.name} needs {lib} of {pkg}, outside the C library and the drawing libraries")
        expect(not any(l.startswith("libstdc++") for l in needed),
               f"{so.name} needs the shared C++ run-time: {needed}")
        versions = {}
        for name in imports:
            base, _, ver = name.partition("@")
            ver = ver.split(" ")[0]
            versions.setdefault(ver, []).append(base)
        cxx = [n for n in imports if n.startswith("_Z")]
        expect(not cxx, f"{so.name} imports C++ symbols: {cxx[:10]}")
        runtime = {v: n for v, n in versions.items() if v.startswith(("GLIBCXX_", "CXXABI_"))}
        expect(not runtime, f"{so.name} imports from the C++ run-time: {runtime}")
        unwinder = {v: n for v, n in versions.items() if v.startswith("GCC_")}
        odd = {v: [x for x in n if v not in UNWINDER_VERSIONS or not UNWINDER_SYMBOL.match(x)]
               for v, n in unwinder.items()}
        odd = {v: n for v, n in odd.items() if n}
        expect(not odd, f"{so.name} imports more of libgcc_s than its unwinder: {odd}")
        glibc = sorted((tuple(int(x) for x in v[6:].split(".")), v) for v in versions
                       if v.startswith("GLIBC_") and v != "GLIBC_PRIVATE")
        expect("GLIBC_PRIVATE" not in versions, f"{so.name} imports glibc's private symbols")
        for key, v in glibc:
            print(f"  {v}: {len(versions[v])} ({', '.join(sorted(versions[v])[:6])})")
        newest = glibc[-1]
        print(f"  newest glibc version: {newest[1]} (floor {'.'.join(map(str, GLIBC_FLOOR))})")
        expect(newest[0] <= GLIBC_FLOOR,
               f"{so.name} needs {newest[1]}: {versions[newest[1]]}, past the floor GLIBC_"
               + ".".join(map(str, GLIBC_FLOOR)))
        bundle = so if so.suffix == ".clap" else next(p for p in so.parents
                                                      if p.suffix in (".vst3", ".lv2"))
        if bundle.suffix == ".clap":
            expect(exports == CLAP_EXPORTS, f"{so.name} exports {sorted(exports)}")
        elif bundle.suffix == ".vst3":
            expect(exports == VST3_EXPORTS, f"{so.name} exports {sorted(exports)}")
        else:
            expect(exports and exports <= LV2_EXPORTS, f"{so.name} exports {sorted(exports)}")
        print(f"  exports: {', '.join(sorted(exports))}")
        data = so.read_bytes()
        for folder in {str(args.source), str(args.build), str(args.source.resolve()),
                       str(args.build.resolve())}:
            expect(folder.encode() not in data, f"{so.name} names the build's folder {folder}")

    # The renderer: a program, not a module, of the same run-time demands.
    renderer = top / "bin" / "quarrion-render"
    print(f"== {renderer.relative_to(top)}")
    needed, imports, _ = module_report(renderer)
    for lib in needed:
        pkg = package_of(lib)
        print(f"  needs {lib} ({pkg or 'no package'})")
        expect(pkg in ALLOWED_PACKAGES | RENDERER_PACKAGES or
               any(p.match(pkg or "") for p in ALLOWED_PACKAGE_PATTERNS),
               f"quarrion-render needs {lib} of {pkg}")
    expect(not any(l.startswith("libstdc++") for l in needed),
           f"quarrion-render needs the shared C++ run-time: {needed}")
    versions = {n.partition("@")[2].split(" ")[0] for n in imports}
    runtime = sorted(v for v in versions if v.startswith(("GLIBCXX_", "CXXABI_")))
    expect(not runtime, f"quarrion-render imports from the C++ run-time: {runtime}")
    unwinder = [n for n in imports if n.partition("@")[2].startswith("GCC_")]
    odd = [n for n in unwinder if n.partition("@")[2].split(" ")[0] not in UNWINDER_VERSIONS
           or not UNWINDER_SYMBOL.match(n.partition("@")[0])]
    expect(not odd, f"quarrion-render imports more of libgcc_s than its unwinder: {odd}")
    glibc = sorted(tuple(int(x) for x in v[6:].split(".")) for v in versions
                   if v.startswith("GLIBC_") and v != "GLIBC_PRIVATE")
    print(f"  newest glibc version: GLIBC_{'.'.join(map(str, glibc[-1]))}")
    expect(glibc[-1] <= GLIBC_FLOOR, f"quarrion-render needs GLIBC_{'.'.join(map(str, glibc[-1]))}")
    data = renderer.read_bytes()
    for folder in {str(args.source), str(args.build)}:
        expect(folder.encode() not in data, f"quarrion-render names the build's folder {folder}")


# --- tarball ------------------------------------------------------------------


def check_tarball(args):
    rel = Release(args.work / "dist")
    with tarfile.open(rel.tarball) as t:
        members = t.getmembers()
    names = [m.name + ("/" if m.isdir() else "") for m in members]
    for n in names:
        print(" ", n)
    expect(names == sorted(names, key=lambda n: n.rstrip("/").encode().split(b"/")),
           "the archive's entries are not in name order")
    top = rel.top
    pictures = manual_pictures(args.source)
    print("pictures the manual shows:", ", ".join(pictures))
    want = [top + "/"] + [f"{top}/{n}" for n in
                          ["LICENSE", "OFL.txt", "install.sh", "uninstall.sh", "manual/",
                           "manual/manual.md", "bin/", "bin/quarrion-render", "man/",
                           "man/quarrion-render.1"] + [f"manual/{p}" for p in pictures]]
    for b in built_bundles(args.build):
        if b.is_file():
            want.append(f"{top}/{b.name}")
            continue
        want.append(f"{top}/{b.name}/")
        want += [f"{top}/{b.name}/{p}" for p in tree(b)]
    expect(sorted(names) == sorted(want),
           "the archive's entries differ from the expected ones:\n  missing "
           f"{sorted(set(want) - set(names))}\n  unexpected {sorted(set(names) - set(want))}")
    epoch = int(run(["git", "-C", args.source, "log", "-1", "--format=%ct"]).stdout)
    for m in members:
        expect(m.uid == 0 and m.gid == 0 and m.uname in ("", "root") and m.gname in ("", "root"),
               f"{m.name}: owner {m.uid}/{m.gid} {m.uname}/{m.gname}")
        expect(m.mtime == epoch, f"{m.name}: time {m.mtime}, not the commit's {epoch}")
        mode = stat.S_IMODE(m.mode)
        scripts = m.name.endswith(("/install.sh", "/uninstall.sh", "/bin/quarrion-render"))
        want_mode = 0o755 if m.isdir() or scripts else 0o644
        expect(mode == want_mode, f"{m.name}: mode {oct(mode)}")
        expect(m.isdir() or m.isfile(), f"{m.name}: neither file nor folder")
    # The archive's and the package's modules are the same bytes.
    top_dir = rel.unpack(args.work / "tarball")
    debroot = args.work / "tarball-deb"
    shutil.rmtree(debroot, ignore_errors=True)
    run(["dpkg-deb", "-x", rel.deb, debroot])
    for so in modules_in(top_dir):
        rel_path = so.relative_to(top_dir)
        fmt = FORMAT_DIRS[pathlib.Path(rel_path.parts[0]).suffix]
        twin = debroot / "usr" / "lib" / fmt / rel_path
        expect(twin.read_bytes() == so.read_bytes(), f"{rel_path} differs in the package")
    lic = (top_dir / "LICENSE").read_text()
    expect("MIT License" in lic, "LICENSE is not the MIT license")
    expect("SIL OPEN FONT LICENSE Version 1.1" in (top_dir / "OFL.txt").read_text(),
           "OFL.txt is not the SIL Open Font License")
    # The manual page reads without a warning from groff.
    r = run(["groff", "-man", "-ww", "-z", top_dir / "man" / "quarrion-render.1"], check=False)
    expect(r.returncode == 0 and not r.stderr, f"the manual page:\n{r.stderr}")
    # What the manual tells the downloader: the archive and SHA256SUMS alone check.
    alone = fresh(args.work / "tarball-alone")
    shutil.copy2(rel.tarball, alone)
    shutil.copy2(rel.dist / "SHA256SUMS", alone)
    r = run(["sha256sum", "-c", "--ignore-missing", "SHA256SUMS"], cwd=alone)
    print(r.stdout, end="")


# --- install ------------------------------------------------------------------


def fresh(path):
    path = pathlib.Path(path)
    if path.exists():
        shutil.rmtree(path)
    path.mkdir(parents=True)
    return path


def check_install(args):
    rel = Release(args.work / "dist")
    top = rel.unpack(args.work / "install")
    home = fresh(args.work / "install-home")
    before = tree(home)
    path = "/usr/bin:/bin"
    env = dict(os.environ, HOME=str(home), PATH=path)
    # As users run it: by sh, and under a umask that keeps others out.
    r = run(["sh", top / "install.sh"], env=env, preexec_fn=lambda: os.umask(0o027))
    print(r.stdout, end="")
    folders = {".vst3": home / ".vst3", ".lv2": home / ".lv2", ".clap": home / ".clap"}
    installed = []
    for b in bundles_of(top):
        dest = folders[b.suffix] / b.name
        expect(dest.is_dir() or (b.is_file() and dest.is_file()), f"{dest} was not installed")
        expect(tree(dest) == tree(b), f"{dest} holds other files than the archive's {b.name}")
        d = run(["diff", "-r", b, dest], check=False)
        expect(d.returncode == 0, f"{dest} differs from the archive's:\n{d.stdout}")
        expect(f"installed {b.name} of Quarrion {rel.version} into {dest.parent}" in r.stdout,
               f"install.sh did not say it installed {b.name}")
        installed.append(dest)
    bin_dir, man_dir = home / ".local" / "bin", home / ".local" / "share" / "man" / "man1"
    for name, folder in (("quarrion-render", bin_dir), ("quarrion-render.1", man_dir)):
        expect(f"installed {name} into {folder}" in r.stdout, f"install.sh did not say it installed {name}")
    expect((bin_dir / "quarrion-render").read_bytes() == (top / "bin" / "quarrion-render").read_bytes(),
           "the installed quarrion-render is not the archive's")
    expect(f"note: {bin_dir} is not on your PATH" in r.stdout,
           f"install.sh did not say that {bin_dir} is not on PATH:\n{r.stdout}")
    # Every user's host and shell can read what was installed.
    modes = []
    for p in [home / t for t in tree(home)]:
        mode = stat.S_IMODE(p.lstat().st_mode)
        want = 0o755 if p.is_dir() or p.parent == bin_dir else 0o644
        modes.append(f"{oct(mode)} {p.relative_to(home)}")
        expect(mode == want, f"{p}: mode {oct(mode)}, not {oct(want)}")
    print("\n".join(modes))
    leftovers = [p for p in tree(home) if any(c.startswith((".Quarrion", ".quarrion")) for c in p.split("/"))]
    expect(not leftovers, f"install.sh left temporary files: {leftovers}")
    load_bundles(args, installed)
    # The installed renderer finds the installed bundle by itself.
    r = check_renderer(bin_dir / "quarrion-render", [], env=env)
    listing = run([bin_dir / "quarrion-render", "--list"], env=env).stdout
    expect(listing.startswith(f"bundle: {home}/.vst3/Quarrion.vst3\n"), f"--list without --bundle:\n{listing}")
    r = run(["sh", top / "install.sh"], env=dict(env, PATH=f"{path}:{bin_dir}"))
    expect("not on your PATH" not in r.stdout, f"install.sh with {bin_dir} on PATH:\n{r.stdout}")

    # Again: the same version is put in place anew.
    r = run([top / "install.sh"], env=env)
    print(r.stdout, end="")
    expect("reinstalled" in r.stdout, "a second install.sh did not say it reinstalled")

    r = run(["sh", top / "uninstall.sh"], env=env)
    print(r.stdout, end="")
    expect(tree(home) == before, f"uninstall.sh left {sorted(set(tree(home)) - set(before))}")
    r = run([top / "uninstall.sh"], env=env)
    expect("was not installed" in r.stdout, "a second uninstall.sh did not say so")

    # Folders given by name; the folder that held other plug-ins stays.
    other = fresh(args.work / "install-elsewhere")
    (other / "vst3").mkdir()
    (other / "vst3" / "Other.vst3").mkdir()
    flags = ["--vst3-dir", str(other / "vst3"), "--lv2-dir", str(other / "lv2"),
             "--clap-dir", str(other / "clap"), "--bin-dir", str(other / "bin")]
    run([top / "install.sh"] + flags, env=env)
    expect((other / "vst3" / "Quarrion.vst3").is_dir(), "--vst3-dir was not used")
    expect((other / "bin" / "quarrion-render").is_file(), "--bin-dir was not used")
    expect((other / "share" / "man" / "man1" / "quarrion-render.1").is_file(),
           "the manual page is not beside --bin-dir")
    expect(tree(home) == before, "install.sh with --vst3-dir wrote into HOME")
    run([top / "uninstall.sh"] + flags, env=env)
    expect(tree(other) == ["vst3/", "vst3/Other.vst3/"], f"uninstall.sh left {tree(other)}")


# --- refusals -----------------------------------------------------------------


class Sandbox:
    """A world-readable copy of the unpacked archive and HOME folders under
    /tmp, run as an unprivileged user when the test runs as root (root may
    write anywhere, so unwritable folders need someone else)."""

    def __init__(self, rel):
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="quarrion-refusals-"))
        os.chmod(self.root, 0o755)
        self.top = rel.unpack(self.root / "archive")
        self.as_root = os.geteuid() == 0
        self.count = 0

    def close(self):
        for dirpath, dirnames, _ in os.walk(self.root):
            for d in dirnames:
                os.chmod(os.path.join(dirpath, d), 0o755)
        shutil.rmtree(self.root, ignore_errors=True)

    def home(self):
        self.count += 1
        h = self.root / f"home{self.count}"
        h.mkdir()
        self.own(h)
        return h

    def own(self, path):
        if self.as_root:
            os.chown(path, NOBODY, NOBODY)

    def unwritable(self, path):
        path.mkdir(parents=True, exist_ok=True)
        if self.as_root:
            os.chown(path, 0, 0)
            os.chmod(path, 0o755)
        else:
            os.chmod(path, 0o555)

    def run(self, script, home, *flags):
        cmd = [str(self.top / script)] + list(flags)
        if self.as_root:
            cmd = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"] + cmd
        env = dict(os.environ, HOME=str(home))
        return run(cmd, check=False, env=env, cwd=self.root)


def fake_bundle(folder, version, marker="marker"):
    """A Quarrion.vst3 of another version (None: with no version to read)."""
    b = folder / "Quarrion.vst3"
    (b / "Contents" / "Resources").mkdir(parents=True)
    if version is not None:
        (b / "Contents" / "Resources" / "moduleinfo.json").write_text(
            '{\n  "Name": "Quarrion",\n  "Version": "%s",\n  "Classes": []\n}\n' % version)
    (b / marker).write_text("kept\n")
    return b


def check_refusals(args):
    rel = Release(args.work / "dist")
    box = Sandbox(rel)
    try:
        refusals(box, rel)
    finally:
        box.close()


def refusals(box, rel):
    has_lv2 = any(b.suffix == ".lv2" for b in bundles_of(box.top))

    def refused(r, *texts):
        print(r.stderr, end="")
        expect(r.returncode == 1, f"exit {r.returncode}, not 1:\n{r.stdout}{r.stderr}")
        for t in texts:
            expect(t in r.stderr, f"the refusal does not say {t!r}:\n{r.stderr}")

    # A folder that cannot be written: nothing anywhere, the LV2 folder included.
    home = box.home()
    box.unwritable(home / ".vst3")
    before = tree(home)
    refused(box.run("install.sh", home), "nothing installed", f"cannot write to {home}/.vst3")
    expect(tree(home) == before, f"a refused install changed {tree(home)}")

    # A newer version stays unless forced; so does one of an unknown version.
    for version, text in (("9.0.0", f"holds version 9.0.0, newer than this release's (version {rel.version})"),
                          (None, "its version cannot be read")):
        home = box.home()
        (home / ".vst3").mkdir()
        box.own(home / ".vst3")
        fake = fake_bundle(home / ".vst3", version)
        for p in [fake] + list(fake.rglob("*")):
            box.own(p)
        before = tree(home)
        refused(box.run("install.sh", home), "nothing installed", text, "--force")
        expect(tree(home) == before, f"a refused install changed {tree(home)}")
        if version is not None:
            refused(box.run("uninstall.sh", home), "nothing removed",
                    f"holds version {version}, not this release's (version {rel.version})")
            expect(tree(home) == before, f"a refused uninstall changed {tree(home)}")
        r = box.run("install.sh", home, "--force")
        print(r.stdout, end="")
        expect(r.returncode == 0, f"--force did not install:\n{r.stderr}")
        expect(not (fake / "marker").exists(), "--force kept the other bundle's files")
        shown = f"version {version}" if version else "unknown version"
        expect(f"replaced Quarrion.vst3 ({shown}) with that of Quarrion {rel.version}"
               in r.stdout, f"install.sh --force did not say what it replaced:\n{r.stdout}")

    # An older version is replaced, and uninstall --force removes another version.
    home = box.home()
    (home / ".vst3").mkdir()
    box.own(home / ".vst3")
    for p in [fake_bundle(home / ".vst3", "0.9.0")] + list((home / ".vst3").rglob("*")):
        box.own(p)
    r = box.run("install.sh", home)
    expect(r.returncode == 0 and
           f"replaced Quarrion.vst3 (version 0.9.0) with that of Quarrion {rel.version}" in r.stdout,
           f"an older version was not replaced:\n{r.stdout}{r.stderr}")
    r = box.run("uninstall.sh", home)
    expect(r.returncode == 0 and not (home / ".vst3").exists(),
           f"uninstall.sh after an upgrade:\n{r.stdout}{r.stderr}")
    home = box.home()
    (home / ".vst3").mkdir()
    box.own(home / ".vst3")
    for p in [fake_bundle(home / ".vst3", "9.0.0")] + list((home / ".vst3").rglob("*")):
        box.own(p)
    r = box.run("uninstall.sh", home, "--force")
    expect(r.returncode == 0 and "removed Quarrion.vst3 (version 9.0.0)" in r.stdout,
           f"uninstall.sh --force:\n{r.stdout}{r.stderr}")

    # A copy that fails half-way leaves no half bundle, no temporary copy and
    # no folder it made.
    home = box.home()
    unreadable = box.top / "Quarrion.vst3" / "Contents" / "x86_64-linux" / "Quarrion.so"
    saved = unreadable.read_bytes()
    if box.as_root:
        os.chown(unreadable, 0, 0)
    os.chmod(unreadable, 0)
    try:
        if box.as_root or not os.access(unreadable, os.R_OK):
            r = box.run("install.sh", home)
            print(r.stderr, end="")
            expect(r.returncode != 0, "an install whose copy failed succeeded")
            expect(tree(home) == [], f"a failed copy left {tree(home)}")
    finally:
        os.chmod(unreadable, 0o644)
        unreadable.write_bytes(saved)

    # The system folders need root.
    home = box.home()
    refused(box.run("install.sh", home, "--system"), "nothing installed",
            "cannot write to /usr/local/lib/vst3", "--system needs root")

    # Mistyped arguments change nothing.
    home = box.home()
    r = box.run("install.sh", home, "--sytem")
    expect(r.returncode == 2 and "unknown argument --sytem" in r.stderr and tree(home) == [],
           f"a mistyped argument:\n{r.stdout}{r.stderr}")
    if has_lv2:
        print("(the LV2 bundle was part of every case above)")
        lv2_versions(box, rel)


def fake_lv2_bundle(folder, turtle):
    """A Quarrion.lv2 whose only Turtle file holds `turtle`."""
    b = folder / "Quarrion.lv2"
    b.mkdir(parents=True)
    (b / "manifest.ttl").write_text(
        "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
        "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n\n"
        "<https://maranthe.com/lv2/quarrion>\n    a lv2:Plugin ;\n" + turtle + " .\n")
    return b


def lv2_versions(box, rel):
    """LV2 bundles are named by the project's version, whichever way they carry it."""
    ours = tuple(int(x) for x in rel.version.split("."))
    cases = (
        # The bundles of 1.0.0 wrote minor and patch alone, as LV2 0.0.
        ("    lv2:minorVersion 0 ;\n    lv2:microVersion 0", "1.0.0"),
        # Later ones write (1000 * major + 2 * minor, 2 * patch) and the
        # version itself.
        ("    lv2:minorVersion 2004 ;\n    lv2:microVersion 6", "2.2.3"),
        ('    doap:release [ doap:revision "9.1.0" ] ;\n    lv2:minorVersion 9002 ;\n'
         "    lv2:microVersion 0", "9.1.0"),
    )
    for turtle, version in cases:
        home = box.home()
        (home / ".lv2").mkdir()
        box.own(home / ".lv2")
        fake = fake_lv2_bundle(home / ".lv2", turtle)
        for p in [fake] + list(fake.rglob("*")):
            box.own(p)
        theirs = tuple(int(x) for x in version.split("."))
        r = box.run("install.sh", home)
        print(r.stdout + r.stderr, end="")
        if theirs > ours:
            expect(r.returncode == 1 and
                   f"holds version {version}, newer than this release's (version {rel.version})"
                   in r.stderr, f"an LV2 bundle of {version} was not named so:\n{r.stdout}{r.stderr}")
            r = box.run("install.sh", home, "--force")
            print(r.stdout, end="")
        if theirs == ours:
            want = f"reinstalled Quarrion.lv2 of Quarrion {rel.version}"
        else:
            want = f"replaced Quarrion.lv2 (version {version}) with that of Quarrion {rel.version}"
        expect(r.returncode == 0 and want in r.stdout,
               f"installing over an LV2 bundle of {version}:\n{r.stdout}{r.stderr}")
        r = box.run("uninstall.sh", home)
        expect(r.returncode == 0 and f"removed Quarrion.lv2 (version {rel.version})" in r.stdout,
               f"uninstall.sh after it:\n{r.stdout}{r.stderr}")


# --- deb ----------------------------------------------------------------------


def check_deb(args):
    rel = Release(args.work / "dist")
    fields = {}
    for name in ("Package", "Version", "Architecture", "Depends", "Section", "Maintainer"):
        fields[name] = run(["dpkg-deb", "-f", rel.deb, name]).stdout.strip()
        print(f"{name}: {fields[name]}")
    expect(fields["Package"] == "quarrion", "Package")
    expect(fields["Version"] == rel.version, f"Version {fields['Version']}, not {rel.version}")
    expect(fields["Architecture"] == "amd64", "Architecture")
    depends = [d.strip().split(" ")[0] for d in fields["Depends"].split(",")]
    expect("libc6" in depends, f"Depends names no libc6: {depends}")
    expect(not [d for d in depends if d.startswith("libstdc++")],
           f"Depends names the C++ run-time: {depends}")
    floor = ".".join(map(str, GLIBC_FLOOR))
    libc = re.search(r"libc6 \(>= ([0-9.]+)\)", fields["Depends"])
    expect(libc and tuple(map(int, libc.group(1).split("."))) <= GLIBC_FLOOR,
           f"Depends asks for more than glibc {floor}: {fields['Depends']}")

    listing = run(["dpkg-deb", "--contents", rel.deb]).stdout
    print(listing, end="")
    got = []
    for line in listing.splitlines():
        f = line.split(None, 5)
        mode, owner, path = f[0], f[1], f[5]
        expect(owner == "root/root", f"{path}: owner {owner}")
        program = path == "./usr/bin/quarrion-render"
        expect(mode in (("-rwxr-xr-x",) if program else ("drwxr-xr-x", "-rw-r--r--")),
               f"{path}: mode {mode}")
        got.append(path[2:] if path.startswith("./") else path)
    want = ["", "usr/", "usr/lib/", "usr/share/", "usr/share/doc/", "usr/share/doc/quarrion/",
            "usr/bin/", "usr/bin/quarrion-render", "usr/share/man/", "usr/share/man/man1/",
            "usr/share/man/man1/quarrion-render.1.gz"]
    want += [f"usr/share/doc/quarrion/{n}" for n in
             ["changelog.gz", "copyright", "manual.md"] + manual_pictures(args.source)]
    for b in built_bundles(args.build):
        fmt = FORMAT_DIRS[b.suffix]
        if f"usr/lib/{fmt}/" not in want:
            want.append(f"usr/lib/{fmt}/")
        if b.is_file():
            want.append(f"usr/lib/{fmt}/{b.name}")
            continue
        want.append(f"usr/lib/{fmt}/{b.name}/")
        want += [f"usr/lib/{fmt}/{b.name}/{p}" for p in tree(b)]
    expect(sorted(got) == sorted(want),
           "the package's files differ from the expected ones:\n  missing "
           f"{sorted(set(want) - set(got))}\n  unexpected {sorted(set(got) - set(want))}")

    root = fresh(args.work / "deb-root")
    run(["dpkg-deb", "-x", rel.deb, root])
    copyright = (root / "usr/share/doc/quarrion/copyright").read_text()
    for text in ("License: Expat", "Permission is hereby granted", "License: SIL-OFL-1.1",
                 "SIL OPEN FONT LICENSE Version 1.1", "Reserved Font Name Liberation"):
        expect(text in copyright, f"the copyright file lacks {text!r}")
    load_bundles(args, [p for fmt in ("vst3", "lv2", "clap") if (root / "usr/lib" / fmt).exists()
                        for p in bundles_of(root / "usr/lib" / fmt)])
    # The unpacked renderer, with the unpacked bundle (nothing is installed).
    check_renderer(root / "usr/bin/quarrion-render",
                   ["--bundle", str(root / "usr/lib/vst3/Quarrion.vst3")])
    page = run(["man", "-l", "-P", "cat", root / "usr/share/man/man1/quarrion-render.1.gz"],
               env=dict(os.environ, MANWIDTH="80")).stdout
    expect("quarrion-render - render sound files through the Quarrion plug-in" in page,
           f"the manual page reads:\n{page[:400]}")


def check_lintian(args):
    rel = Release(args.work / "dist")
    lintian = shutil.which("lintian")
    expect(lintian, "lintian is missing (scripts/install-deps.sh installs it)")
    # Every tag, down to the informational and pedantic ones, is shown.
    r = run([lintian, "--pedantic", "--display-info", "--display-experimental", rel.deb],
            check=False, cwd=args.work)
    print(r.stdout + r.stderr or "(lintian reported nothing)")
    errors = [l for l in r.stdout.splitlines() if l.startswith("E:")]
    expect(not errors, f"lintian reports errors:\n" + "\n".join(errors))
    expect(r.returncode == 0, f"lintian exited {r.returncode}")


# --- reproducible -------------------------------------------------------------


def check_reproducible(args):
    first = Release(args.work / "dist")
    work = fresh(args.work / "reproducible")
    # The sources as they are, in another folder, built into another tree.
    source = work / "elsewhere" / "quarrion"
    files = run(["git", "-C", args.source, "ls-files", "-z", "--cached", "--others",
                 "--exclude-standard"]).stdout.split("\0")
    for f in filter(None, files):
        src = args.source / f
        if src.is_file():
            (source / f).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(src, source / f)
    # A worktree's .git is a file naming the repository's folder for it.
    if (args.source / ".git").is_dir():
        shutil.copytree(args.source / ".git", source / ".git", symlinks=True)
    else:
        shutil.copy2(args.source / ".git", source / ".git")
    env = dict(os.environ)
    env.pop("SOURCE_DATE_EPOCH", None)
    r = run([source / "scripts" / "package.sh", "--build-dir", work / "tree", "--out", work / "dist"],
            check=False, stdout=None, stderr=None, env=env)
    expect(r.returncode == 0, "the second scripts/package.sh failed")
    second = Release(work / "dist")
    print("first run: ", args.work / "dist")
    print(first.sums, end="")
    print("second run:", work / "dist")
    print(second.sums, end="")
    expect(first.sums == second.sums, "the two runs differ")
    for a in (first.tarball, first.deb):
        b = second.dist / a.name
        expect(a.read_bytes() == b.read_bytes(), f"{a.name} differs")


CHECKS = {"build": check_build, "imports": check_imports, "tarball": check_tarball,
          "install": check_install, "refusals": check_refusals, "deb": check_deb,
          "lintian": check_lintian, "reproducible": check_reproducible}


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("check", choices=sorted(CHECKS))
    p.add_argument("--source", type=pathlib.Path, required=True)
    p.add_argument("--build", type=pathlib.Path, required=True)
    p.add_argument("--work", type=pathlib.Path, required=True)
    p.add_argument("--loader", type=pathlib.Path, required=True)
    args = p.parse_args()
    args.work.mkdir(parents=True, exist_ok=True)
    try:
        CHECKS[args.check](args)
    except Failure as e:
        print(f"FAILED: {e}", file=sys.stderr)
        return 1
    print(f"{args.check}: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
