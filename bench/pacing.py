#!/usr/bin/python3
"""Steady pacing under load: the instrument paced at 60 fps on the shipped stage with 300 still balls and curved
links, 50 pages receiving its feedback, three outputs (SRT, RTP, a recording) and a MIDI controller sending 100
messages a second; the interval between published frames, as a reader of the shared-memory socket receives them
(each buffer stamped by shmsrc as it arrives), for DURATION seconds after a warm-up. With --perf SECONDS, perf
records the instrument's threads for that long in the middle of the run (build/pacing.perf).

usage: pacing.py [--duration 600] [--warm-up 10] [--balls 300] [--perf 0] [--out build/bench-pacing.json]
Run under a display (xvfb-run) from the repository's root, after the build."""
import argparse
import json
import multiprocessing
import os
import subprocess
import tempfile
import threading
import time

from live_stage import Gst, fill_stage, percentiles, shipped_data_folder, start_instrument
from lumen import free_udp_port, srt_caller
from midi import Controller, JackServer, mapping_file
from webpeer import KEY, WebSocketPeer, free_tcp_port

PERIOD_MS = 1000 / 60


def serve_pages(web_port, count, stop):
    """`count` pages, each reading the feedback as it comes (in a process of its own, so that their reading does
    not hold up this one's)."""
    peers = [WebSocketPeer(web_port) for _ in range(count)]

    def drain(peer):
        while not stop.is_set():
            try:
                peer.read_frame()
            except (ConnectionError, OSError):
                return

    threads = [threading.Thread(target=drain, args=(peer,), daemon=True) for peer in peers]
    for thread in threads:
        thread.start()
    stop.wait()
    for peer in peers:
        peer.close()


# The knob's CC drives the links' bend, which moves every curved link and leaves the balls as they are (the balls'
# life speed would shrink them away).
LINK_BEND_CC = 7


def play_midi(controller, rate, stop):
    """The links' bend turned back and forth, `rate` control changes a second."""
    value, step = 0, 1
    next_due = time.monotonic()
    while not stop.is_set():
        controller.cc(LINK_BEND_CC, value)
        value += step
        if value in (0, 127):
            step = -step
        next_due += 1 / rate
        time.sleep(max(0.0, next_due - time.monotonic()))


class FrameStamps:
    """Each published frame's arrival at a reader of the socket, in nanoseconds of the pipeline's clock, stamped by
    shmsrc as the buffer arrives. The reader drops nothing, so consecutive stamps are consecutive frames."""

    def __init__(self, socket_path, width, height):
        Gst.init(None)
        self.stamps = []
        self.pipeline = Gst.parse_launch(
            f"shmsrc socket-path={socket_path} is-live=true do-timestamp=true"
            f" ! video/x-raw,format=BGRA,width={width},height={height},framerate=0/1"
            " ! appsink name=sink emit-signals=true sync=false max-buffers=1000 drop=false")
        self.pipeline.get_by_name("sink").connect("new-sample", self._sample)
        self.pipeline.set_state(Gst.State.PLAYING)

    def _sample(self, sink):
        buffer = sink.emit("pull-sample").get_buffer()
        self.stamps.append(buffer.pts)
        return Gst.FlowReturn.OK

    def intervals_ms(self, since):
        """Intervals between consecutive frames stamped after `since` (an index into the stamps)."""
        stamps = self.stamps[since:]
        return [(b - a) / 1e6 for a, b in zip(stamps, stamps[1:])]

    def close(self):
        self.pipeline.set_state(Gst.State.NULL)


def record_perf(pid, seconds, path):
    subprocess.run(["perf", "record", "-g", "-o", path, "-p", str(pid), "--", "sleep", str(seconds)],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def run(options):
    jack = JackServer()
    controller = Controller("pacing-knobs")
    data = shipped_data_folder()
    folder = tempfile.mkdtemp(prefix="lumen-pacing-")
    web_port = free_tcp_port()
    srt = free_udp_port()
    outputs = ["--output", f"srt://:{srt}", "--output", f"rtp://127.0.0.1:{free_udp_port()}",
               "--output", os.path.join(folder, "show.mkv")]
    instrument = start_instrument(data, "--web-port", str(web_port), "--web-key", KEY, "--midi", "pacing-knobs",
                                  *mapping_file(folder, {"/link/1": f"CC {LINK_BEND_CC} ch 1"}), *outputs, fps=60,
                                  web=True)
    # A caller on the SRT stream, so that the stream is sent as at a show.
    receiver = srt_caller(srt)
    stop = multiprocessing.Event()
    pages = multiprocessing.Process(target=serve_pages, args=(web_port, options.pages, stop))
    try:
        announcement = instrument.announcement(timeout=60)
        fill_stage(instrument, data["receivePort"], options.balls)  # the links start curved ("/curvedLinks" toggles)
        pages.start()
        midi = threading.Thread(target=play_midi, args=(controller, 100, stop), daemon=True)
        midi.start()
        stamps = FrameStamps(announcement.socket, announcement.width, announcement.height)
        time.sleep(options.warm_up)
        start = len(stamps.stamps)
        if options.perf:
            time.sleep(max(0, options.duration / 2 - options.perf / 2))
            record_perf(instrument.process.pid, options.perf, options.perf_out)
            time.sleep(max(0, options.duration / 2 - options.perf / 2))
        else:
            time.sleep(options.duration)
        intervals = stamps.intervals_ms(start)
        frames = len(stamps.stamps) - start
        stamps.close()
    finally:
        stop.set()
        if pages.pid is not None:
            pages.join(timeout=10)
        instrument.kill()
        receiver.kill()
        receiver.wait()
        controller.close()
        jack.close()
        data.remove()
    summary = percentiles(intervals)
    summary.update(frames=frames, seconds=options.duration, over_33ms=sum(1 for i in intervals if i > 33.4),
                   p99_off_period=abs(summary["p99"] - PERIOD_MS), pages=options.pages, balls=options.balls)
    return summary


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--duration", type=float, default=600, help="seconds measured after the warm-up")
    parser.add_argument("--warm-up", type=float, default=10)
    parser.add_argument("--balls", type=int, default=300)
    parser.add_argument("--pages", type=int, default=50)
    parser.add_argument("--perf", type=float, default=0, help="seconds of perf record in the middle of the run")
    parser.add_argument("--perf-out", default="build/pacing.perf")
    parser.add_argument("--out", default="build/bench-pacing.json")
    options = parser.parse_args()
    summary = run(options)
    print(json.dumps(summary, indent=1))
    with open(options.out, "w") as out:
        json.dump(summary, out, indent=1)


if __name__ == "__main__":
    main()
