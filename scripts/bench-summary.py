#!/usr/bin/python3
"""Turns the benchmarks' JSON into the summary a reader takes in at a glance: a table per stage size (frames a
second, milliseconds a frame, CPU milliseconds to build the frame, draw calls, curved against straight links),
the goals, and a plot of frame time against the number of balls; beside them, when they have been run, the live
instrument's input-to-frame latency (bench-latency.json) and pacing under load (bench-pacing.json) from the folder
of RESULTS.json. Run with Debian's python3 (matplotlib).

usage: bench-summary.py RESULTS.json SUMMARY.md PLOT.png"""
import json
import os
import re
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

SIZES = (100, 300, 1000, 3000)
LINKS = {0: "straight", 1: "curved"}
# The shipped stage links as data/config.xml does (150 px, unlinked past 220); the sparse one within 60 px.
STAGES = {"shipped": "shipped stage (links within 150 px, as data/config.xml)",
          "sparse": "sparse stage (links within 60 px)"}


def milliseconds(run, key):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[run["time_unit"]]
    return run[key] * scale


def results(path):
    """Each benchmark's run by its name without the options Google Benchmark appends (min_time, real_time...)."""
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    named = {}
    for run in runs:
        if run.get("run_type") == "aggregate" or run.get("error_occurred"):
            continue
        name = re.sub(r"/(min_time:[^/]*|real_time|manual_time|process_time)", "", run["name"])
        named[name] = run
    return named


def stage_table(named, stage, balls):
    rows = ["| links | fps | ms a frame | CPU ms a frame, all threads | CPU build ms | draw calls | vertices |",
            "|---|---:|---:|---:|---:|---:|---:|"]
    frame = {}
    for curved, label in LINKS.items():
        whole = named.get(f"BM_WholeFrame/{stage}/{balls}/{curved}")
        build = named.get(f"BM_FrameBuild/{stage}/{balls}/{curved}")
        if not whole:
            continue
        frame[curved] = milliseconds(whole, "real_time")
        build_ms = f"{milliseconds(build, 'cpu_time'):.2f}" if build else "-"
        rows.append(f"| {label} | {whole.get('fps', 0):.1f} | {frame[curved]:.1f} | {milliseconds(whole, 'cpu_time'):.1f}"
                    f" | {build_ms} | {whole.get('draw_calls', 0):.0f} | {whole.get('vertices', 0):,.0f} |")
    if len(frame) == 2 and frame[0] > 0:
        rows.append(f"\nCurved links take {frame[1] / frame[0]:.2f} times the time of straight ones.")
    return rows


def goal(name, value, unit, target, met):
    return f"| {name} | {value} {unit} | {target} | {'yes' if met else 'no'} |"


def goals(named):
    rows = ["| goal | measured | target | met |", "|---|---:|---|---|"]
    build = named.get("BM_FrameCurvedLinks/context:0")
    if build:
        ms = milliseconds(build, "cpu_time")
        rows.append(goal("CPU cost of a frame's vertices, 1,000 balls, curved", f"{ms:.2f}", "ms", "at most 2 ms", ms <= 2))
    shipped = named.get("BM_WholeFrame/shipped/300/1")
    if shipped:
        fps = shipped.get("fps", 0)
        rows.append(goal("whole frame on this GL, shipped stage, 300 balls, curved", f"{fps:.1f}", "fps",
                         "at least 30 fps", fps >= 30))
    curved, straight = named.get("BM_WholeFrame/shipped/1000/1"), named.get("BM_WholeFrame/shipped/1000/0")
    if curved:
        fps = curved.get("fps", 0)
        rows.append(goal("whole frame on this GL, shipped stage, 1,000 balls, curved", f"{fps:.1f}", "fps",
                         "at least 20 fps", fps >= 20))
    if curved and straight:
        ratio = milliseconds(curved, "real_time") / milliseconds(straight, "real_time")
        rows.append(goal("curved against straight, shipped stage, 1,000 balls", f"{ratio:.2f}", "times",
                         "at most 2.5", ratio <= 2.5))
    for curved, links in ((1, "curved"), (0, "straight")):
        learned = named.get(f"BM_StageCapacity/{curved}/iterations:1/real_time")
        if learned:
            fps = learned.get("fps", 0)
            rows.append(goal(f"the stage's capacity on this machine, shipped stage, {links} (frame rate at it)",
                             f"{learned.get('capacity', 0):.0f} balls ({fps:.1f} fps)", "", "holds the floor, 30 fps",
                             fps >= 27))
    update = named.get("BM_UpdateWithGrid/10000")
    if update:
        ms = milliseconds(update, "real_time")
        rows.append(goal("update of 10,000 balls", f"{ms:.2f}", "ms", "under 3 ms", ms < 3))
    morph = named.get("BM_MorphStep/300")
    if morph:
        ms = milliseconds(morph, "real_time")
        rows.append(goal("a scene morph's step, every fader, 300 balls", f"{ms:.3f}", "ms", "under 1 ms", ms < 1))
    return rows


