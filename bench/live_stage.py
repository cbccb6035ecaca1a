"""The real instrument on the shipped stage, for the benchmarks that measure it from outside as a performer and an
audience would: started with the shipped link distances on ports of its own, filled with still balls by the
controller's pads, and read at its shared-memory socket by GStreamer with each frame's arrival timed. Run with
Debian's python3 (python3-gi, numpy); the end-to-end suites' helpers start the binary."""
import os
import sys
import threading
import time

import numpy

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

import gi  # noqa: E402

gi.require_version("Gst", "1.0")
from gi.repository import Gst  # noqa: E402

from lumen import DataFolder, Instrument, osc_bundle, osc_message, send_datagram  # noqa: E402

# data/config.xml's link distances, and no floor under live spawns: the stage is filled whatever its frame rate.
SHIPPED = dict(minDistToLink=150, maxDistToUnlink=220)
NO_SPAWN_FLOOR = "<spawns><minFps>0</minFps><maxBalls>4000</maxBalls></spawns>"


def shipped_data_folder():
    data = DataFolder(images=3, **SHIPPED)
    data.add_to_config(NO_SPAWN_FLOOR)
    return data


def fill_stage(instrument, port, balls, seed=5):
    """`balls` bare balls at random places, none drifting (no noise) and none dying (life speed 1), links at full
    brightness. Spawns go fifty a bundle, each once the one before has been handled, again for those refused."""
    send_datagram(port, osc_bundle(osc_message("/1/multifader1/1", 1.0), osc_message("/1/multifader1/2", 0.0),
                                   osc_message("/brightness/2", 1.0)))
    random = numpy.random.default_rng(seed)
    mark = instrument.out.mark()
    spawned = 0
    deadline = time.monotonic() + 120 + balls / 5
    while spawned < balls and time.monotonic() < deadline:
        places = random.uniform(0.05, 0.95, size=(min(50, balls - spawned), 2))
        send_datagram(port, osc_bundle(*(osc_message("/pad/2", float(y), float(x)) for y, x in places)))
        handled = time.monotonic() + 5
        before = spawned
        while spawned == before and time.monotonic() < handled:
            time.sleep(0.1)
            spawned = sum(1 for line in instrument.out.since(mark) if line.startswith("newBall"))
    if spawned < balls:
        raise AssertionError(f"only {spawned} of {balls} balls spawned")


class FrameReader:
    """Reads the published frames at the socket in this process, as any reader would (shmsrc ! appsink), and
    hands each frame's arrival time (in time.monotonic's seconds) and its brightness (the mean green of a grid
    of pixels) to `on_frame`, on a thread of its own. shmsrc stamps each buffer as it arrives, on GStreamer's
    thread, so a slow turn of this interpreter neither delays the stamp nor holds up the reading."""

    def __init__(self, socket_path, width, height, on_frame):
        Gst.init(None)
        self.width, self.height, self.on_frame = width, height, on_frame
        self.pipeline = Gst.parse_launch(
            f"shmsrc socket-path={socket_path} is-live=true do-timestamp=true"
            f" ! video/x-raw,format=BGRA,width={width},height={height},framerate=0/1"
            " ! appsink name=sink emit-signals=false sync=false max-buffers=30 drop=false")
        self.sink = self.pipeline.get_by_name("sink")
        self.pipeline.set_state(Gst.State.PLAYING)
        self.running = True
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        # The pipeline's clock is the monotonic system clock, time.monotonic's own.
        while self.running:
            sample = self.sink.emit("try-pull-sample", 100 * Gst.MSECOND)
            if sample is None:
                continue
            buffer = sample.get_buffer()
            arrived = (self.pipeline.get_base_time() + buffer.pts) / 1e9
            ok, mapped = buffer.map(Gst.MapFlags.READ)
            if ok:
                pixels = numpy.frombuffer(mapped.data, dtype=numpy.uint8).reshape(self.height, self.width, 4)
                brightness = float(pixels[::8, ::8, 1].mean())
                buffer.unmap(mapped)
                self.on_frame(arrived, brightness)

    def close(self):
        self.running = False
        self.thread.join(timeout=5)
        self.pipeline.set_state(Gst.State.NULL)


def start_instrument(data, *args, fps=60, web=False):
    instrument = Instrument(data, *args, fps=fps, web=web)
    instrument.wait_ready(timeout=60)
    return instrument


def percentiles(values_ms):
    ordered = numpy.sort(numpy.asarray(values_ms))
    return {"p50": float(numpy.percentile(ordered, 50)), "p99": float(numpy.percentile(ordered, 99)),
            "worst": float(ordered[-1]), "samples": int(len(ordered))}
