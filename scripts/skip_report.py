#!/usr/bin/env python3
"""Lists every test that a CTest run skipped, with the reason it gave.

CTest counts a skipped test as passed, so a test that skips where it should
fail would go unseen. Reads the JUnit files that `ctest --output-junit` wrote
(one per tree) and the list of skips that are expected, each with its
explanation (scripts/expected-skips.txt). Exit status 1 when any skip is not
on that list, or when a JUnit file is missing or unreadable.
"""

import os
import re
import sys
import xml.etree.ElementTree as ET

SKIPPED_AT = re.compile(r"^.*:\d+: Skipped$")


def reason(output):
    """The message of a GoogleTest skip, or the last line of other output."""
    lines = output.splitlines()
    for i, line in enumerate(lines):
        if SKIPPED_AT.match(line):
            text = []
            for rest in lines[i + 1 :]:
                if rest.startswith("[  SKIPPED ]"):
                    break
                text.append(rest.strip())
            return " ".join(t for t in text if t) or "(no reason given)"
    tail = [line.strip() for line in lines if line.strip()]
    return tail[-1] if tail else "(no output)"


def expected(path):
    """(test name, reason) -> explanation, from the list of expected skips."""
    allowed = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = [field.strip() for field in line.split(" | ")]
            if len(fields) != 3 or not all(fields):
                raise ValueError(f"{path}:{number}: want 'test | reason | why', got {line!r}")
            allowed[(fields[0], fields[1])] = fields[2]
    return allowed


def main(argv):
    if len(argv) < 3:
        print(f"usage: {argv[0]} EXPECTED_SKIPS JUNIT_XML...", file=sys.stderr)
        return 2
    allowed = expected(argv[1])
    unexpected = 0
    broken = 0
    for path in argv[2:]:
        tree = os.path.relpath(os.path.dirname(os.path.abspath(path)))
        run = os.path.basename(path)[len("ctest-results-") : -len(".xml")]
        if os.path.basename(path).startswith("ctest-results-") and run:
            tree += f" ({run})"
        try:
            cases = ET.parse(path).getroot().iter("testcase")
        except (OSError, ET.ParseError) as e:
            print(f"{tree}: no test results ({e})")
            broken += 1
            continue
        skips = []
        for case in cases:
            if case.get("status") not in ("notrun", "disabled"):
                continue
            name = case.get("name")
            out = case.findtext("system-out") or ""
            why = reason(out) if case.get("status") == "notrun" else "disabled"
            skips.append((name, why))
        if not skips:
            print(f"{tree}: no test skipped")
            continue
        for name, why in skips:
            explained = allowed.get((name, why))
            if explained is not None:
                print(f"{tree}: {name} skipped: {why} (expected: {explained})")
            else:
                print(f"{tree}: {name} skipped: {why} (NOT EXPECTED)")
                unexpected += 1
    if unexpected or broken:
        print(
            f"{unexpected} unexpected skip(s), {broken} missing result file(s): a skip that is "
            f"right goes into {argv[1]} with its reason"
        )
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