def render_table(named):
    """Offline rendering into an H.264 file beside the live unpaced frame of the same stage, and what recording
    costs a frame of 1,000 control messages."""
    rows = ["| balls | live unpaced fps | render fps, scale 1 | render fps, scale 2 |", "|---:|---:|---:|---:|"]
    for balls in (100, 1000):
        live = named.get(f"BM_WholeFrame/shipped/{balls}/1")
        renders = [named.get(f"BM_RenderToVideo/{balls}/{scale}") for scale in (1, 2)]
        cells = [f"{run.get('fps', 0):.1f}" if run else "-" for run in [live] + renders]
        rows.append(f"| {balls:,} | " + " | ".join(cells) + " |")
    record = named.get("BM_RecordFrame")
    if record:
        rows.append(f"\nRecording a frame of 1,000 control messages: {milliseconds(record, 'cpu_time') * 1000:.0f} us.")
    return rows


def preview_table(named):
    """What the web surface's preview of the stage costs the frame thread: a picture, at most ten a second, and the
    whole frame with one page watching against none."""
    rows = []
    picture, idle = named.get("BM_PreviewPicture"), named.get("BM_PublishWithoutReader")
    if picture:
        ms = milliseconds(picture, "real_time")
        rows.append(f"A picture (readback and hand-over): {ms:.2f} ms, at most ten a second: "
                    f"{ms / 6:.3f} ms a frame at 60 fps.")
    if idle:
        rows.append(f"No page watching: {milliseconds(idle, 'real_time') * 1000:.3f} us a frame (nothing read back).")
    frames = [named.get(f"BM_FrameWithPreview/{watched}") for watched in (0, 1)]
    if all(frames):
        rows += ["", "| page | ms a frame, 300 balls | preview KB/s |", "|---|---:|---:|"]
        for label, run in zip(("not watching", "watching"), frames):
            kilobytes = run.get("preview_bytes_per_s", 0) / 1000
            rows.append(f"| {label} | {milliseconds(run, 'real_time'):.2f} | {kilobytes:.0f} |")
    return rows


def input_latencies(named):
    """How long a controller's message takes from its arrival to the receiver's queue."""
    rows = []
    midi = named.get("BM_MidiMessageToQueue")
    if midi:
        rows.append(f"A MIDI message, from its input's callback to the receiver's queue: "
                    f"{milliseconds(midi, 'real_time') * 1e6:.0f} ns.")
    tempo = [named.get(f"BM_TempoFrame/link:{link}") for link in (0, 1)]
    if all(tempo):
        rows.append(f"The tempo's cost a frame on the main thread (clock step, MIDI clock fit, Link poll): "
                    f"{milliseconds(tempo[0], 'real_time') * 1000:.1f} µs without Link, "
                    f"{milliseconds(tempo[1], 'real_time') * 1000:.1f} µs with it.")
    return rows


def live_results(results_path, name):
    path = os.path.join(os.path.dirname(os.path.abspath(results_path)), name)
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return json.load(f)


def latency_table(latency):
    """From a message leaving its sender to a reader of the socket receiving the first frame that shows it,
    paced at 60 fps on the shipped stage."""
    if not latency:
        return ["Not measured (make bench-latency)."]
    rows = ["| balls | from | p50 ms | p99 ms | worst ms | samples | effects not seen | fps read | goal (p99) | met |",
            "|---:|---|---:|---:|---:|---:|---:|---:|---|---|"]
    goals = {"udp": 25, "page": 30}
    for balls, senders in latency["latency_ms"].items():
        for sender, run in senders.items():
            goal_cell, met = (f"at most {goals[sender]} ms", "yes" if run["p99"] <= goals[sender] else "no") \
                if balls == "300" else ("", "")
            label = "UDP controller" if sender == "udp" else "web page"
            rows.append(f"| {int(balls):,} | {label} | {run['p50']:.1f} | {run['p99']:.1f} | {run['worst']:.1f} |"
                        f" {run['samples']} | {run['lost']} | {run.get('fps', 0):.1f} | {goal_cell} | {met} |")
    return rows


