#!/usr/bin/env bash
# Builds and runs every test: a plain build, a Release build, the same tests
# under AddressSanitizer and UndefinedBehaviorSanitizer, the concurrency
# stress tests under ThreadSanitizer, and a bounded libFuzzer run of each fuzz
# target. Compiler warnings stop each of these builds (QUARRION_WERROR).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
section() { printf '\n== %s ==\n' "$*"; }
# The results of each CTest run below, for the report of skipped tests at
# the end: `results TREE [RUN]` names the file.
results() { printf '%s/%s/ctest-results%s.xml' "$PWD" "$1" "${2:+-$2}"; }
runs=("build/test" "build/test-release" "build/test-release package" "build/asan" "build/tsan")
for run in "${runs[@]}"; do rm -f "$(results $run)"; done

section "plain build"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARRION_WERROR=ON >/dev/null
cmake --build build/test
ctest --test-dir build/test --output-on-failure -j"$jobs" --timeout 600 \
  --output-junit "$(results build/test)"
# The engine's DSP time inside Ardour beside Calf's, as the check measured it.
if [ -f build/test/tests/integration/work/dsp_time/FIGURES ]; then
  echo "Ardour's DSP time figures:"
  cat build/test/tests/integration/work/dsp_time/FIGURES
fi

# The optimiser of a Release build sees (and warns about) more than the
# plain one: the whole tree, tests included, must build warning-free there.
section "release build"
cmake -S . -B build/test-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARRION_WERROR=ON >/dev/null
cmake --build build/test-release
ctest --test-dir build/test-release --output-on-failure -j"$jobs" --timeout 600 -LE 'integration|package' \
  --output-junit "$(results build/test-release)"

# The release archive and Debian package from the Release tree, checked once
# (tests/package/): installing, loading, lintian, a second build that must
# give the same bytes.
section "release files"
ctest --test-dir build/test-release --output-on-failure -L package \
  --output-junit "$(results build/test-release package)"

section "address and undefined-behaviour sanitizers"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUARRION_SANITIZE=address,undefined \
  -DQUARRION_WERROR=ON -DQUARRION_BENCH=OFF >/dev/null
cmake --build build/asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j"$jobs" --timeout 900 -LE 'no-asan|integration' \
  --output-junit "$(results build/asan)"

section "thread sanitizer (stress tests)"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARRION_SANITIZE=thread \
  -DQUARRION_WERROR=ON -DQUARRION_BENCH=OFF -DQUARRION_TOOLS=OFF >/dev/null
cmake --build build/tsan
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build/tsan --output-on-failure -j"$jobs" --timeout 900 -L stress --no-tests=error \
  --output-junit "$(results build/tsan)"

if [ -d fuzz ] && ls fuzz/*_fuzz.cpp >/dev/null 2>&1; then
  section "fuzzing"
  CC=clang-16 CXX=clang++-16 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUARRION_FUZZ=ON -DQUARRION_SANITIZE=address,undefined >/dev/null
  cmake --build build/fuzz
  # Findings go to the build tree, never into the sources.
  mkdir -p build/fuzz/artifacts
  # Reports name functions and lines only through a symbolizer; clang 16's
  # runtime looks for a plain "llvm-symbolizer" on PATH, which llvm-16
  # (scripts/install-deps.sh) does not install, so name its own.
  symbolizer=""
  for s in /usr/lib/llvm-16/bin/llvm-symbolizer "$(command -v llvm-symbolizer-16 || true)"; do
    if [ -n "$s" ] && [ -x "$s" ]; then symbolizer=$s; break; fi
  done
  if [ -n "$symbolizer" ]; then
    export ASAN_SYMBOLIZER_PATH="$symbolizer" UBSAN_SYMBOLIZER_PATH="$symbolizer"
    echo "symbolizer: $symbolizer"
  else
    echo "no llvm-16 symbolizer: findings will show addresses only (scripts/install-deps.sh installs llvm-16)"
  fi
  for target in build/fuzz/fuzz/*_fuzz; do
    name=$(basename "$target")
    corpus=build/fuzz/corpus/$name
    mkdir -p "$corpus"
    seeds=fuzz/corpus/${name%_fuzz}
    args=("$corpus")
    [ -d "$seeds" ] && args+=("$seeds")
    log=build/fuzz/$name.log
    echo "fuzzing $name for ${QUARRION_FUZZ_SECONDS:-60}s"
    # The module keeps process-wide records until exit on purpose, so the
    # leak check at exit is off; libFuzzer still checks every input for leaks.
    status=0
    ASAN_OPTIONS=detect_leaks=1:leak_check_at_exit=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$target" -max_total_time="${QUARRION_FUZZ_SECONDS:-60}" -print_final_stats=1 \
      -rss_limit_mb=2048 -artifact_prefix=build/fuzz/artifacts/ "${args[@]}" >"$log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
      tail -n 100 "$log"
      echo "$name: finding (exit $status); the input is in build/fuzz/artifacts/, the log in $log"
      exit "$status"
    fi
    tail -n 6 "$log"
  done
fi

# CTest counts a skipped test as passed: list every skip with its reason, and
# fail on any that scripts/expected-skips.txt does not explain.
section "skipped tests"
reports=()
for run in "${runs[@]}"; do reports+=("$(results $run)"); done
python3 scripts/skip_report.py scripts/expected-skips.txt "${reports[@]}"

section "all tests passed"
