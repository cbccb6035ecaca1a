"""Helpers of the recording suites: frame hashes read from a run as it publishes, a recording written by hand,
and frames decoded from a rendered video. Standard library only."""
import hashlib
import math
import os
import struct
import subprocess
import tempfile
import itertools
import threading

FRAME_BYTES = 1024 * 768 * 4
_taps = itertools.count()
GDP_HEADER = 62
GDP_BUFFER = 1


class FrameTap:
    """Reads the frames a run publishes through a named pipe, GStreamer's data protocol keeping each buffer's
    offset (its frame number): frames maps frame number to the frame's SHA-256, pixels those of the frames in
    keep, and order holds every (frame number, SHA-256) in the order read, for runs that number frames again. A
    reader that falls behind misses frames, as any reader of the instrument may."""

    def __init__(self, folder, keep=()):
        self.path = os.path.join(folder, f"frames-{next(_taps)}.gdp")
        os.mkfifo(self.path)
        self.keep = set(keep)
        self.frames, self.pixels = {}, {}
        self.order = []
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    def sink(self):
        return ["--share-sink", f"gdppay ! filesink location={self.path}"]

    def _read(self):
        with open(self.path, "rb") as stream:
            while True:
                header = stream.read(GDP_HEADER)
                if len(header) < GDP_HEADER:
                    return
                kind, length = struct.unpack(">HI", header[4:10])
                payload = stream.read(length)
                if kind != GDP_BUFFER or len(payload) < length:
                    continue
                frame = struct.unpack(">Q", header[26:34])[0]
                self.frames[frame] = hashlib.sha256(payload).hexdigest()
                self.order.append((frame, self.frames[frame]))
                if frame in self.keep:
                    self.pixels[frame] = payload

    def join(self, timeout=30):
        self._thread.join(timeout)


def recording(config_text, frames, events, fps=60, seed=7):
    """A recording as the instrument writes one: events are (frame, line body) pairs, numbered by place."""
    quoted = config_text.replace("\\", "\\\\").replace("\"", "\\\"").replace("\n", "\\n").replace("\t", "\\t")
    lines = ["lumenograph-record 1", f"seed {seed}", "window 1024 768", f"fps {fps}", f"config 0 0 text \"{quoted}\""]
    places = {}
    by_frame = {}
    for frame, body in events:
        by_frame.setdefault(frame, []).append(body)
    for frame in range(frames):
        for body in by_frame.get(frame, []):
            kind, rest = body.split(" ", 1)
            place = places.get(frame, 1 if frame == 0 else 0)
            places[frame] = place + 1
            lines.append(f"{kind} {frame} {place} {rest}")
        lines.append(f"frame {frame}")
    lines.append("end")
    return "\n".join(lines) + "\n"


def scene_events(balls=40, spread=30):
    """Pads spawning `balls` ringed balls over the first `spread` frames, with links bent and rings shown."""
    events = [(0, "osc \"/1/ringFader/1\" f 0.3"), (0, "osc \"/1/ringFader/2\" f 0.5"),
              (0, "osc \"/brightness/3\" f 0.8"), (0, "osc \"/1/multifader1/2\" f 0.2")]
    for i in range(balls):
        x, y = (i * 37 % 97 + 1) / 99, (i * 53 % 89 + 1) / 91
        events.append((i * spread // balls, f"osc \"/pad/1\" f {y:.4f} f {x:.4f}"))
    return events


def discover(path):
    """What gst-discoverer-1.0 says of a media file, as text."""
    return subprocess.run(["gst-discoverer-1.0", path], capture_output=True, text=True, timeout=60).stdout


def decoded_frames(path, folder):
    """The frames of a video file decoded to BGRA at 1024x768, as one bytes object."""
    raw = os.path.join(folder, os.path.basename(path) + ".bgra")
    subprocess.run(["gst-launch-1.0", "-q", "filesrc", f"location={path}", "!", "decodebin", "!", "videoconvert", "!",
                    "video/x-raw,format=BGRA", "!", "filesink", f"location={raw}"], check=True, timeout=300)
    with open(raw, "rb") as stream:
        data = stream.read()
    os.unlink(raw)
    return data


def psnr(a, b):
    """Peak signal-to-noise ratio of two BGRA frames over their colour channels, in dB."""
    squared = 0
    for channel in range(3):
        squared += sum((p - q) * (p - q) for p, q in zip(a[channel::4], b[channel::4]))
    mean = squared / (3 * (len(a) // 4))
    return math.inf if mean == 0 else 10 * math.log10(255 * 255 / mean)


def scratch_folder():
    return tempfile.mkdtemp(prefix="lumen-record-")