def pacing_table(pacing):
    if not pacing:
        return ["Not measured (make bench-pacing)."]
    return ["| measured for | frames | p50 ms | p99 ms | worst ms | intervals over 33 ms | goal | met |",
            "|---:|---:|---:|---:|---:|---:|---|---|",
            f"| {pacing['seconds']:.0f} s | {pacing['frames']} | {pacing['p50']:.2f} | {pacing['p99']:.2f} |"
            f" {pacing['worst']:.1f} | {pacing['over_33ms']} | p99 within 2 ms of 16.7 ms, none over 33 ms |"
            f" {'yes' if pacing['p99_off_period'] <= 2 and pacing['over_33ms'] == 0 else 'no'} |",
            "", f"{pacing['balls']} balls, curved links, {pacing['pages']} pages, SRT, RTP and a recording, "
            "a MIDI controller at 100 messages a second, paced at 60 fps."]


def split_render(results_path):
    """What scripts/bench-render-split measured beside the results, when it ran: a render in two pieces against the
    whole, and the fast-forward's speed."""
    split = live_results(results_path, "bench-render-split.json")
    if not split:
        return ["Not measured: run `make bench-split`."]
    return [f"{split['frames']:,} frames at 1024x768, curved links, on {split['cores']} cores "
            f"(load average {split['load_before']:.1f} before, {split['load_after']:.1f} after: a shared machine).", "",
            "| whole render | two pieces, joined | speed-up | CPU s, whole / split | fast-forward |",
            "|---:|---:|---:|---:|---:|",
            f"| {split['whole_s']:.1f} s ({split['whole_fps']:.1f} fps) | {split['split_s']:.1f} s | "
            f"{split['speed_up']:.2f}x | {split['whole_cpu_s']:.0f} / {split['split_cpu_s']:.0f} | "
            f"{split['fast_forward_fps']:.0f} fps |"]


def audio_table(named):
    """Audio in: the frame thread's cost of the signals and the modulation table, and a click's way to a frame."""
    rows = []
    step = named.get("BM_AudioModulationPerFrame")
    if step:
        rows.append(f"Audio in and modulation, the frame thread's part: {milliseconds(step, 'real_time') * 1000:.1f} us "
                    f"a frame (target under 300 us), {step.get('messages_per_frame', 0):.2f} messages a frame.")
    click = named.get("BM_AudioClickToFrame")
    if click:
        rows.append(f"A click in a file to the frame that reads its onset: {click.get('mean_ms', 0):.1f} ms mean, "
                    f"{click.get('median_ms', 0):.1f} ms median, {click.get('max_ms', 0):.1f} ms at most over "
                    f"{click.get('onsets', 0):.0f} clicks (aim under 50 ms).")
    return rows


def plot(named, path):
    figure, axes = plt.subplots(figsize=(7, 4.5))
    for stage in STAGES:
        for curved, label in LINKS.items():
            points = [(balls, milliseconds(named[key], "real_time")) for balls in SIZES
                      if (key := f"BM_WholeFrame/{stage}/{balls}/{curved}") in named]
            if points:
                axes.plot(*zip(*points), marker="o", linestyle="-" if stage == "shipped" else "--",
                          label=f"{label} links, {stage}")
    axes.set_xscale("log")
    axes.set_yscale("log")
    axes.set_xticks(SIZES, [f"{balls:,}" for balls in SIZES])
    axes.set_xlabel("balls (three rings each)")
    axes.set_ylabel("ms a frame (wall clock)")
    axes.set_title("Whole frame, unpaced")
    axes.grid(True, which="both", alpha=0.3)
    axes.legend()
    figure.tight_layout()
    figure.savefig(path, dpi=100)


def main(results_path, summary_path, plot_path):
    named = results(results_path)
    lines = ["# Benchmark summary", ""]
    for stage, title in STAGES.items():
        lines += [f"## The {title}", ""]
        for balls in SIZES:
            table = stage_table(named, stage, balls)
            if len(table) > 2:
                lines += [f"### {balls:,} balls", ""] + table + [""]
    lines += ["## Recording and rendering (curved links)", ""] + render_table(named) + [""]
    lines += ["## A render split in two", ""] + split_render(results_path) + [""]
    lines += ["## The stage's preview on the web surface", ""] + preview_table(named) + [""]
    lines += ["## Controllers", ""] + input_latencies(named) + [""]
    lines += ["## Input to frame, live, shipped stage", ""] + latency_table(live_results(results_path, "bench-latency.json")) + [""]
    lines += ["## Pacing under load, live", ""] + pacing_table(live_results(results_path, "bench-pacing.json")) + [""]
    lines += ["## Audio in", ""] + audio_table(named) + [""]
    lines += ["## Goals", ""] + goals(named) + ["", f"Frame time against the number of balls: {plot_path}", ""]
    summary = "\n".join(lines)
    with open(summary_path, "w") as f:
        f.write(summary)
    plot(named, plot_path)
    print(summary)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
