#!/usr/bin/env python3
"""Runs engine_bench and prints its figures as one table, as ratios to the kernel.

  taskset -c 3 python3 bench/engine_table.py build/dev/bench/engine_bench [repetitions]

Every figure is the minimum over interleaved repetitions of the same run, so
the ratios hold while the machine's speed drifts.
"""

import json
import subprocess
import sys

MODES = ["Stereo", "Mid only", "Light", "Light Mid Only"]
INPUTS = {1: "stereo noise", 2: "mono noise", 0: "silence"}


def main():
    binary = sys.argv[1]
    reps = sys.argv[2] if len(sys.argv) > 2 else "9"
    out = subprocess.run(
        [binary, f"--benchmark_repetitions={reps}", "--benchmark_enable_random_interleaving=true",
         "--benchmark_report_aggregates_only=true", "--benchmark_format=json"] + sys.argv[3:],
        check=True, capture_output=True, text=True).stdout
    ns = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "min":
            ns[b["run_name"]] = b["ns/frame"]
    kernel = ns["BM_Kernel"]
    print(f"kernel (16 biquads per stereo frame): {kernel:.2f} ns/frame")
    if "BM_Process" in ns:
        print(f"Default program through process(): {ns['BM_Process']:.2f} ns/frame, "
              f"{ns['BM_Process'] / kernel:.2f} x kernel")
    tone = ns.get("BM_ProcessAudio/mode:3/order:3/input:3")
    if tone is not None:
        print(f"Default program on the Ardour check's stereo tone: {tone:.2f} ns/frame, "
              f"{tone / kernel:.2f} x kernel")
    for name, label in (("input:1/cold:0", "stereo noise"), ("input:1/cold:1", "stereo noise, caches disturbed"),
                        ("input:3/cold:0", "stereo tone"), ("input:3/cold:1", "stereo tone, caches disturbed")):
        v = ns.get(f"BM_Stream/{name}/manual_time")
        if v is not None:
            print(f"Default program streamed, {label}: {v:.2f} ns/frame, {v / kernel:.2f} x kernel")
    print()
    print("| mode | order | " + " | ".join(f"{v} ns | x kernel" for v in INPUTS.values()) + " |")
    print("|---|---|" + "---|---|" * len(INPUTS))
    for m, name in enumerate(MODES):
        for order in (1, 3, 16, 32):
            cells = []
            for i in INPUTS:
                v = ns.get(f"BM_ProcessAudio/mode:{m}/order:{order}/input:{i}")
                cells += ["-", "-"] if v is None else [f"{v:.2f}", f"{v / kernel:.2f}"]
            print(f"| {name} | {order} | " + " | ".join(cells) + " |")
    builds = [(name, ns.get(f"BM_Build/mode:{m}/build:0"), ns.get(f"BM_Build/mode:{m}/build:1"))
              for m, name in enumerate(MODES)]
    if all(b is not None and f is not None for _, b, f in builds):
        print()
        print("| mode (Default program, stereo noise) | baseline build ns | fastest build ns | fastest / baseline |")
        print("|---|---|---|---|")
        for name, b, f in builds:
            print(f"| {name} | {b:.2f} | {f:.2f} | {f / b:.2f} |")
    harmonics = [(name, order, inp, ns.get(f"BM_Harmonics/mode:{m}/order:{order}/input:{inp}/harmonics:0"),
                  ns.get(f"BM_Harmonics/mode:{m}/order:{order}/input:{inp}/harmonics:100"))
                 for m, name in enumerate(MODES) for order in (3, 16) for inp in (1, 3)]
    if all(off is not None and on is not None for *_, off, on in harmonics):
        print()
        print("| mode (Default program) | order | input | Harmonics 0 % ns | 100 % ns | 100 % / 0 % |")
        print("|---|---|---|---|---|---|")
        for name, order, inp, off, on in harmonics:
            label = "stereo noise" if inp == 1 else "stereo tone"
            print(f"| {name} | {order} | {label} | {off:.2f} | {on:.2f} | {on / off:.2f} |")


if __name__ == "__main__":
    main()
