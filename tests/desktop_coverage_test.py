#!/usr/bin/env python3
"""Every test that skips outside the test desktop is run inside one by some desktop entry.

Tests that need a desktop skip elsewhere, so each must fall under the filter of an entry that runs its
program inside scripts/desktop; a suite renamed or added without such an entry would otherwise be
skipped in every run and pass unseen. The entries are read from CTest itself, as it will run them.

Each test program runs once outside any desktop; a test that skips there and that no desktop entry's
filter names is run inside a test desktop, to tell a desktop's need from other reasons (a test only root
can run skips there too). The check also holds every desktop entry to what the harness needs:
two processors and the desktop's own time limit (tests/desktop_tests.cmake).
"""

import argparse
import concurrent.futures
import fnmatch
import json
import os
import re
import subprocess
import sys

SKIPPED = re.compile(r"^\[  SKIPPED \] (\S+\.\S+)", re.M)
SKIPPED_IN_DESKTOP = re.compile(r"^FAILED: skipped in the test desktop: (\S+)$", re.M)


def ctest_entries(ctest, build):
    shown = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1"], check=True,
                           capture_output=True, text=True)
    return json.loads(shown.stdout)["tests"]


def properties(entry):
    return {p["name"]: p["value"] for p in entry.get("properties", [])}


def gtest_filter(arguments):
    for argument in arguments:
        if argument.startswith("--gtest_filter="):
            return argument[len("--gtest_filter="):]
    return None


def positive_patterns(filter_text):
    positive = filter_text.split("-", 1)[0]
    return [p for p in positive.split(":") if p] or ["*"]


def desktop_entries(entries, desktop):
    """The entries that run inside the test desktop, each as (name, command after the desktop's options)."""
    found = []
    for entry in entries:
        command = entry.get("command") or []
        if command and os.path.realpath(command[0]) == desktop:
            found.append((entry, command[command.index("--") + 1:] if "--" in command else []))
    return found


def harness_faults(found):
    faults = []
    for entry, _ in found:
        props = properties(entry)
        if props.get("PROCESSORS") != 2:
            faults.append(f"{entry['name']}: counts {props.get('PROCESSORS', 1)} processors, not 2")
        if not any(v.startswith("TOVENIX_DESKTOP_TIME_LIMIT=") for v in props.get("ENVIRONMENT", [])):
            faults.append(f"{entry['name']}: the desktop has no time limit of its own")
    return faults


def without_desktop():
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "TOVENIX_RUN_ROOT")}
    env["OMP_THREAD_LIMIT"] = "1"
    return env


def skipped_outside(program):
    """The tests of the program that skip outside any desktop."""
    run = subprocess.run([program], env=without_desktop(), capture_output=True, text=True)
    if run.returncode < 0:
        raise RuntimeError(f"{program} ended by signal {-run.returncode}:\n{run.stdout[-2000:]}{run.stderr[-2000:]}")
    return set(SKIPPED.findall(run.stdout))


def still_skipped_inside(desktop, program, tests):
    run = subprocess.run([desktop, "--expect-failure", "--", program, "--gtest_filter=" + ":".join(sorted(tests))],
                         capture_output=True, text=True)
    return set(SKIPPED_IN_DESKTOP.findall(run.stderr + run.stdout))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ctest", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--desktop", required=True)
    args = parser.parse_args()
    desktop = os.path.realpath(args.desktop)

    entries = ctest_entries(args.ctest, args.build)
    found = desktop_entries(entries, desktop)
    faults = harness_faults(found)

    # The test programs: those whose tests CTest runs one by one, each under a filter naming it.
    programs = sorted({os.path.realpath(e["command"][0]) for e in entries
                       if e.get("command") and os.path.realpath(e["command"][0]) != desktop
                       and gtest_filter(e["command"][1:]) is not None})
    covered = {}  # program -> the positive patterns of the desktop entries that run it
    for _, command in found:
        if command and os.path.realpath(command[0]) in programs:
            patterns = positive_patterns(gtest_filter(command[1:]) or "*")
            covered.setdefault(os.path.realpath(command[0]), []).extend(patterns)

    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        skips = dict(zip(programs, pool.map(skipped_outside, programs)))
    skipping = named = 0
    for program in programs:
        outside = skips[program]
        unnamed = {t for t in outside if not any(fnmatch.fnmatchcase(t, p) for p in covered.get(program, []))}
        skipping += len(outside)
        named += len(outside) - len(unnamed)
        if not unnamed:
            continue
        for test in sorted(unnamed - still_skipped_inside(args.desktop, program, unnamed)):
            faults.append(f"{os.path.basename(program)}: {test} skips outside the test desktop and no desktop "
                          "entry's filter names it")
    print(f"{named} of the {skipping} tests that skip outside the test desktop are named by the filters of "
          f"{len(found)} desktop entries")
    for fault in faults:
        print("FAILED:", fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
