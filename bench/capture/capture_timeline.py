"""Prints each capture's time line from the program's operations log: the milliseconds from the
capture shortcut to each step (screen read, backdrop set, window shown, frame on the screen as the
program learns it, windows listed, window mapped and painted, page listening, page painted),
one line per capture, then the medians.

    python3 bench/capture/capture_timeline.py path/to/ops.jsonl [probe-stamps]

With the pixel probe's stamps (the wall-clock start of the key press command and the moment the
screen changed, one pair a line) two more columns show, in the same milliseconds after the shortcut,
when the command that pressed the key started (negative: before the program heard the shortcut) and
when the probe saw the shaded frame.
"""
import json
import statistics
import sys

STEPS = ["prepared", "grabbed", "backdrop", "shown", "on-screen", "listed", "mapped", "painted", "listening", "page-painted"]


def step_of(line):
    event = line.get("event")
    if event == "capture-step":
        return line.get("step")
    if event == "overlay-window":
        return line.get("action")
    if event == "overlay-page" and line.get("action") == "listening":
        return "listening"
    if event == "reveal":
        return "page-painted"
    return None


def timelines(lines):
    current = None
    for line in lines:
        if line.get("event") == "capture-step" and line.get("step") == "shortcut":
            if current:
                yield current
            current = {"start": line["t"]}
            continue
        if current is None:
            continue
        if line.get("event") == "close-done":
            yield current
            current = None
            continue
        step = step_of(line)
        # The first time a step is seen counts; a renewed window's own map after the close does not.
        if step in STEPS and step not in current:
            current[step] = line["t"] - current["start"]
    if current:
        yield current


def add_probe_stamps(rows, stamps):
    """Gives each capture the probe run that started last before its shortcut."""
    for row in rows:
        earlier = [pair for pair in stamps if pair[0] <= row["start"]]
        if not earlier:
            continue
        started, seen = max(earlier)
        row["key-sent"] = started - row["start"]
        row["seen"] = seen - row["start"]


def main():
    with open(sys.argv[1], encoding="utf-8") as log:
        lines = [json.loads(text) for text in log if text.strip()]
    rows = list(timelines(lines))
    steps = STEPS
    if len(sys.argv) > 2:
        with open(sys.argv[2], encoding="utf-8") as file:
            stamps = [tuple(int(v) for v in text.split()) for text in file if text.strip()]
        add_probe_stamps(rows, stamps)
        steps = ["key-sent"] + STEPS + ["seen"]
    print("capture  " + " ".join(f"{step:>12}" for step in steps))
    for number, row in enumerate(rows, 1):
        print(f"{number:7}  " + " ".join(f"{row.get(step, '-'):>12}" for step in steps))
    medians = []
    for step in steps:
        values = [row[step] for row in rows if step in row]
        medians.append(f"{statistics.median(values):>12.0f}" if values else f"{'-':>12}")
    print(" median  " + " ".join(medians))


if __name__ == "__main__":
    main()
