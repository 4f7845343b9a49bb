#!/usr/bin/env python3
"""Every test of every test program is run by some entry, and a skip fails the entry outside a desktop.

The suites of a test program that need a desktop are named once, by the filters of the desktop entries
that run the program inside scripts/desktop (tests/desktop_tests.cmake); its unit entries run every
other test, and turn a skip into a failure (test_main.cpp, `--unit-entry`). So a test that needs the
desktop and that no desktop entry names fails its unit entry instead of skipping in every run.

This check holds the entries, as CTest will run them, to that design, from the programs' lists of tests
alone: each test is run by a unit entry or named by a desktop entry's filter, not both; each unit entry
fails on a skip; and each desktop entry has what the harness needs: two processors and the desktop's own
time limit.
"""

import argparse
import fnmatch
import json
import os
import subprocess
import sys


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
    """The entries that run inside the test desktop, each as (entry, its options, the command after them)."""
    found = []
    for entry in entries:
        command = entry.get("command") or []
        if command and os.path.realpath(command[0]) == desktop and "--" in command:
            split = command.index("--")
            found.append((entry, command[1:split], command[split + 1:]))
    return found


def harness_faults(found):
    faults = []
    for entry, _, _ in found:
        props = properties(entry)
        if props.get("PROCESSORS") != 2:
            faults.append(f"{entry['name']}: counts {props.get('PROCESSORS', 1)} processors, not 2")
        if not any(v.startswith("TOVENIX_DESKTOP_TIME_LIMIT=") for v in props.get("ENVIRONMENT", [])):
            faults.append(f"{entry['name']}: the desktop has no time limit of its own")
    return faults


def listed_tests(program):
    """The full names of the program's tests, as --gtest_list_tests gives them (disabled ones left out)."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "TOVENIX_RUN_ROOT")}
    listing = subprocess.run([program, "--gtest_list_tests"], env=env, check=True, capture_output=True,
                             text=True).stdout
    tests, suite = [], ""
    for line in listing.splitlines():
        name = line.split("#", 1)[0].strip()  # a typed or value-parameterised test's comment
        if not name:
            continue
        if not line.startswith(" "):
            suite = name
        elif "DISABLED_" not in suite + name:
            tests.append(suite + name)
    return tests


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

    # The unit entries: one test of a program each, named exactly by the entry's filter.
    unit = {}  # program -> the tests its unit entries run
    for entry in entries:
        command = entry.get("command") or []
        test = gtest_filter(command[1:]) if command else None
        if test is None or os.path.realpath(command[0]) == desktop:
            continue
        program = os.path.realpath(command[0])
        unit.setdefault(program, set()).add(test)
        if "--unit-entry" not in command:
            faults.append(f"{entry['name']}: does not fail on a skip (no --unit-entry)")

    # The desktop suites: the patterns of the desktop entries that run a test program. Entries that
    # expect the desktop to fail test the harness, not a suite.
    named = {}  # program -> the positive patterns of its desktop entries
    for _, options, command in found:
        test_filter = gtest_filter(command[1:]) if command else None
        if test_filter is None or "--expect-failure" in options:
            continue
        named.setdefault(os.path.realpath(command[0]), []).extend(positive_patterns(test_filter))

    counts = {"unit": 0, "desktop": 0}
    for program in sorted(set(unit) | set(named)):
        base = os.path.basename(program)
        for test in listed_tests(program):
            in_unit = test in unit.get(program, set())
            in_desktop = any(fnmatch.fnmatchcase(test, p) for p in named.get(program, []))
            if in_unit and in_desktop:
                faults.append(f"{base}: {test} has a unit entry, though a desktop entry's filter names it")
            elif not in_unit and not in_desktop:
                faults.append(f"{base}: {test} is run by no entry")
            counts["unit" if in_unit else "desktop"] += in_unit or in_desktop
    print(f"{counts['unit']} tests run in unit entries and {counts['desktop']} in {len(found)} desktop entries")
    for fault in faults:
        print("FAILED:", fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
